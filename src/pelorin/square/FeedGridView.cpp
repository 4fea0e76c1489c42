/*
 * Shows a feed of cards as a scrolling grid and fetches it page by page. The square modes hand the
 * cards to a child canvas laid out by masonry_, while the other modes paint tiles here from tiles_
 * and cells_. requestNextPage marks a page as wanted through busy_, load fetches it only while the
 * grid is visible, and loaded or failedToLoad stores the outcome and calls relayout. relayout
 * recomputes the geometry and ends by checking the sentinel, which may ask for the next page.
 * Changes reported by the publishing sheet or the viewer set dirty_, and the refresh callback is
 * queued once that sheet or viewer closes.
 */
#include "pelorin/square/FeedGridView.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/PublishSelectionSheet.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/square/SquareWallCanvas.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"
#include "pelorin/widgets/VisibilityIcon.hpp"

#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace pelorin {

using namespace SheetControls;

namespace {

// The grey laid under each picture; it shows wherever the cell has painted nothing yet.
constexpr double imageGrey = 0.075;
constexpr double cornerRadius = 6;
// The check mark: a title-2 symbol with 4 points of padding on its disc, 6 points in.
constexpr double checkSymbol = 22;
constexpr double checkPadding = 4;
constexpr double checkInset = 6;
constexpr double checkAlpha = 0.65;
constexpr int emptyHeight = 220;
constexpr int barPadding = 12;

QString emptyTitle(Feed::Mode mode) {
  switch (mode) {
  case Feed::Mode::photos:
    return QStringLiteral("没有匹配的云端照片");
  case Feed::Mode::cloud:
    return QStringLiteral("暂无云端回忆");
  case Feed::Mode::recent:
  case Feed::Mode::random:
    break;
  }
  return QStringLiteral("暂无公开作品");
}

// Rounds up, so a font height of 16.3 gives a row of 17. The layout, the painting and the tooltip
// hit test all take their row heights from here; a different rounding in one of them would shift
// the text against its row.
double lineHeight(const QFont& font) {
  return std::ceil(QFontMetricsF(font).height());
}

QRectF rectOf(const FeedTileLayout::Rect& rect, QPointF origin) {
  return {origin.x() + rect.x, origin.y() + rect.y, rect.width, rect.height};
}

// Tooltips render text that looks like markup as rich text. The conversion escapes it, so a title
// such as <b>x</b> shows as written, and it also keeps the tip on one line.
QString plainTip(const std::string& text) {
  return Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNoWrap);
}

} // namespace

