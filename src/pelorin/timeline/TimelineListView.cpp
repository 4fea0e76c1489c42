/*
 * Shows the timeline as a scrolled column of equally tall rows, whose places are computed from the
 * scroll position instead of being kept in widgets. The first show creates the pager; its changes
 * come back through syncItems or relayout, which recomputes card width, row height, scroll range,
 * footer and banner and ends in scrolled. Scroll steps run scrolled too: it finds the current row,
 * tells the canvas which cards may hold pictures, moves the footer and may ask for the next page.
 * Viewport events enter through rowsEvent, which maps points to rows with cardAt.
 */
#include "pelorin/timeline/TimelineListView.hpp"

#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/timeline/MonthRailCanvas.hpp"
#include "pelorin/timeline/TimelinePager.hpp"
#include "pelorin/timeline/TimelineRowsView.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr double connectorAlpha = 0.14;
constexpr int bannerMargin = 10;
constexpr int bannerSpacing = 8;
constexpr double bannerRadius = 10;
// Between the banner and the list's top edge.
constexpr int bannerTop = 12;
constexpr int emptyHeight = 150;

// The seek banner: a translucent rounded box over the list.
class Banner final : public QWidget {
public:
  explicit Banner(QWidget* parent) : QWidget(parent) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::window();
    fill.setAlphaF(0.86F);
    QColor edge = Qt::white;
    edge.setAlphaF(0.12F);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // Inset by half the pen's width, so the 1-wide edge stays inside the widget and falls on whole
    // pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bannerRadius,
                            bannerRadius);
  }
};

} // namespace

// The scroll area: its viewport's events and scroll steps go to the list.
class TimelineListView::Area final : public QAbstractScrollArea {
public:
  explicit Area(TimelineListView& list) : QAbstractScrollArea(&list), list_(list) {
    setViewport(new TimelineRowsView(list));
  }

protected:
  bool viewportEvent(QEvent* event) override {
    // True from rowsEvent ends the event here; otherwise the scroll area handles it as usual.
    return list_.rowsEvent(event) || QAbstractScrollArea::viewportEvent(event);
  }
  // The rows on screen move by a blit; only the band uncovered is painted.
  void scrollContentsBy(int dx, int dy) override {
    viewport()->scroll(dx, dy);
    list_.scrolled();
  }

private:
  TimelineListView& list_;
};

TimelineListView::TimelineListView(Account& account, TimelineScope scope, FeedPreviews& previews,
                                   QString dragToken, Action open, Action drop, QWidget* parent,
                                   std::optional<QTimeZone> zone)
    : QWidget(parent), account_(account), scope_(std::move(scope)),
      dragToken_(std::move(dragToken)), open_(std::move(open)), drop_(std::move(drop)),
      zone_(std::move(zone)), canvas_(account, previews) {
  auto* line = row(this, 0);
  rail_ = new MonthRailCanvas(this);
  rail_->setFixedWidth(MonthRailCanvas::preferredWidth);
  rail_->hide();
  connect(rail_, &MonthRailCanvas::select, this, &TimelineListView::selectMonth);
  area_ = new Area(*this);
  line->addWidget(rail_);
  line->addWidget(area_, 1);

  area_->setFrameShape(QFrame::NoFrame);
  area_->setFocusPolicy(Qt::NoFocus);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ThinScrollBar::apply(area_->verticalScrollBar());
  area_->verticalScrollBar()->setSingleStep(48);
  QWidget* viewport = area_->viewport();
  // Without tracking, moves arrive only while a button is down, and the hover ring would not
  // follow the pointer.
  viewport->setMouseTracking(true);
  viewport->setAcceptDrops(true);
  QPalette colours = viewport->palette();
  colours.setColor(QPalette::Window, GalleryStyle::canvas());
  viewport->setPalette(colours);
  // Qt fills the canvas colour before each paint event, so paintRows does not clear the gaps
  // between and beside the cards itself.
  viewport->setAutoFillBackground(true);

  paging_ = std::make_unique<PagingFooter>(viewport, Symbol("photo.stack"),
                                           QStringLiteral("暂无回忆"), [this] { requestNextPage(); });

  banner_ = new Banner(this);
  auto* bannerRow = row(banner_, bannerSpacing);
  bannerRow->setContentsMargins(bannerMargin, bannerMargin, bannerMargin, bannerMargin);
  bannerRow->addWidget(new Spinner(banner_), 0, Qt::AlignVCenter);
  bannerLabel_ = plainLabel(QString(), banner_);
  bannerRow->addWidget(bannerLabel_, 0, Qt::AlignVCenter);
  bannerCancel_ = tabOnly(pushButton(QStringLiteral("取消"), banner_));
  bannerRow->addWidget(bannerCancel_, 0, Qt::AlignVCenter);
  connect(bannerCancel_, &QPushButton::clicked, this, [this] {
    // There is no pager, and so nothing to cancel, until the list is first shown.
    if (pager_) {
      pager_->cancel();
    }
  });
  banner_->hide();

  // Repaints the changed card's rectangle alone; paintRows skips the rows that do not meet it.
  connect(&canvas_, &TimelineCardCanvas::cardChanged, this,
          [this](int index) { area_->viewport()->update(cardRect(index)); });
  // With no pager yet this lays out an empty list whose footer shows progress.
  relayout();
}

