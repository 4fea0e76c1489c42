#pragma once

// The one-row strip of the visible photos under the develop view: compact tiles (thumbnail
// only, no caption, the offline badge alone) 100 px wide, 6 px apart, 10 px from the ends, in a
// horizontally scrolling strip 88 px high. Each tile is its own click target: a click selects
// (Ctrl adds or toggles, Shift extends), with no rubber band. When the strip is shown the focused
// tile is centred; later focus changes scroll it only as far as needed. Clicks do nothing while
// the workspace cannot act. Painted like the grid, with the same thumbnail loads; the tile under
// the pointer gets the hover highlight (2 px beyond the tile). Assistive technology sees the
// tiles in view as the grid's cells.

#include "pelorin/previews/ThumbnailLoader.hpp"

#include <QAbstractScrollArea>
#include <memory>
#include <optional>

namespace pelorin {

class HoverHighlight;
class PreviewCache;
template <class T> class PreviewMemory;
class VolumeMonitor;
class Workspace;

class Filmstrip : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int stripHeight = 88;
  static constexpr qreal tileWidth = 100;
  static constexpr qreal tileSpacing = 6;
  static constexpr qreal padding = 10;

  Filmstrip(Workspace& workspace, PreviewCache& cache, PreviewMemory<QImage>& memory,
            VolumeMonitor* volumes, QWidget* parent = nullptr);
  ~Filmstrip() override;

  // A tile's rectangle in the viewport's coordinates.
  QRectF tileRect(std::size_t position) const;
  std::optional<std::size_t> positionAt(QPointF viewportPoint) const;
  const ThumbnailLoader& thumbnails() const { return *loader_; }
  // Scrolls the tile into view: centred, or as little as possible.
  void reveal(std::size_t position, bool centre);
  // The positions of the tiles in view, [first, last).
  std::pair<std::size_t, std::size_t> visibleRange() const;
  std::optional<std::size_t> hovered() const { return hovered_; }
  Workspace& workspace() const { return workspace_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  void relayout();
  void selectionChanged();
  void click(QMouseEvent* event, int clicks);
  qreal offset() const;
  std::size_t count() const;
  QRectF contentTile(std::size_t position) const;
  std::pair<std::size_t, std::size_t> tilesBetween(qreal left, qreal right) const;
  void setHovered(std::optional<std::size_t> position);

  Workspace& workspace_;
  std::unique_ptr<ThumbnailLoader> loader_;
  std::optional<ostrel::Uuid> lastFocus_;
  HoverHighlight* hover_ = nullptr;
  std::optional<std::size_t> hovered_;
};

} // namespace pelorin