// cells_ is built from *previews_, so previews_ has to be constructed first. Nothing is fetched
// here, because load() does nothing until the grid is visible.
FeedGridView::FeedGridView(Account& account, Feed::Mode mode, std::string query,
                           std::string visibility, bool semantic, std::function<void()> refresh,
                           QWidget* parent)
    : QAbstractScrollArea(parent), account_(account), mode_(mode), query_(std::move(query)),
      visibility_(std::move(visibility)), semantic_(semantic), refresh_(std::move(refresh)),
      previews_(std::make_unique<FeedPreviews>()),
      load_([this](Feed feed) { loaded(std::move(feed)); },
            [this](const std::exception_ptr& failure) { failedToLoad(failure); }),
      cells_(std::make_unique<RemoteImageCells>(account, *previews_)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always on, the viewport's width does not depend on how tall the content is.
  // Otherwise a page that makes the bar appear would narrow the tiles and force another layout.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ThinScrollBar::apply(verticalScrollBar());
  verticalScrollBar()->setSingleStep(48);
  viewport()->setMouseTracking(true);
  QPalette colours = viewport()->palette();
  colours.setColor(QPalette::Window, GalleryStyle::canvas());
  viewport()->setPalette(colours);
  viewport()->setAutoFillBackground(true);

  // The canvas paints the square's cards and reports their clicks, so the paint, mouse and tooltip
  // handlers below leave early in these modes.
  if (square()) {
    wall_ = new SquareWallCanvas(account, *previews_, viewport());
    wall_->setObjectName(QStringLiteral("square-wall"));
    connect(wall_, &SquareWallCanvas::widthChanged, this, &FeedGridView::wallResized);
    connect(wall_, &SquareWallCanvas::open, this, &FeedGridView::open);
  }

  paging_ = std::make_unique<PagingFooter>(viewport(), Symbol("photo.on.rectangle"),
                                           emptyTitle(mode_), [this] { requestNextPage(); });

  // The bar is a child of the grid and not of the viewport: it sits in the margin that updateBar
  // reserves below the viewport, so it neither scrolls nor covers cards.
  bar_ = new QWidget(this);
  bar_->setAutoFillBackground(true);
  QPalette barColours = bar_->palette();
  barColours.setColor(QPalette::Window, Palette::window());
  bar_->setPalette(barColours);
  auto* barColumn = column(bar_, 0);
  barColumn->addWidget(divider(bar_));
  auto* barRow = row(nullptr, 8);
  barRow->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
  barColumn->addLayout(barRow);
  barText_ = plainLabel(QString(), bar_);
  clear_ = tabOnly(pushButton(QStringLiteral("取消选择"), bar_));
  publish_ = tabOnly(pushButton(QStringLiteral("检查并发布…"), bar_));
  markAsDefault(publish_);
  barRow->addWidget(barText_);
  barRow->addStretch();
  barRow->addWidget(clear_);
  barRow->addWidget(publish_);
  bar_->hide();
  connect(clear_, &QPushButton::clicked, this, &FeedGridView::clearSelection);
  connect(publish_, &QPushButton::clicked, this, &FeedGridView::reviewSelection);

  // Repaints the one picture that changed. toAlignedRect rounds outwards, so an edge at 50.2
  // repaints up to 51 and leaves no stale strip.
  connect(cells_.get(), &RemoteImageCells::cellChanged, this, [this](int index) {
    viewport()->update(tileImageRect(static_cast<std::size_t>(index)).toAlignedRect());
  });
  // The size is looked up when asked for rather than stored, so it follows later layouts.
  cells_->setFrameSize(
      [this](int index) { return tileImageRect(static_cast<std::size_t>(index)).size(); });
  relayout();
}

FeedGridView::~FeedGridView() {
  *alive_ = false;
  // The load's callbacks capture this, so the fetch is cancelled before the members they use are
  // destroyed.
  load_.cancel();
  // The wall and the sheets (publishing, the viewer) draw from this grid's pictures: they go
  // before the cache does.
  qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
  delete wall_;
}

Feed FeedGridView::freshFeed(Feed::Mode mode, const std::string& query,
                             const std::string& visibility, bool semantic) {
  Feed feed;
  feed.query = query;
  feed.visibility = visibility;
  feed.personalOnly = false;
  // The flag alone is not enough: without a query, or outside the photos mode, the feed is an
  // ordinary one.
  feed.semantic = mode == Feed::Mode::photos && !query.empty() && semantic;
  feed.mode = mode;
  // Drawn once for the feed and not for each page; a new grid draws another.
  feed.squareSeed = ostrel::Uuid::random().text();
  return feed;
}

// Builds the list of photos the viewer can step through, and the opened card's place in it.
// Memories and cards without a photo are skipped, so the position counts kept cards: for photo a,
// memory m, photo b with b opened, the list is a, b and the position 1. The first match wins if an
// id occurs twice. An opened memory, or a card that is not in the list, gives an empty selection.
GallerySelection FeedGridView::galleryFor(std::span<const FeedCard> cards,
                                          const FeedCard& opened) {
  if (opened.isMemory()) {
    return {};
  }
  GallerySelection gallery;
  std::optional<int> position;
  for (const FeedCard& card : cards) {
    if (card.isMemory() || !card.photo()) {
      continue;
    }
    if (!position && card.id() == opened.id()) {
      position = static_cast<int>(gallery.singles.size());
    }
    gallery.singles.push_back(card);
  }
  if (!position) {
    return {};
  }
  gallery.initialPosition = *position;
  return gallery;
}