TimelineListView::~TimelineListView() {
  if (pager_) {
    pager_->cancel();
  }
  // The viewport goes first: whatever it is told while going finds the canvas still here.
  delete area_;
}

// The width left after the inset and the month rail is floored, then clamped. minCardWidth holds
// even when less room is left, and cardRect centres the result in the viewport.
int TimelineListView::cardWidth(double listWidth, bool rail) {
  const double rest = listWidth - cardInset - (rail ? MonthRailCanvas::preferredWidth : 0);
  return static_cast<int>(
      std::min(std::max(std::floor(rest), double{minCardWidth}), double{maxCardWidth}));
}

// The card's height follows from its width alone, so all rows are equally tall and positions
// reduce to multiplication and division. For 1000 the column is 200, the collage 1000 - 200 - 24 =
// 776 wide and 776 * 9 / 16 = 436.5 tall, rounded to 437, plus connectorHeight. It has to agree
// with the canvas's geometry, since cardRect recovers the card's height by subtracting
// connectorHeight again.
int TimelineListView::rowHeight(int cardWidth) {
  // std::round: halves away from zero.
  const double side = std::max(std::round(cardWidth * TimelineCardCanvas::sideFraction),
                               TimelineCardCanvas::minSide);
  const double collage = std::round((cardWidth - side - TimelineCardCanvas::spacing) * 9 / 16);
  return static_cast<int>(std::max(collage, 0.0)) + connectorHeight;
}

// The row counted as current is the one under a probe a little below the viewport's top. With rows
// of 300 and a viewport of 900 the probe is min(195, 300) = 195 down: at top 0 it lies in row 0,
// at top 110 it reaches 305 and so row 1. A negative top gives row 0 at the least; there is no
// upper limit, so the result can lie past the last row.
int TimelineListView::visibleRow(double top, double height, int rowHeight) {
  if (rowHeight <= 0) {
    return 0;
  }
  const double probe = top + std::min(0.65 * rowHeight, height / 3);
  return static_cast<int>(std::max(std::trunc(probe / rowHeight), 0.0));
}

// `below` is the distance from the viewport's bottom edge down to the footer. It is negative once
// the footer has come into view, which counts as near; a viewport without height is never near, so
// an unlaid list asks for nothing.
bool TimelineListView::near(double below, double viewportHeight) {
  return viewportHeight > 0 && below <= nearReach * viewportHeight;
}

bool TimelineListView::takesDrop(const TimelineItem& item) {
  return item.card().visibility() == "PRIVATE" && !item.card().organizationID();
}

// The text must be the only format offered and equal the token exactly, so a drag that carries the
// same text along with other formats is refused.
bool TimelineListView::carriesToken(const QMimeData* mime, const QString& token) {
  return mime != nullptr && mime->formats() == QStringList{QStringLiteral("text/plain")} &&
         mime->text() == token;
}

int TimelineListView::rowCount() const {
  return static_cast<int>(canvas_.items().size());
}

