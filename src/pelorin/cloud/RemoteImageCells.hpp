#pragma once

// Remote pictures of a wall or grid painted into one scroll area, without a widget per cell.
// The caller lists the cells (what each shows) and says which are on screen; a controller
// (RemoteImage) exists only for the cells of the kept range, by default the visible cells plus
// one screen of them on either side. A cell entering the range gets its controller, which starts
// loading; a cell leaving it loses its controller, which cancels its load and drops its bitmap.
// Walls that keep their own band of cells give that range instead.
//
// paint() draws a cell the way WebImageView draws one picture, from a copy scaled once per cell
// and device-pixel ratio: it never decodes or rescales while painting. A cell keeps the bitmap
// it loaded while it is in range, so the cache letting the picture go never blanks it. A large
// cell that failed draws the retry button; the caller sends its click to retry().
//
// GUI thread only.

#include "pelorin/cloud/FramedPicture.hpp"
#include "pelorin/cloud/RemoteImage.hpp"

#include <QObject>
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
  // Adds cells after the last; the cells already there keep their controllers and pictures.
  void appendCells(std::vector<Cell> more);
  int count() const { return static_cast<int>(cells_.size()); }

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
    std::unique_ptr<RemoteImage> image;
    FramedPicture picture;
  };

  // Makes controllers for the cells that entered the kept range, drops those of cells that left.
  void keep();

  Account& account_;
  FeedPreviews& previews_;
  std::vector<Cell> cells_;
  Range visible_;
  std::optional<Range> own_;
  std::map<int, Kept> kept_;
  // The copy of a cell outside the range that draws a cached placeholder. Such cells are off
  // screen unless a caller keeps a band narrower than its screen, so one copy serves them all.
  FramedPicture unkept_;
};

} // namespace pelorin