// visibleBottom is how far the viewport's bottom edge lies below the sentinel's top, and is
// negative while the sentinel is still further down. With a height of 800, nothing unfilled and
// the sentinel 400 below the edge, it is -400, which passes when sentinelReach is at least 0.5.
// Unfilled space in the wall counts as extra nearness. A viewport without height asks for nothing.
bool FeedGridView::sentinelNear(double unfilled, double visibleBottom, double visibleHeight) {
  return visibleHeight > 0 && unfilled + visibleBottom >= -sentinelReach * visibleHeight;
}

// The span points into state_, so it must not be kept across loaded(), which replaces the feed.
std::span<const FeedCard> FeedGridView::cards() const {
  return state_ ? std::span<const FeedCard>(state_->cards) : std::span<const FeedCard>();
}

// The order of the tests matters. Progress hides everything else, and a failure ranks above the
// sentinel, so a failed page is not asked for again by scrolling but waits for the footer's own
// action. The sentinel also needs a known wall width, as nearness means nothing before the wall is
// laid out.
FeedGridView::Footer FeedGridView::footer() const {
  if (busy_) {
    return Footer::progress;
  }
  if (failure_) {
    return Footer::failure;
  }
  if (state_ && state_->more) {
    if (!square()) {
      return Footer::loadMore;
    }
    return masonry_.width() > 0 ? Footer::sentinel : Footer::none;
  }
  if (state_ && state_->cards.empty()) {
    return Footer::empty;
  }
  return Footer::none;
}

// The shared footer's part for a footer state; the sentinel is an empty band.
PagingFooter::Part FeedGridView::footerPart() const {
  switch (footer()) {
  case Footer::progress:
    return PagingFooter::Part::progress;
  case Footer::failure:
    return PagingFooter::Part::failure;
  case Footer::loadMore:
    return PagingFooter::Part::loadMore;
  case Footer::empty:
    return PagingFooter::Part::empty;
  case Footer::sentinel:
  case Footer::none:
    break;
  }
  return PagingFooter::Part::none;
}

QWidget* FeedGridView::footerWidget() const {
  return paging_->widget(footerPart());
}

// Ignored while a page is pending or the feed has ended; without any feed yet, it asks for the
// first page. page_ goes up for every accepted request, a retry after a failure included, so it
// counts requests and not pages held.
void FeedGridView::requestNextPage() {
  if (busy_ || (state_ && !state_->more)) {
    return;
  }
  // Set before relayout(), whose sentinel check would otherwise come straight back here. The
  // footer now reads as progress, which ends that path.
  busy_ = true;
  failure_.reset();
  ++page_;
  relayout();
  load();
}

// Starts the wanted page if the grid can be seen. A hidden grid keeps busy_ set, and showEvent
// calls this again, so the request is postponed and not lost.
void FeedGridView::load() {
  if (!busy_ || !isVisible()) {
    return;
  }
  if (!state_) {
    state_ = freshFeed(mode_, query_, visibility_, semantic_);
  }
  // Feed::load works on a copy: the stored feed changes only when the page arrives.
  load_.start(page_, [this](ostrel::CancelToken token) { return state_->load(account_, token); });
}

// Takes a finished feed as though it had just been fetched. The pending fetch is cancelled first
// so that its result cannot replace this one.
void FeedGridView::adopt(Feed feed) {
  load_.cancel();
  loaded(std::move(feed));
}

