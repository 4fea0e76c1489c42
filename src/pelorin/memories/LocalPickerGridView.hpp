#pragma once

// The local memory picker's photos: one scroll area painting the listed catalog photos as a grid
// (adaptive columns at least 118 wide, 8 apart, cells 110 high, rows 8 apart), each cell the
// library's compact thumbnail tile (previews/Thumbnail) with its selected border, and, on a
// picked photo, "checkmark.circle.fill" white on the accent colour 6 in from its top right
// corner. Only the cells in view are painted, and only they and a screen around them keep a
// thumbnail (loaded from the thumbnail cache, never while painting). A click toggles the photo;
// its tip is the file name. "本机图库为空" covers the grid only when the catalog has no photo.
//
// GUI thread only.

#include "pelorin/memories/PickerGrid.hpp"

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace pelorin {

class LocalMemoryPicker;
class PreviewCache;
template <class T> class PreviewMemory;
class ThumbnailLoader;

class LocalPickerGridView : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int minColumnWidth = 118;
  static constexpr int spacing = 8;
  static constexpr int cellHeight = 110;
  static constexpr int markInset = 6;
  static constexpr int markSize = 20;

  // Thumbnails come from `cache`, remembered in `memory` (the application's shared ones in the
  // application).
  LocalPickerGridView(LocalMemoryPicker& picker, PreviewCache& cache,
                      PreviewMemory<QImage>& memory, QWidget* parent = nullptr);
  ~LocalPickerGridView() override;

  int columns() const;
  // A listed photo's cell in viewport coordinates.
  QRect cellRect(std::size_t position) const;
  std::optional<std::size_t> cellAt(const QPoint& point) const;
  // The listed positions at least partly in view: [first, end).
  std::pair<std::size_t, std::size_t> visibleRange() const;
  // "本机图库为空", made the first time the catalog is empty or it is asked for.
  QWidget* emptyState();
  const ThumbnailLoader& thumbnails() const { return *loader_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A second click soon after the first is a click too.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  PickerGrid grid() const;
  void relayout();
  // Paints the cells meeting `exposed`, their first thumbnail requests asked together at the end.
  void paintCells(const QRect& exposed);
  // Keeps thumbnails for the cells in view and a screen above and below, no others.
  void retainAround();

  LocalMemoryPicker& picker_;
  std::unique_ptr<ThumbnailLoader> loader_;
  QWidget* empty_ = nullptr;
  std::optional<std::size_t> pressed_;
};

} // namespace pelorin
