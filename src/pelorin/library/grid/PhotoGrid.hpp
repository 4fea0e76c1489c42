#pragma once

// The library's photo grid: one scroll area that paints the visible photos as tiles (thumbnail
// over caption) laid out by GridLayout, with no widget per cell. Only rows in the exposed region
// are painted; thumbnails are kept for the rows in view and a screen above and below, and their
// loads are cancelled once they leave that range. While the cell size changes the tiles stretch
// their current pixmaps and are scaled anew shortly after the size stops changing.
//
// The mouse layer (PhotoGridMouse.cpp): a click selects (Ctrl adds or toggles, Shift extends
// from the anchor), a plain double click on the current photo opens develop, a drag of at least
// 3 px from anywhere starts a rubber band computed over the whole layout, which scrolls when the
// pointer is near or past the top or bottom edge (a repeating tick on the workspace's clock).
// From press to release the grid holds `Workspace::finishMarquee`; cancelling a band (Escape,
// the application going inactive, the grid hiding) restores the selection held at the press.
// The right button opens the photo's context menu. Clicks do nothing while the workspace
// cannot act (a sheet, a busy job, another page).
//
// The focused photo is scrolled into view when the focus or its position changes, except during
// a press. Tooltips name the path and keywords; accessibility sees the cells in view as children.

#include "ostrel/browse/Selection.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/library/grid/GridLayout.hpp"

#include <QAbstractScrollArea>
#include <QPointF>
#include <memory>
#include <optional>

namespace pelorin {

class HoverHighlight;
class PreviewCache;
template <class T> class PreviewMemory;
class ThumbnailLoader;
class VolumeMonitor;
class Workspace;

class PhotoGrid : public QAbstractScrollArea {
  Q_OBJECT

public:
  PhotoGrid(Workspace& workspace, PreviewCache& cache, PreviewMemory<QImage>& memory,
            VolumeMonitor* volumes, QWidget* parent = nullptr);
  ~PhotoGrid() override;

  Workspace& workspace() const { return workspace_; }
  const GridLayout& layout() const { return layout_; }
  // A cell's rectangle in the viewport's coordinates.
  QRectF cellRect(std::size_t position) const;
  // The positions of the rows painted (or to be painted) in the viewport, half open.
  std::pair<std::size_t, std::size_t> visibleRange() const;
  const ThumbnailLoader& thumbnails() const { return *loader_; }
  // The band being dragged, in content coordinates.
  std::optional<QRectF> band() const;
  // Scrolls so that the cell is fully in view, as little as possible.
  void reveal(std::size_t position);
  // Scrolls to the focus when a reveal waited for the grid to be laid out on screen.
  void revealPendingFocus();

  static constexpr qreal edgeZone = 28;
  static constexpr qreal maximumStep = 24;
  static constexpr qreal dragThreshold = 3;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  // The press being tracked: where it went down (content coordinates), the selection before
  // it, and the modifiers held then (a band keeps those, not the current ones).
  struct Press {
    QPointF origin;
    // The selection at the press, shared with the band's moves (which recognize their band by it).
    std::shared_ptr<const ostrel::Selection> previous;
    Qt::KeyboardModifiers modifiers;
  };

  void relayout();
  void sizeChanged();
  void selectionChanged();
  qreal offset() const;
  QPointF toContent(QPointF viewportPoint) const;
  // The photo shown at a visible position.
  const ostrel::Photo& photoAt(std::size_t position) const;
  void retainAround();
  void paintCell(QPainter& painter, std::size_t position, const ostrel::Selection& selection);

  // The mouse layer.
  void press(QMouseEvent* event, int clicks);
  void startBand();
  void updateBand();
  void scrollAtEdge();
  void scheduleTick();
  void finish(bool cancel);
  void clearTextFocus();
  void setHovered(std::optional<std::size_t> position);

  Workspace& workspace_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<ThumbnailLoader> loader_;
  GridLayout layout_;
  // The cell size is moving: draw stretched pixmaps until it rests.
  bool resizing_ = false;
  Timer settle_;
  std::optional<ostrel::Uuid> lastFocus_;
  std::optional<std::size_t> lastPosition_;
  // A reveal asked for while the grid was hidden or not yet sized.
  bool revealPending_ = false;
  std::unique_ptr<Press> press_;
  QPointF pointer_; // the last drag location, in viewport coordinates
  Timer tick_;
  // The next frame of a caption fade under way.
  Timer fadeFrame_;
  HoverHighlight* hover_ = nullptr;
  std::optional<std::size_t> hovered_;
};

} // namespace pelorin