void FeedGridView::loaded(Feed feed) {
  // The masonry reads the new cards while feed still owns them. The canvas gets them only after
  // the move, because cards() returns a view into state_.
  if (square()) {
    masonry_.update(masonry_.width(), feed.cards);
  }
  state_ = std::move(feed);
  busy_ = false;
  if (square()) {
    wall_->setContent(masonry_, cards());
  } else {
    rebuildTiles();
  }
  relayout();
}

// The cards already loaded stay; only the footer changes to the failure text.
void FeedGridView::failedToLoad(const std::exception_ptr& failure) {
  std::optional<QString> text = CloudOperation::failureText(failure);
  if (!text) {
    // Cancelled from elsewhere (a sign-out): nothing shows and the page stays wanted.
    return;
  }
  failure_ = std::move(text);
  busy_ = false;
  relayout();
}

// Lays the wall out again for a new width and keeps the reader near the same cards. Widths are cut
// to whole pixels, so going from 812.2 to 812.6 causes no reflow. A report that matches the last
// one is dropped, and one without a change of width empties lastReport_, so a later return to an
// earlier width counts as new.
void FeedGridView::wallResized(double width, const QRectF& visible) {
  const double whole = std::floor(width);
  std::optional<std::pair<double, QRectF>> report;
  if (whole > 0 && whole != masonry_.width()) {
    report.emplace(whole, visible);
  }
  if (report == lastReport_) {
    return;
  }
  lastReport_ = report;
  if (!report) {
    return;
  }
  ++reflows_;
  reflowAnchor_ = masonry_.resize(whole, cards(), visible.top(), visible.height());
  wall_->setContent(masonry_, cards());
  // The scroll range has to follow the new height first, or setValue below would be clamped to the
  // old range.
  relayout();
  if (reflowAnchor_) {
    const double anchor = *reflowAnchor_;
    // The anchor is a fraction applied to both the wall and the viewport, so the same relative
    // points are lined up. With an anchor of 0.5, a wall of 4000 and a viewport of 800, the target
    // is edgeMargin + 2000 - 400.
    const double target =
        edgeMargin + anchor * masonry_.height() - anchor * viewport()->height();
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
  }
}

int FeedGridView::contentWidth() const {
  return std::max(0, viewport()->width() - 2 * sideMargin);
}

int FeedGridView::cardsHeight() const {
  if (square()) {
    return wall_->height();
  }
  return static_cast<int>(std::ceil(tiles_.height()));
}

int FeedGridView::footerHeight() const {
  // footerPart maps the sentinel to no part at all, so its band needs a height of its own here.
  if (footer() == Footer::sentinel) {
    return sentinelHeight;
  }
  return paging_->height(footerPart(), contentWidth(), emptyHeight);
}

// The footer's top in viewport coordinates, used to place every kind of footer and not just the
// sentinel. The gap above it is left out when there are no cards.
double FeedGridView::sentinelTop() const {
  const int cardsTall = cardsHeight();
  return edgeMargin + cardsTall + (cardsTall > 0 ? footerSpacing : 0) -
         verticalScrollBar()->value();
}

void FeedGridView::rebuildTiles() {
  const std::span<const FeedCard> shown = cards();
  const bool resized = tilesWidth_ != contentWidth();
  tilesWidth_ = contentWidth();
  tiles_ = FeedTileLayout(contentWidth(), shown, lineHeight(GalleryStyle::photoTitle()),
                          lineHeight(GalleryStyle::metadata()));
  // The layout is redone in full, but cells are only added, which relies on new pages extending
  // the list without reordering it. With 40 cells and 60 cards, cards 40 to 59 get new cells and
  // the first 40 keep theirs.
  if (static_cast<std::size_t>(cells_->count()) < shown.size()) {
    std::vector<RemoteImageCells::Cell> added;
    added.reserve(shown.size() - static_cast<std::size_t>(cells_->count()));
    for (const FeedCard& card : shown.subspan(static_cast<std::size_t>(cells_->count()))) {
      added.push_back({.setup = {.source = card.cover(), .fallback = std::nullopt, .large = false},
                       .fill = false});
    }
    cells_->appendCells(std::move(added));
  }
  if (resized) {
    cells_->framesChanged();
  }
}

