#pragma once

// The memory timeline of one scope as the timeline page shows it: the month rail (74 points, only
// while the track has two months or more and rows exist) and beside it one scroll area (vertical
// bar shown) holding a centred column of timeline cards joined by short connectors, a paging
// footer under them and, once the last page is in, a filler that lets the last card reach the top.
//
// Every card of a list has one width cw = min(max(Wl − 40 − rail, 360), 1250) for the list's width
// Wl, hence one height, so a row is rh = collage + 32 high and row rectangles, hit tests and the
// visible range are arithmetic: only rows meeting the viewport are painted (by one
// TimelineCardCanvas) and pictures are held for them plus one screen. Rows are known by card id.
//
// The list owns its TimelinePager, made when the list is first shown: that first show asks for a
// page and then the date range. The rail's choice starts a seek, shown by a banner with "取消";
// the seek's end scrolls its row to the top. The footer shows, first match, the pager's failure
// with "重试", a progress indicator, "加载更多" (which also loads by itself while it is at most 0.6
// viewport heights below the bottom), "暂无回忆", or nothing. Hiding the list cancels nothing;
// destroying it cancels the pager's run.
//
// Private personal memories take a drop of exactly the page's drag token (one format,
// "text/plain"), ringed in the accent colour while a drag hovers them; every other card and any
// other drag is refused.
//
// GUI thread only.

#include "pelorin/cloud/TimelineRecord.hpp"
#include "pelorin/timeline/TimelineCardCanvas.hpp"
#include "pelorin/timeline/TimelineMonth.hpp"
#include "pelorin/widgets/PagingFooter.hpp"

#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class QAbstractScrollArea;
class QDropEvent;
class QLabel;
class QMimeData;
class QPushButton;

namespace pelorin {

class Account;
class FeedPreviews;
class MonthRailCanvas;
class TimelinePager;

class TimelineListView : public QWidget {
  Q_OBJECT

public:
  using Action = std::function<void(const FeedCard&)>;

  // Above the first row.
  static constexpr int topSpace = 24;
  // The connector under each card.
  static constexpr int connectorHeight = 32;
  static constexpr int minCardWidth = 360;
  static constexpr int maxCardWidth = 1250;
  // The list's width less the card's, besides the rail.
  static constexpr int cardInset = 40;
  // The footer's standard spacing.
  static constexpr int footerPadding = PagingFooter::padding;
  static constexpr int progressHeight = PagingFooter::progressHeight;
  static constexpr int emptyTop = 64;
  // "加载更多" loads by itself while its top is at most this many viewport heights below the
  // viewport's bottom.
  static constexpr double nearReach = 0.6;
  static constexpr double outlineWidth = 2;
  static constexpr double outlineRadius = 10;

  using Footer = PagingFooter::Part;

  // `zone` reads the months (the system's time zone when none).
  TimelineListView(Account& account, TimelineScope scope, FeedPreviews& previews, QString dragToken,
                   Action open, Action drop, QWidget* parent = nullptr,
                   std::optional<QTimeZone> zone = std::nullopt);
  ~TimelineListView() override;

  // cw for a list `listWidth` wide, with or without the rail.
  static int cardWidth(double listWidth, bool rail);
  // rh for cards `cardWidth` wide: the collage's height and the connector.
  static int rowHeight(int cardWidth);
  // The row looked at for a visible area whose top lies `top` below the first row's top.
  static int visibleRow(double top, double height, int rowHeight);
  // Whether a button whose top lies `below` under the viewport's bottom is near.
  static bool near(double below, double viewportHeight);

  // Null until the list is first shown.
  TimelinePager* pager() const { return pager_.get(); }
  int cardWidth() const { return cardWidth_; }
  int rowHeight() const { return rowHeight_; }
  int visibleRow() const { return visibleRow_; }
  // The month of the row looked at, when it is loaded and dated.
  std::optional<TimelineMonth> current() const;
  const std::optional<std::string>& targeted() const { return targeted_; }
  Footer footer() const;
  int rowCount() const;
  // The time zone the months are read in (the system's when none).
  const std::optional<QTimeZone>& zone() const { return zone_; }

