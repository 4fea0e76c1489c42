#pragma once

// Remote pictures of a wall or grid painted into one scroll area, without a widget per cell.
// The caller lists the cells (what each shows) and says which are on screen; a controller
// (RemoteImage) exists only for the cells of the kept range, by default the visible cells plus
// one screen of them on either side. A cell entering the range gets its controller, which starts
// loading; a cell leaving it loses its controller, which cancels its load and drops its bitmap.
// Walls that keep their own band of cells give that range instead.
//
// paint() draws a cell the way WebImageView draws one picture, from a copy scaled once per cell
// and device-pixel ratio: it never decodes while painting. When the caller tells the cells'
// sizes (setFrameSize), a cell's copy is made on the thread pool as soon as its picture is
// there (entering the range with its picture cached, or its load arriving), so by the time the
// cell scrolls into view painting only blits; a paint that finds the copy not begun yet makes it
// itself. Copies of cells that left the range are kept a while (16 MiB, least recently used
// first out), so a cell scrolled back reuses its copy. A cell keeps the bitmap it loaded while
// it is in range, so the cache letting the picture go never blanks it. A large cell that failed
// draws the retry button; the caller sends its click to retry().
//
// GUI thread only.

#include "pelorin/cloud/FramedPicture.hpp"
#include "pelorin/cloud/RemoteImage.hpp"

#include "ostrel/base/MemoryCache.hpp"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace pelorin {

class RemoteImageCells : public QObject {
  Q_OBJECT

public:
  struct Cell {
    RemoteImage::Setup setup;
    // Fills the cell (cropped) rather than fitting into it.
    bool fill = true;
  };

  // A range of cells [first, end).
  struct Range {
    int first = 0;
    int end = 0;
    bool contains(int index) const { return index >= first && index < end; }
    bool operator==(const Range&) const = default;
  };

  RemoteImageCells(Account& account, FeedPreviews& previews, QObject* parent = nullptr);
  ~RemoteImageCells() override;

  // Replaces every cell; the controllers of the old cells go.
  void setCells(std::vector<Cell> cells);
  // The same for `count` cells made by `cellOf` only when needed (a cell entering the kept range,
  // a cell painted outside it), for long lists whose cells are not worth making up front.
  void setCells(int count, std::function<Cell(int)> cellOf);
  int count() const { return count_; }

  // The size, in logical pixels, cell `index` is painted at now; with it, scaled copies are made
  // ahead of painting. Tell it again (or call framesChanged()) when the layout changes.
  void setFrameSize(std::function<QSizeF(int)> sizeOf);
  // The cells' sizes changed: the kept cells' copies are made again for the new sizes.
  void framesChanged();
  // Adds cells after the last; the cells already there keep their controllers and pictures.
  void appendCells(std::vector<Cell> more);

  // The cells on screen. Unless the caller keeps its own range, controllers are kept for these
  // and as many again before and after them.
  void setVisible(Range visible);
  // The caller's own range of cells that keep a controller (none: back to the default).
  void setKept(std::optional<Range> kept);
  // The range that keeps controllers now.
  Range kept() const;

  // The cell's controller; null outside the kept range.
  RemoteImage* controller(int index) const;

  // Paints cell `index` into `frame` at `ratio` device pixels per pixel.
  void paint(QPainter& painter, int index, const QRectF& frame, qreal ratio);
  // Where a large cell that failed draws its retry button inside `frame`.
  static QRectF retryButton(const QRectF& frame);
  // The retry button of cell `index` was clicked.
  void retry(int index);

Q_SIGNALS:
  // Cell `index` draws differently now; repaint it.
  void cellChanged(int index);

private:
  struct Kept {
    Cell cell;
    std::unique_ptr<RemoteImage> image;
    FramedPicture picture;
    // The scaled copy being made ahead of painting.
    std::shared_ptr<ScaledCopy> coming;
  };

  struct KeyHash {
    std::size_t operator()(const FramedPicture::Key& key) const;
  };

  // Makes controllers for the cells that entered the kept range, drops those of cells that left.
  void keep();
  // Starts the scaled copy of a kept cell's picture, unless it has it or is getting it.
  void prepare(int index, Kept& kept);
  // A kept cell goes: its copy is set aside for its return.
  void release(Kept& kept);

  Account& account_;
  FeedPreviews& previews_;
  int count_ = 0;
  std::function<Cell(int)> cellOf_;
  // The cells themselves when they were given (or appended) as a list.
  std::shared_ptr<std::vector<Cell>> owned_;
  std::function<QSizeF(int)> sizeOf_;
  // The device-pixel ratio copies are made for: the one last painted at.
  qreal ratio_ = 1;
  // Copies of cells that left the range, by what they were made for.
  ostrel::MemoryCache<FramedPicture::Key, QPixmap, KeyHash> released_;
  Range visible_;
  std::optional<Range> own_;
  std::map<int, Kept> kept_;
  // The copy of a cell outside the range that draws a cached placeholder. Such cells are off
  // screen unless a caller keeps a band narrower than its screen, so one copy serves them all.
  FramedPicture unkept_;
};

} // namespace pelorin