// Brings everything on screen in line with the current state and may be called at any time. Tiles
// come first because the heights depend on them, then the scroll range, the footer and the visible
// cells.
void FeedGridView::relayout() {
  paging_->setFailure(failure_.value_or(QString()));
  if (!square() && (tiles_.count() != cards().size() || tilesWidth_ != contentWidth())) {
    rebuildTiles();
  }
  const int width = contentWidth();
  if (square()) {
    wall_->setGeometry(sideMargin, edgeMargin - verticalScrollBar()->value(), width,
                       wall_->height());
  }
  const int cardsTall = cardsHeight();
  const int footerTall = footerHeight();
  // The gap counts only between two things that are there: cards of 1000 with no footer need 1000
  // plus the two edge margins.
  const int content = edgeMargin + cardsTall + (cardsTall > 0 && footerTall > 0 ? footerSpacing : 0) +
                      footerTall + edgeMargin;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(std::max(1, viewport()->height()));
  // A shorter range can clamp the scroll value and so run scrollContentsBy at once, which moves
  // the wall. The footer and the visible cells are worked out afterwards, from the final value.
  bar->setRange(0, std::max(0, content - viewport()->height()));
  placeFooter();
  if (!square()) {
    const auto [first, end] = visibleTiles();
    cells_->setVisible({static_cast<int>(first), static_cast<int>(end)});
  }
  viewport()->update();
  // Comes last because it may request a page, which calls relayout again. That inner call finds
  // the footer in progress and goes no deeper.
  checkSentinel();
}

// Also stores unfilled_, which checkSentinel reads, so this has to run before it, as in relayout
// and scrollContentsBy.
void FeedGridView::placeFooter() {
  if (square()) {
    unfilled_ = masonry_.unfilledHeight();
  }
  paging_->place(footerPart(), sideMargin, static_cast<int>(std::lround(sentinelTop())),
                 contentWidth(), 0, emptyHeight);
}

void FeedGridView::checkSentinel() {
  if (footer() != Footer::sentinel) {
    return;
  }
  const double height = viewport()->height();
  // For a viewport of 800 and a sentinel at 1100 this gives -300, meaning 300 pixels still to
  // scroll.
  const double bottom = height - sentinelTop();
  if (sentinelNear(unfilled_, bottom, height)) {
    requestNextPage();
  }
}

void FeedGridView::toggleSelected(const std::string& id) {
  // erase returns how many ids it removed, so zero means the card was not selected and is added.
  // Ids are kept instead of indexes, so the selection does not depend on positions in the feed.
  if (!selected_.erase(id)) {
    selected_.insert(id);
  }
  updateBar();
}

void FeedGridView::clearSelection() {
  selected_.clear();
  updateBar();
}

void FeedGridView::updateBar() {
  barText_->setText(QStringLiteral("已选 ") + QString::number(selected_.size()) +
                    QStringLiteral(" 张"));
  const bool shown = !selected_.empty();
  const int height = shown ? bar_->sizeHint().height() : 0;
  // The margin shrinks the viewport to make room for the bar: in a grid 600 tall with a bar of 50,
  // the viewport keeps 550 and the bar starts at 550. The relayout at the end fits the scroll
  // range to that height and repaints the check marks.
  setViewportMargins(0, 0, 0, height);
  bar_->setVisible(shown);
  bar_->setGeometry(0, this->height() - height, viewport()->width(), height);
  relayout();
}