std::optional<TimelineMonth> TimelineListView::current() const {
  const auto& items = canvas_.items();
  // visibleRow_ can point past the rows, when the list is empty or the probe has reached the
  // footer or the filler.
  if (visibleRow_ < 0 || static_cast<std::size_t>(visibleRow_) >= items.size()) {
    return std::nullopt;
  }
  const auto& date = items[static_cast<std::size_t>(visibleRow_)].date();
  return date ? std::optional(TimelineMonth::of(*date, zone_)) : std::nullopt;
}

// The order of the tests decides: an error is shown even when more pages remain. As checkNear acts
// on loadMore alone, a failed page is not requested again by scrolling, but waits for the footer's
// button.
TimelineListView::Footer TimelineListView::footer() const {
  if (pager_ && pager_->error()) {
    return Footer::failure;
  }
  // Before the first show the first page is as good as under way.
  if (!pager_ || pager_->busy()) {
    return Footer::progress;
  }
  if (pager_->more()) {
    return Footer::loadMore;
  }
  return pager_->items().empty() ? Footer::empty : Footer::none;
}

QAbstractScrollArea* TimelineListView::scrollArea() const {
  return area_;
}

QWidget* TimelineListView::rows() const {
  return area_->viewport();
}

QWidget* TimelineListView::footerWidget() const {
  return paging_->widget(footer());
}

int TimelineListView::scrollTop() const {
  return area_->verticalScrollBar()->value();
}

// In viewport coordinates, so the top is negative for a row scrolled partly or wholly above the
// edge. The height leaves out the connector, which makes the gap between cards belong to no card.
QRect TimelineListView::cardRect(int row) const {
  const int left = (area_->viewport()->width() - cardWidth_) / 2;
  const int top = topSpace + row * rowHeight_ - scrollTop();
  return {left, top, cardWidth_, rowHeight_ - connectorHeight};
}

std::pair<int, int> TimelineListView::shownRows() const {
  const int top = scrollTop() - topSpace;
  return rowsMeeting(top, top + area_->viewport()->height());
}

// The rows [first, end) that overlap the band from top to bottom, in coordinates where row 0
// starts at 0. With rows of 300, a band of 250 to 1150 gives first = 0 and end = 1449 / 300 = 4. A
// band ending at 1200 also gives 4, since row 4 only starts there. Both ends are clamped to the
// row count, and end is never below first.
std::pair<int, int> TimelineListView::rowsMeeting(int top, int bottom) const {
  const int count = rowCount();
  if (count == 0 || rowHeight_ <= 0) {
    return {0, 0};
  }
  const int first = std::clamp(top / rowHeight_, 0, count);
  const int end = std::clamp((bottom + rowHeight_ - 1) / rowHeight_, first, count);
  return {first, end};
}

std::optional<int> TimelineListView::cardAt(QPoint point) const {
  if (rowHeight_ <= 0) {
    return std::nullopt;
  }
  const int y = point.y() + scrollTop() - topSpace;
  // Needed before the division, which truncates towards zero: a point just above the first card
  // would otherwise count as row 0.
  if (y < 0) {
    return std::nullopt;
  }
  const int row = y / rowHeight_;
  // Rules out the connector below the card and the margins beside it, not just rows past the end.
  if (row >= rowCount() || !cardRect(row).contains(point)) {
    return std::nullopt;
  }
  return row;
}

int TimelineListView::footerHeight() const {
  const int height = paging_->height(footer(), cardWidth_, emptyHeight);
  return footer() == Footer::empty ? emptyTop + height : height;
}

int TimelineListView::contentHeight() const {
  // Once everything is loaded, room is added below so that even the last card can be scrolled to
  // the top, where scrollToCard puts it. With a list 900 high and rows of 300 that is 600. While
  // more pages remain there is no filler, which keeps the footer right under the last row.
  const int filler =
      pager_ && !pager_->more() && rowCount() > 0 ? std::max(height() - rowHeight_, 0) : 0;
  return topSpace + rowCount() * rowHeight_ + footerHeight() + filler;
}

void TimelineListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows keep the pager with its rows and paging state; only the first one creates it.
  if (pager_) {
    return;
  }
  pager_ = std::make_unique<TimelinePager>(account_, scope_, zone_);
  // Connected before start, so that no change made by the first run is missed. New items need the
  // canvas updated first and go to syncItems; the other changes only affect the layout.
  connect(pager_.get(), &TimelinePager::itemsChanged, this, &TimelineListView::syncItems);
  for (auto changed :
       {&TimelinePager::trackChanged, &TimelinePager::busyChanged, &TimelinePager::moreChanged,
        &TimelinePager::errorChanged, &TimelinePager::seekingChanged}) {
    connect(pager_.get(), changed, this, &TimelineListView::relayout);
  }
  // The first page, then the date range that fills the month track.
  pager_->start();
  auto range = std::make_shared<TaskHandle>();
  range->run(pager_->loadRange());
  relayout();
}

void TimelineListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void TimelineListView::syncItems() {
  adoptRows(pager_->items());
}

void TimelineListView::adoptRows(std::span<const TimelineItem> items) {
  canvas_.setItems(items);
  // A changed number of rows allows the next automatic request. A page that adds no row leaves the
  // flag alone, so a footer that stays near does not set off one request after another.
  if (static_cast<int>(items.size()) != armedAt_) {
    armedAt_ = static_cast<int>(items.size());
    loadArmed_ = true;
  }
  relayout();
}

// The order matters: the rail decides the width left for cards, the width gives the row height,
// and contentHeight needs that and the footer's state to set the scroll range. It can be called at
// any time, also before the pager exists, and works everything out from the present state.
void TimelineListView::relayout() {
  const bool rail = pager_ && pager_->track().size() >= 2 && !pager_->items().empty();
  if (rail) {
    rail_->setMonths(pager_->track());
  }
  if (rail != railShown_) {
    railShown_ = rail;
    rail_->setVisible(rail);
  }
  const int width = cardWidth(this->width(), rail);
  // The row height is 0 only before the first layout, which therefore sets the canvas's width in
  // any case.
  if (width != cardWidth_ || rowHeight_ == 0) {
    cardWidth_ = width;
    rowHeight_ = rowHeight(width);
    canvas_.setWidth(width);
  }
  paging_->setFailure(pager_ ? pager_->error().value_or(QString()) : QString());
  QScrollBar* bar = area_->verticalScrollBar();
  const int viewportHeight = area_->viewport()->height();
  bar->setPageStep(std::max(1, viewportHeight));
  bar->setRange(0, std::max(0, contentHeight() - viewportHeight));
  placeFooter();
  placeBanner();
  area_->viewport()->update();
  // Called directly because setRange moves the bar only when its value no longer fits; rows,
  // footer or rail may have changed with the scroll position staying the same.
  scrolled();
}

void TimelineListView::placeFooter() {
  const int top = topSpace + rowCount() * rowHeight_ - scrollTop();
  paging_->place(footer(), (area_->viewport()->width() - cardWidth_) / 2, top, cardWidth_, emptyTop,
                 emptyHeight);
}

void TimelineListView::placeBanner() {
  const auto& seeking = pager_ ? pager_->seeking() : std::nullopt;
  banner_->setVisible(seeking.has_value());
  if (!seeking) {
    return;
  }
  bannerLabel_->setText(QString::fromStdString(seeking->label()));
  banner_->adjustSize();
  const QRect over = area_->geometry();
  const QSize size = banner_->sizeHint();
  banner_->setGeometry(over.x() + (over.width() - size.width()) / 2, over.y() + bannerTop,
                       size.width(), size.height());
  // Raised above the scroll area, its sibling, which would otherwise be able to cover it.
  banner_->raise();
}

void TimelineListView::scrolled() {
  const int viewportHeight = area_->viewport()->height();
  // scrollTop counts from the top of the content, while rows start topSpace further down;
  // subtracting it gives the row coordinates visibleRow and rowsMeeting work in.
  visibleRow_ = visibleRow(scrollTop() - topSpace, viewportHeight, rowHeight_);
  // Pictures are held for the rows on screen and one screen more, half above and half below.
  const int top = scrollTop() - topSpace;
  const auto [first, end] =
      rowsMeeting(top - viewportHeight / 2, top + viewportHeight + viewportHeight / 2);
  canvas_.setVisible(first, end);
  placeFooter();
  updateCurrent();
  checkNear();
}

