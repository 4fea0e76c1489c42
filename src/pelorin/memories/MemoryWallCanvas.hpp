#pragma once

// A memory's wall: one scroll area holding the title block (title, the metadata line with the
// byline, the photo count and the unusable entries, the caption), the "暂无照片" placeholder when
// there is nothing at all to show, and every photo in justified rows (WallRow), painted straight
// onto the viewport: no widget per cell. The layout width is the wall's width less its 20-point
// margins, whatever the scroll bar takes (the bar sits in the right margin), so the bar coming
// and going never relays the wall out.
//
// Rows are laid out again only when the width or the contents change, never while painting; their
// tops are prefix sums, so the rows to paint and the cell under the pointer are found by binary
// search and only rows meeting the exposed rectangle are painted. Cells draw the photo's small
// preview filling them over a dark grey, through RemoteImageCells: only the cells of the rows in
// view and a screen either side hold a controller (and so a picture or a load).
//
// A click on a cell emits openPhoto; its context menu offers "查看照片" (the same) and, when the
// host can develop the photo locally, "本机显影". Assistive technology sees the cells in view as
// buttons named "第 N 张" whose press opens the photo. setPendingScroll() scrolls the least
// distance that shows the whole row holding the photo and clears the request; a photo outside
// the rows leaves it set.
//
// GUI thread only.

#include "pelorin/memories/MemoryAccess.hpp"
#include "pelorin/memories/WallRow.hpp"

#include <QAbstractScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace pelorin {

class Account;
class FeedPreviews;
class MemoryPhotoCount;
class RemoteImageCells;

class MemoryWallCanvas : public QAbstractScrollArea {
  Q_OBJECT

public:
  static constexpr int margin = 20;
  static constexpr int titleAbove = 20;
  static constexpr int titleBelow = 12;
  static constexpr int titleSpacing = 8;
  static constexpr int metadataSpacing = 12;

  // Whether a cloud photo (by id) has a local original to develop.
  using CanDevelop = std::function<bool(const std::string&)>;

  MemoryWallCanvas(Account& account, FeedPreviews& previews, MemoryContents contents,
                   CanDevelop canDevelop, QWidget* parent = nullptr);
  ~MemoryWallCanvas() override;

  void setContents(MemoryContents contents);
  const MemoryContents& contents() const { return contents_; }

  // The photo whose row to bring into view; see the header comment.
  void setPendingScroll(std::optional<int> index);
  std::optional<int> pendingScroll() const { return pendingScroll_; }

  // The layout width: the wall's width less both margins, at least 1.
  double layoutWidth() const;
  const std::vector<WallRow>& rows() const { return rows_; }
  // A photo's cell in viewport coordinates (empty for an index outside the rows).
  QRectF cellRect(int index) const;
  // The row's rectangle in viewport coordinates: as wide as its cells.
  QRectF rowRect(int row) const;
  // The photo under a viewport point.
  std::optional<int> cellAt(QPointF point) const;
  // The rows at least partly in view: [first, end).
  std::pair<int, int> visibleRows() const;
  // The photos at least partly in view: [first, end).
  std::pair<int, int> visibleCells() const;

  // The context menu of a photo's cell; the caller owns it.
  QMenu* contextMenu(int index);

  // The title block's parts, for the page's tests.
  QWidget* titleBlock() const { return titleBlock_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* bylineLabel() const { return byline_; }
  MemoryPhotoCount* photoCount() const { return count_; }
  QLabel* missingLabel() const { return missing_; }
  QLabel* captionLabel() const { return caption_; }
  QWidget* placeholder() const { return placeholder_; }
  RemoteImageCells& cells() const { return *cells_; }

Q_SIGNALS:
  void openPhoto(int index);
  // The photo (by id) is to be developed from its local original.
  void develop(const QString& id);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void buildTitleBlock();
  // Rows, their tops, the title block's place and the scroll range follow the width.
  void relayout();
  // Places the title block and the placeholder at the scroll position, and keeps the pictures
  // of the rows in view and a screen around them.
  void follow();
  // Content coordinates: the top of the rows, and the top of row `row` below it.
  double rowsTop() const;
  double rowTop(int row) const { return tops_[static_cast<std::size_t>(row)]; }
  int rowOf(int index) const;
  // The rows meeting [top, bottom) in content coordinates.
  std::pair<int, int> rowsBetween(double top, double bottom) const;
  double contentHeight() const;

  CanDevelop canDevelop_;
  std::unique_ptr<RemoteImageCells> cells_;
  MemoryContents contents_;
  std::vector<double> ratios_;
  std::vector<WallRow> rows_;
  // Each row's top below the rows' top, and one more entry: where a next row would begin.
  std::vector<double> tops_;
  double laidOutWidth_ = -1;
  std::optional<int> pendingScroll_;
  std::optional<int> pressed_;

  QWidget* titleBlock_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* metadata_ = nullptr;
  QLabel* byline_ = nullptr;
  MemoryPhotoCount* count_ = nullptr;
  QLabel* missing_ = nullptr;
  QLabel* caption_ = nullptr;
  QWidget* placeholder_ = nullptr;
};

} // namespace pelorin