void FeedGridView::reviewSelection() {
  if (selected_.empty() || sheet_) {
    return;
  }
  std::vector<FeedCard> picked;
  // Walking the feed and not the set gives the sheet the cards in the order they are shown,
  // whatever order they were picked in.
  for (const FeedCard& card : cards()) {
    if (selected_.contains(card.id())) {
      picked.push_back(card);
    }
  }
  sheet_ = new PublishSelectionSheet(account_, std::move(picked), *previews_, this);
  connect(sheet_, &PublishSelectionSheet::changed, this, [this] { dirty_ = true; });
  connect(sheet_, &QDialog::finished, this, [this] {
    if (sheet_) {
      sheet_->deleteLater();
      sheet_.clear();
    }
    if (dirty_ && refresh_) {
      // The refresh may replace this grid, so it must not run inside the sheet's own signal.
      // Queuing lets the handler return first, and with this as context the call is dropped if the
      // grid is destroyed before. The callback is copied so that it does not depend on the member
      // while it runs.
      QMetaObject::invokeMethod(this, [refresh = refresh_] { refresh(); }, Qt::QueuedConnection);
    }
  });
  sheet_->open();
}

PublishSelectionSheet* FeedGridView::publishSheet() const {
  return sheet_;
}

void FeedGridView::open(const FeedCard& card) {
  if (!viewer_) {
    return;
  }
  QPointer<FeedGridView> self(this);
  // The viewer receives a bare pointer to the picture cache, so it must not outlive the grid. Its
  // two callbacks hold the grid weakly and do nothing once it has gone.
  viewer_(Viewing{.card = card,
                  .gallery = galleryFor(cards(), card),
                  .previews = previews_.get(),
                  .changed =
                      [self] {
                        if (self) {
                          self->dirty_ = true;
                        }
                      },
                  .closed =
                      [self] {
                        if (self) {
                          self->viewerClosed();
                        }
                      }});
}

void FeedGridView::viewerClosed() {
  // A change made in the viewer only sets dirty_; the refresh waits until it closes, so the grid
  // behind an open viewer is not replaced. It is queued for the same reason as in reviewSelection.
  if (dirty_ && refresh_) {
    QMetaObject::invokeMethod(this, [refresh = refresh_] { refresh(); }, Qt::QueuedConnection);
  }
}

// Converts from content to viewport coordinates: a tile at 300 with the bar at 200 lands at
// edgeMargin + 100. Square modes and indexes past the end give an empty rectangle, which matches
// no point and repaints nothing.
QRectF FeedGridView::tileRect(std::size_t index) const {
  if (square() || index >= tiles_.count()) {
    return {};
  }
  return rectOf(tiles_.tile(index),
                QPointF(sideMargin, edgeMargin - verticalScrollBar()->value()));
}

QRectF FeedGridView::tileImageRect(std::size_t index) const {
  if (square() || index >= tiles_.count()) {
    return {};
  }
  return rectOf(tiles_.image(index),
                QPointF(sideMargin, edgeMargin - verticalScrollBar()->value()));
}

// Only private cards in the photos mode have a check mark, and a click on that mark is how a card
// gets selected here.
bool FeedGridView::hasCheck(std::size_t index) const {
  if (mode_ != Feed::Mode::photos || index >= cards().size()) {
    return false;
  }
  const auto& visibility = cards()[index].visibility();
  return visibility && *visibility == "PRIVATE";
}

QRectF FeedGridView::checkRect(std::size_t index) const {
  if (!hasCheck(index)) {
    return {};
  }
  const QRectF image = tileImageRect(index);
  // 22 plus twice 4 makes a disc of 30. For a picture at (16, 20) it sits at (22, 26).
  const double disc = checkSymbol + 2 * checkPadding;
  return {image.left() + checkInset, image.top() + checkInset, disc, disc};
}

std::pair<std::size_t, std::size_t> FeedGridView::visibleTiles() const {
  if (square()) {
    return {0, 0};
  }
  // Content coordinates start below the edge margin, so top is negative while the grid is scrolled
  // to its start. The range returned excludes its end.
  const double top = verticalScrollBar()->value() - edgeMargin;
  return tiles_.tilesIn(top, top + viewport()->height());
}