void TimelineListView::updateCurrent() {
  if (!railShown_) {
    return;
  }
  // During a seek the rail marks the month being sought, not the one the list happens to stand on.
  // railShown_ implies a pager, as relayout sets it only when there is one.
  rail_->setCurrent(pager_->seeking() ? pager_->seeking() : current());
}

// Asks for the next page when the footer comes within reach, once per approach. loadArmed_ is set
// again when the footer moves out of reach or the number of rows changes. Without it, each scroll
// step or relayout near the end would send another request.
void TimelineListView::checkNear() {
  if (footer() != Footer::loadMore || !isVisible()) {
    return;
  }
  const double viewportHeight = area_->viewport()->height();
  const double top = topSpace + rowCount() * rowHeight_ + footerPadding - scrollTop();
  if (!near(top - viewportHeight, viewportHeight)) {
    loadArmed_ = true;
  } else if (loadArmed_) {
    // Cleared before the call, so that a relayout set off by the request does not ask again.
    loadArmed_ = false;
    requestNextPage();
  }
}

void TimelineListView::requestNextPage() {
  if (pager_) {
    pager_->start();
  }
}

void TimelineListView::selectMonth(TimelineMonth month) {
  if (!pager_) {
    return;
  }
  // The callback runs when the pager's run ends, so it checks that the list still exists.
  const QPointer<TimelineListView> guard(this);
  pager_->start(false, month, [guard](const std::string& id) {
    if (guard) {
      guard->scrollToCard(id);
    }
  });
}

void TimelineListView::scrollToCard(const std::string& id) {
  // The pager calls this as its run ends, before its changes are announced: take the rows it
  // added now.
  if (pager_ && pager_->items().size() > canvas_.items().size()) {
    adoptRows(pager_->items());
  }
  const auto& items = canvas_.items();
  const auto found =
      std::ranges::find_if(items, [&](const TimelineItem& item) { return item.id() == id; });
  if (found == items.end()) {
    return;
  }
  // Brings the scroll range up to date first, because setValue clamps to the range and would stop
  // short of a row just added.
  relayout();
  const auto row = static_cast<int>(found - items.begin());
  // At this value cardRect(row) has its top at 0, so the card meets the viewport's upper edge.
  area_->verticalScrollBar()->setValue(topSpace + row * rowHeight_);
}

void TimelineListView::openRow(int row) {
  if (row >= 0 && row < rowCount() && open_) {
    open_(canvas_.items()[static_cast<std::size_t>(row)].card());
  }
}

// Returns true when the event is finished here and false when the scroll area should see it as
// well. Resizes, moves and leaves are only observed, so they return false; a press or release is
// consumed only when it belongs to a card.
bool TimelineListView::rowsEvent(QEvent* event) {
  switch (event->type()) {
  case QEvent::Paint:
    paintRows(static_cast<QPaintEvent*>(event));
    return true;
  case QEvent::Resize:
    relayout();
    return false;
  case QEvent::MouseMove:
    pointerMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
    return false;
  case QEvent::Leave:
    canvas_.setHovered(std::nullopt);
    area_->viewport()->unsetCursor();
    return false;
  case QEvent::MouseButtonPress: {
    auto* press = static_cast<QMouseEvent*>(event);
    pressed_ =
        press->button() == Qt::LeftButton ? cardAt(press->position().toPoint()) : std::nullopt;
    return pressed_.has_value();
  }
  case QEvent::MouseButtonRelease: {
    auto* release = static_cast<QMouseEvent*>(event);
    // A card opens only when the left button goes down and comes up on the same one; dragging off
    // it before letting go cancels. Any release clears the remembered row, so it cannot pair with
    // a later one.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (release->button() == Qt::LeftButton && pressed &&
        cardAt(release->position().toPoint()) == pressed) {
      openRow(*pressed);
    }
    return pressed.has_value();
  }
  case QEvent::ToolTip: {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto row = cardAt(help->pos());
    const QPoint origin = row ? cardRect(*row).topLeft() : QPoint();
    // The canvas works in card coordinates: the point is moved into the card for the lookup, and
    // the returned area back into the viewport for QToolTip.
    if (const auto tip = row ? canvas_.toolTip(*row, help->pos() - origin) : std::nullopt) {
      QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip->first), rows(),
                         tip->second.translated(origin).toAlignedRect());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  case QEvent::DragEnter:
    dragOver(static_cast<QDragEnterEvent*>(event));
    return true;
  case QEvent::DragMove:
    dragOver(static_cast<QDragMoveEvent*>(event));
    return true;
  case QEvent::DragLeave:
    // The card the drag hovered is left: its mark goes.
    setTargeted(std::nullopt);
    return true;
  case QEvent::Drop:
    dropped(static_cast<QDropEvent*>(event));
    return true;
  default:
    return false;
  }
}

