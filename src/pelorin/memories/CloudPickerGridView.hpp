#pragma once

// The picker's photos: one scroll area painting the cards shown as a grid (adaptive columns at
// least 140 wide, 6 apart, rows 115 high, 6 apart), covers through RemoteImageCells, so only the
// cells in view and a screen around them hold a picture, and one status element under the grid:
// a small progress indicator while a page loads, "加载更多" while more pages may follow, the
// empty state "没有可添加的私密照片" once none are left to show, or nothing.
//
// A cell shows its cover filling it on a dark backdrop, the round mark of its pick state in the
// top trailing corner, a 3-point accent border once picked and, in new-memory mode, "封面" on
// the first pick. A click (or Space on the cell with the keyboard focus, moved with the arrow
// keys) toggles it; an unpicked cell is disabled once 1,000 are picked. Assistive technology sees
// a list of the cells in view, each a button named by its card's title, checked and selected
// while picked, whose press toggles it.
//
// GUI thread only.

#include "pelorin/memories/PickerGrid.hpp"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>

namespace pelorin {

class Account;
class CloudPicker;
class FeedPreviews;
class RemoteImageCells;

namespace SheetControls {
class Spinner;
}

class CloudPickerGridView : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int minColumnWidth = 140;
  static constexpr int spacing = 6;
  static constexpr int cellHeight = 115;

  CloudPickerGridView(Account& account, FeedPreviews& previews, CloudPicker& picker,
                      QWidget* parent = nullptr);
  ~CloudPickerGridView() override;

  int columns() const;
  // A shown card's cell in viewport coordinates.
  QRect cellRect(std::size_t position) const;
  // The shown card under a viewport point.
  std::optional<std::size_t> cellAt(const QPoint& point) const;
  // The cells at least partly in view: [first, end).
  std::pair<std::size_t, std::size_t> visibleRange() const;
  // The cell's name for assistive technology: the card's title (its pick state is the cell's
  // selected and checked state there).
  QString accessibleName(std::size_t position) const;
  // The card's cell can be toggled (enabled).
  bool cellEnabled(std::size_t position) const;

  QPushButton* loadMoreButton() const { return loadMore_; }
  SheetControls::Spinner* spinner() const { return spinner_; }
  QWidget* emptyState() const { return empty_; }
  RemoteImageCells& cells() const { return *cells_; }
  CloudPicker& picker() const { return picker_; }
  std::optional<std::size_t> focusedCell() const { return focused_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // The cards changed: fresh cells and layout.
  void rebuild();
  // Scroll range, status element and the range of kept pictures follow the layout.
  void relayout();
  void placeStatus();
  int gridHeight() const;
  PickerGrid grid() const;
  int statusHeight() const;
  void paintCell(QPainter& painter, std::size_t position, const QRect& frame, qreal ratio);
  void moveFocus(int by);

  CloudPicker& picker_;
  std::unique_ptr<RemoteImageCells> cells_;
  QPushButton* loadMore_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  std::optional<std::size_t> pressed_;
  std::optional<std::size_t> focused_;
};

} // namespace pelorin