void FeedGridView::paintEvent(QPaintEvent* event) {
  if (square()) {
    return;
  }
  QPainter painter(viewport());
  const qreal ratio = viewport()->devicePixelRatioF();
  const auto [first, end] = visibleTiles();
  for (std::size_t index = first; index < end; ++index) {
    if (tileRect(index).intersects(QRectF(event->rect()))) {
      paintTile(painter, index, ratio);
    }
  }
}

void FeedGridView::paintTile(QPainter& painter, std::size_t index, qreal ratio) {
  const FeedCard& card = cards()[index];
  const QRectF image = tileImageRect(index);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(image, cornerRadius, cornerRadius);
  // The clip rounds the picture's corners and also covers the badge and the check mark. It is
  // undone by restore() before the text, which lies below the picture and would otherwise be cut
  // away.
  painter.setClipPath(clip);
  painter.fillRect(image, QColor::fromRgbF(float(imageGrey), float(imageGrey), float(imageGrey)));
  cells_->paint(painter, static_cast<int>(index), image, ratio);
  if (card.count()) {
    SquareWallCanvas::paintBadge(painter, SquareWallCanvas::badgeIn(image, *card.count()),
                                 *card.count());
  }
  if (hasCheck(index)) {
    const QRectF disc = checkRect(index);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(checkAlpha)));
    painter.drawEllipse(disc);
    const bool picked = selected_.contains(card.id());
    // Taking the padding off again leaves 22 of the disc's 30 for the symbol.
    Icons::paint(painter,
                 disc.adjusted(checkPadding, checkPadding, -checkPadding, -checkPadding),
                 picked ? Symbol("checkmark.circle.fill") : Symbol("circle"), Qt::white);
  }
  painter.restore();

  const double titleLine = lineHeight(GalleryStyle::photoTitle());
  const QRectF titleRow(image.left(), image.bottom() + FeedTileLayout::textGap, image.width(),
                        titleLine);
  const std::optional<VisibilityIcon> icon = VisibilityIcon::make(card.visibility());
  // The icon's width and a gap of 4 are taken from the title before it is shortened: a row of 200
  // with an icon of 12 leaves 184 for the text.
  const double iconWidth = icon ? VisibilityIcon::size().width() + 4 : 0;
  const QFontMetricsF titleMetrics(GalleryStyle::photoTitle());
  const QString title = titleMetrics.elidedText(QString::fromStdString(card.title()),
                                                Qt::ElideRight, titleRow.width() - iconWidth);
  painter.setFont(GalleryStyle::photoTitle());
  painter.setPen(Palette::primary());
  painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter, title);
  if (icon) {
    const QSizeF size = VisibilityIcon::size();
    // Placed after the text as drawn, so the icon follows a short title and is not pushed to the
    // right edge.
    const double left = titleRow.left() + titleMetrics.horizontalAdvance(title) + 4;
    icon->paint(painter,
                QRectF(left, titleRow.center().y() - size.height() / 2, size.width(),
                       size.height()),
                Palette::secondary());
  }
  if (!card.byline().empty()) {
    const QRectF bylineRow(image.left(), titleRow.bottom() + FeedTileLayout::lineGap,
                           image.width(), lineHeight(GalleryStyle::metadata()));
    painter.setFont(GalleryStyle::metadata());
    painter.setPen(Palette::secondary());
    painter.drawText(bylineRow, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(GalleryStyle::metadata())
                         .elidedText(QString::fromStdString(card.byline()), Qt::ElideRight,
                                     bylineRow.width()));
  }
}

bool FeedGridView::event(QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
    // The base class goes first so that the viewport has its new width when the bar is matched to
    // it.
    const bool result = QAbstractScrollArea::event(event);
    if (bar_ && bar_->isVisible()) {
      const int height = bar_->sizeHint().height();
      bar_->setGeometry(0, this->height() - height, viewport()->width(), height);
    }
    return result;
  }
  return QAbstractScrollArea::event(event);
}