void TimelineListView::pointerMoved(QPoint point) {
  const auto row = cardAt(point);
  canvas_.setHovered(row);
  if (row) {
    area_->viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    area_->viewport()->unsetCursor();
  }
}

void TimelineListView::dragOver(QDropEvent* event) {
  const auto row = cardAt(event->position().toPoint());
  // The same conditions are tested again in dropped, so the outline appears on just those cards
  // that would take the drop.
  const bool takes = row && takesDrop(canvas_.items()[static_cast<std::size_t>(*row)]) &&
                     carriesToken(event->mimeData(), dragToken_);
  if (!takes) {
    // Off every target: the card hovered before is left.
    setTargeted(std::nullopt);
    event->ignore();
    return;
  }
  // Onto a target straight from another: this one holds the mark, whatever the other's leave.
  setTargeted(canvas_.items()[static_cast<std::size_t>(*row)].id());
  event->acceptProposedAction();
}

void TimelineListView::dropped(QDropEvent* event) {
  const auto row = cardAt(event->position().toPoint());
  // The mark goes first, whatever becomes of the drop, since no DragLeave follows one.
  setTargeted(std::nullopt);
  if (!row || !carriesToken(event->mimeData(), dragToken_)) {
    event->ignore();
    return;
  }
  const TimelineItem& item = canvas_.items()[static_cast<std::size_t>(*row)];
  if (!takesDrop(item)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (drop_) {
    // A copy, because `item` refers into the canvas's list, which may be replaced while the
    // callback runs.
    const FeedCard card = item.card();
    drop_(card);
  }
}

void TimelineListView::setTargeted(std::optional<std::string> id) {
  // Drag moves arrive continually; returning here saves repainting the whole viewport while the
  // drag stays on one card. The mark is kept by id and not by row, so it stays with its card when
  // new rows shift the others.
  if (id == targeted_) {
    return;
  }
  targeted_ = std::move(id);
  area_->viewport()->update();
}

void TimelineListView::paintRows(QPaintEvent* event) {
  QPainter painter(area_->viewport());
  const qreal ratio = area_->viewport()->devicePixelRatioF();
  const auto [first, end] = shownRows();
  const auto& items = canvas_.items();
  const double side = canvas_.geometry().side;
  QColor connector = Qt::white;
  connector.setAlphaF(static_cast<float>(connectorAlpha));
  for (int row = first; row < end; ++row) {
    const QRect card = cardRect(row);
    const QRect whole(card.x(), card.y(), card.width(), rowHeight_);
    // After a scroll only the uncovered band needs painting, so rows outside it are skipped. The
    // row is tested with its connector, and the card again by itself, so a strip that touches just
    // the connector does not repaint the card.
    if (!whole.intersects(event->rect())) {
      continue;
    }
    if (card.intersects(event->rect())) {
      canvas_.paint(painter, row, card.topLeft(), ratio);
    }
    // QRect::bottom() is the last row of pixels inside the card, hence the 1 added to start right
    // beneath it. At card.x() + side the connector continues the marker line on the text column's
    // trailing edge.
    painter.fillRect(TimelineCardCanvas::timelineLine(card.x() + side, card.bottom() + 1.0,
                                                      connectorHeight, ratio),
                     connector);
    if (targeted_ && items[static_cast<std::size_t>(row)].id() == *targeted_) {
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(Palette::accent(), outlineWidth));
      painter.setBrush(Qt::NoBrush);
      // The pen is centred on the path, so moving it in by half its width keeps the outline within
      // the card, where a repaint of the card covers it.
      const double inset = outlineWidth / 2;
      painter.drawRoundedRect(QRectF(card).adjusted(inset, inset, -inset, -inset), outlineRadius,
                              outlineRadius);
      painter.restore();
    }
  }
}

} // namespace pelorin