  // A row's card in viewport coordinates; the rows meeting the viewport, [first, end).
  QRect cardRect(int row) const;
  std::pair<int, int> shownRows() const;
  // The row whose card is at `point` (viewport coordinates).
  std::optional<int> cardAt(QPoint point) const;
  // Whether a row's card takes drops: a private memory of the personal timeline.
  static bool takesDrop(const TimelineItem& item);
  // Whether a drag carries exactly `token`: one format, "text/plain", equal to it.
  static bool carriesToken(const QMimeData* mime, const QString& token);

  // The rail's choice: seeks `month` and scrolls its row to the top when found.
  void selectMonth(TimelineMonth month);
  // Brings the row of card `id` to the top of the viewport, without animation; an unknown id
  // scrolls nothing.
  void scrollToCard(const std::string& id);
  // Asks the pager for the next page ("重试", "加载更多" and its nearness).
  void requestNextPage();
  // Opens the row's memory.
  void openRow(int row);
  // Shows rows read elsewhere as if the pager had just published them (the benchmarks give the
  // list thousands at once); the pager's next publication replaces them.
  void adoptRows(std::span<const TimelineItem> items);

  // The parts, for tests and pictures.
  QAbstractScrollArea* scrollArea() const;
  QWidget* rows() const;
  MonthRailCanvas* rail() const { return rail_; }
  QWidget* banner() const { return banner_; }
  QLabel* bannerLabel() const { return bannerLabel_; }
  QPushButton* bannerCancel() const { return bannerCancel_; }
  QWidget* footerWidget() const;
  QLabel* failureLabel() const { return paging_->failureLabel(); }
  QPushButton* retryButton() const { return paging_->retryButton(); }
  QPushButton* loadMoreButton() const { return paging_->loadMoreButton(); }
  QWidget* emptyState() const { return paging_->emptyState(); }
  TimelineCardCanvas& canvas() { return canvas_; }
  const TimelineCardCanvas& canvas() const { return canvas_; }

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  class Area;
  friend class Area;

  // The viewport's events: painting, pointer, tooltips and drags.
  bool rowsEvent(QEvent* event);
  void paintRows(QPaintEvent* event);
  void dragOver(QDropEvent* event);
  void dropped(QDropEvent* event);
  void setTargeted(std::optional<std::string> id);
  void pointerMoved(QPoint point);

  // Takes the pager's rows.
  void syncItems();
  // Widths, rail, scroll range, footer, banner and the kept pictures from the pager's state.
  void relayout();
  // The rows meeting the band [top, bottom) of row coordinates, [first, end).
  std::pair<int, int> rowsMeeting(int top, int bottom) const;
  void placeFooter();
  void placeBanner();
  int footerHeight() const;
  int contentHeight() const;
  int scrollTop() const;
  // After a scroll step: the visible row, the rail's month, the kept pictures, the footer's test.
  void scrolled();
  void updateCurrent();
  void checkNear();

  Account& account_;
  TimelineScope scope_;
  QString dragToken_;
  Action open_;
  Action drop_;
  std::optional<QTimeZone> zone_;
  TimelineCardCanvas canvas_;
  std::unique_ptr<TimelinePager> pager_;

  MonthRailCanvas* rail_ = nullptr;
  Area* area_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerLabel_ = nullptr;
  QPushButton* bannerCancel_ = nullptr;
  std::unique_ptr<PagingFooter> paging_;

  int cardWidth_ = minCardWidth;
  int rowHeight_ = 0;
  int visibleRow_ = 0;
  std::optional<std::string> targeted_;
  std::optional<int> pressed_;
  bool railShown_ = false;
  // "加载更多" loads by itself when it comes near, or stays near while rows arrive: not again
  // after a run that brought nothing (a session ended under the pager cancels every read, and
  // the button reappearing near would ask again at once, for ever).
  bool loadArmed_ = true;
  int armedAt_ = 0;
};

} // namespace pelorin