bool FeedGridView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip || square()) {
    return QAbstractScrollArea::viewportEvent(event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  const QPointF at = help->pos();
  const double top = verticalScrollBar()->value() - edgeMargin;
  // The cursor is moved into content coordinates: with the bar at 500 and the cursor at 120, the
  // tile is looked up at 620 - edgeMargin. The tip then depends on the part under the cursor: the
  // check mark, the title row or the byline; the rest of the picture has none.
  const auto index = tiles_.tileAt(at.x() - sideMargin, at.y() + top);
  QString tip;
  if (index) {
    const FeedCard& card = cards()[*index];
    const QRectF image = tileImageRect(*index);
    const double titleLine = lineHeight(GalleryStyle::photoTitle());
    if (checkRect(*index).contains(at)) {
      tip = selected_.contains(card.id()) ? QStringLiteral("取消选择")
                                          : QStringLiteral("选择待发布照片");
    } else if (at.y() >= image.bottom() + FeedTileLayout::textGap &&
               at.y() < image.bottom() + FeedTileLayout::textGap + titleLine) {
      tip = plainTip(card.title());
    } else if (!card.byline().empty() &&
               at.y() >= image.bottom() + FeedTileLayout::textGap + titleLine) {
      tip = plainTip(card.byline());
    }
  }
  if (tip.isEmpty()) {
    // Moving from a part with a tip to one without has to take the old tip away.
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, viewport());
  }
  return true;
}

void FeedGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// Scrolling changes no sizes, so this repeats only the steps of relayout that depend on the scroll
// value. Its sentinel check is what fetches further pages as the reader moves down.
void FeedGridView::scrollContentsBy(int, int) {
  const int value = verticalScrollBar()->value();
  if (square()) {
    wall_->move(sideMargin, edgeMargin - value);
  } else {
    const auto [first, end] = visibleTiles();
    cells_->setVisible({static_cast<int>(first), static_cast<int>(end)});
  }
  placeFooter();
  viewport()->update();
  checkSentinel();
}

void FeedGridView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  relayout();
  load();
}

void FeedGridView::hideEvent(QHideEvent* event) {
  QAbstractScrollArea::hideEvent(event);
  // A spontaneous hide comes from the window system, for example when the window is minimised; the
  // fetch then goes on.
  if (!event->spontaneous()) {
    // The page in flight is dropped and stays wanted: showing the grid again loads it again.
    load_.cancel();
  }
}

void FeedGridView::mousePressEvent(QMouseEvent* event) {
  pressed_.reset();
  if (square() || event->button() != Qt::LeftButton) {
    return;
  }
  const QPointF at = event->position();
  const double top = verticalScrollBar()->value() - edgeMargin;
  pressed_ = tiles_.tileAt(at.x() - sideMargin, at.y() + top);
  // Remembers whether the press began on the check mark, so the release can tell selecting from
  // opening.
  pressedCheck_ = pressed_ && checkRect(*pressed_).contains(at);
}

// A click counts only if press and release hit the same tile. It toggles the selection when both
// were on the check mark; a press there released elsewhere on the tile opens the card.
void FeedGridView::mouseReleaseEvent(QMouseEvent* event) {
  const auto pressed = pressed_;
  pressed_.reset();
  if (!pressed || event->button() != Qt::LeftButton) {
    return;
  }
  const QPointF at = event->position();
  const double top = verticalScrollBar()->value() - edgeMargin;
  if (tiles_.tileAt(at.x() - sideMargin, at.y() + top) != pressed) {
    return;
  }
  // A copy and not a reference, since the original lives in state_, which a newly loaded page
  // replaces.
  const FeedCard card = cards()[*pressed];
  if (pressedCheck_ && checkRect(*pressed).contains(at)) {
    toggleSelected(card.id());
  } else {
    open(card);
  }
}

} // namespace pelorin
