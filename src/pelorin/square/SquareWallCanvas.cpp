/*
 * Draws a wall of picture cards in one widget and keeps hover state and elided texts just for the
 * cards inside a window around the visible part. setContent() takes a finished layout with its
 * cards; scrolling, moving and resizing lead to follow(), and when the window changes build()
 * reuses or makes posts and tells the image cells which range to keep. Painting, hit tests,
 * tooltips and the accessibility tree share one index into layout_, cards_ and posts_. A new width
 * is not laid out here but signalled, and the answer is expected through setContent().
 */
#include "pelorin/square/SquareWallCanvas.hpp"

#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/widgets/PaintedCellAccessible.hpp"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace pelorin {

// A built post: its fade, hover and copy state, and its texts elided to the column.
struct SquareWallCanvas::Post {
  // Its level is the opacity of the round controls, and its change signal repaints the post.
  std::unique_ptr<HoverHighlight> fade;
  bool hovered = false;
  // Set once the clipboard is seen to hold the link, and cleared when the hover enters or leaves,
  // so the check mark lasts for one hover at most.
  bool copied = false;
  // Cut to the column width when the post is built. A layout of another width drops the posts, so
  // these are cut anew.
  QString title;
  QString byline;
};

namespace {

constexpr double imageGrey = 0.075;
constexpr double controlAlpha = 0.68;
constexpr double badgeAlpha = 0.70;
constexpr double badgeMarginX = 8;
constexpr double badgeMarginY = 4;
constexpr double badgeSpacing = 4;
constexpr double hintSymbol = 12;
constexpr double copySymbol = 13;

QRectF rectOf(const SquareMasonry::Frame& frame) {
  return {frame.x, frame.y, frame.width, frame.height};
}

QString countText(std::int64_t count) {
  return QString::number(count);
}

// A symbol centred in a dark round control.
void paintControl(QPainter& painter, const QRectF& circle, Symbol symbol, double side) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, float(controlAlpha)));
  painter.drawEllipse(circle);
  const QRectF mark(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  Icons::paint(painter, mark, symbol, Qt::white);
}

// What assistive technology sees: the built posts as buttons.
class WallAccessible final : public QAccessibleWidget {
public:
  explicit WallAccessible(SquareWallCanvas* wall)
      : QAccessibleWidget(wall, QAccessible::List), wall_(wall) {}
  ~WallAccessible() override;

  SquareWallCanvas* wall() const { return wall_; }
  // Asked afresh each time, because scrolling changes the set. A child's number is its place in
  // this list, not the card's index: with posts 40 to 52 built, child 0 is card 40.
  std::vector<int> posts() const { return wall_ ? wall_->builtPosts() : std::vector<int>{}; }
  int childCount() const override { return static_cast<int>(posts().size()); }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  // Becomes null when the canvas is destroyed; posts() is then empty, so the wall has no children
  // and its posts turn invalid.
  QPointer<SquareWallCanvas> wall_;
  // Card index to registered interface. An entry is made on first request and stays after its post
  // leaves the window, so a post that scrolls back is the same object to assistive technology.
  mutable std::map<int, QAccessible::Id> posts_;
};

// A post, named by its card's title; its press opens the card.
class PostAccessible final : public PaintedCellAccessible {
public:
  PostAccessible(const WallAccessible* wall, int index)
      : PaintedCellAccessible(wall), wall_(wall), index_(index) {}
  ~PostAccessible() override {
    // The button's interface holds a plain pointer to this post, so it has to go first.
    if (copy_) {
      QAccessible::deleteAccessibleInterface(*copy_);
    }
  }

  int index() const { return index_; }
  SquareWallCanvas* canvas() const { return wall_->wall(); }
  // A post counts as valid while it is built. The interface may outlive that, since the wall keeps
  // it registered after scrolling.
  bool isValid() const override {
    const auto built = wall_->posts();
    return std::ranges::find(built, index_) != built.end();
  }
  const FeedCard& card() const { return canvas()->cards()[static_cast<std::size_t>(index_)]; }
  // Validity is tested first: build() drops indices past the end of the cards, so card() then
  // finds one.
  bool hasCopy() const { return isValid() && card().publicURL().has_value(); }
  QString name() const override { return QString::fromStdString(card().title()); }
  QRect rect() const override { return global(canvas()->postRect(index_)); }
  // Rounds outwards to whole pixels, then maps just the corner to the screen and keeps the size. A
  // post that is no longer built gets an empty rectangle.
  QRect global(const QRectF& local) const {
    if (!isValid()) {
      return {};
    }
    const QRect aligned = local.toAlignedRect();
    return {canvas()->mapToGlobal(aligned.topLeft()), aligned.size()};
  }
  void press() override { Q_EMIT canvas()->open(card()); }

  int childCount() const override { return hasCopy() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override;
  // Until child(0) has been asked for, no button interface is registered, so nothing can match and
  // the answer is -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    return hasCopy() && copy_ && QAccessible::accessibleInterface(*copy_) == child ? 0 : -1;
  }

private:
  // The wall deletes its registered posts in its destructor, so it is there for as long as they
  // are.
  const WallAccessible* wall_;
  int index_;
  mutable std::optional<QAccessible::Id> copy_;
};

// A post's copy button.
class CopyAccessible final : public PaintedCellAccessible {
public:
  explicit CopyAccessible(const PostAccessible* post) : PaintedCellAccessible(post), post_(post) {}

  // Follows the post: the button goes when the post leaves the window or its card has no public
  // link.
  bool isValid() const override { return post_->hasCopy(); }
  QString name() const override { return QStringLiteral("复制公开链接"); }
  QRect rect() const override {
    return post_->global(post_->canvas()->copyButtonRect(post_->index()));
  }
  void press() override { post_->canvas()->copyLink(post_->index()); }

private:
  const PostAccessible* post_;
};

QAccessibleInterface* PostAccessible::child(int index) const {
  if (index != 0 || !hasCopy()) {
    return nullptr;
  }
  // Made once and then found by id; indexOfChild() compares pointers, so a second request must
  // give the same object.
  if (!copy_) {
    copy_ = QAccessible::registerAccessibleInterface(new CopyAccessible(this));
  }
  return QAccessible::accessibleInterface(*copy_);
}

WallAccessible::~WallAccessible() {
  // Registered interfaces belong to Qt's cache and would stay there, pointing back at this wall.
  for (const auto& [index, id] : posts_) {
    QAccessible::deleteAccessibleInterface(id);
  }
}

QAccessibleInterface* WallAccessible::child(int index) const {
  const auto built = posts();
  if (index < 0 || static_cast<std::size_t>(index) >= built.size()) {
    return nullptr;
  }
  // Turns the child's place among the built posts into a card index, which is the key that stays
  // the same while scrolling.
  const int post = built[static_cast<std::size_t>(index)];
  auto found = posts_.find(post);
  if (found == posts_.end()) {
    auto* made = new PostAccessible(this, post);
    found = posts_.emplace(post, QAccessible::registerAccessibleInterface(made)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

// The reverse of child(). An interface that is not a post, or one whose post is no longer built,
// gives -1.
int WallAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* post = dynamic_cast<const PostAccessible*>(child);
  if (post == nullptr) {
    return -1;
  }
  const auto built = posts();
  const auto found = std::ranges::find(built, post->index());
  return found == built.end() ? -1 : static_cast<int>(found - built.begin());
}

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  // Qt passes the meta-object's class name, which includes the namespace. Null for other classes
  // lets Qt go on to its other factories.
  if (className == QLatin1String("pelorin::SquareWallCanvas")) {
    if (auto* wall = qobject_cast<SquareWallCanvas*>(object)) {
      return new WallAccessible(wall);
    }
  }
  return nullptr;
}

// One cell per card in the same order, so a cell's number is the card's index; paintPost() and the
// cellChanged handler depend on that.
std::vector<RemoteImageCells::Cell> cellsOf(std::span<const FeedCard> cards) {
  std::vector<RemoteImageCells::Cell> cells;
  cells.reserve(cards.size());
  for (const FeedCard& card : cards) {
    cells.push_back({.setup = {.source = card.cover(), .fallback = std::nullopt, .large = false},
                     .fill = false});
  }
  return cells;
}

} // namespace

SquareWallCanvas::SquareWallCanvas(Account& account, FeedPreviews& previews, QWidget* parent)
    : QWidget(parent), account_(account), previews_(previews),
      cells_(std::make_unique<RemoteImageCells>(account, previews)) {
  // The initialiser of a function's static runs once, so the first canvas installs the factory and
  // later ones do not add it again.
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  // Without tracking, Qt sends moves just while a button is held, and hovering would not be
  // noticed.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFixedHeight(1);
  cells_->setKept(RemoteImageCells::Range{});
  // A picture may change for a card outside the window; only built posts are painted, so the
  // others need no update.
  connect(cells_.get(), &RemoteImageCells::cellChanged, this, [this](int index) {
    if (posts_.contains(index)) {
      update(imageRect(index).toAlignedRect());
    }
  });
}

SquareWallCanvas::~SquareWallCanvas() = default;

void SquareWallCanvas::setContent(SquareMasonry layout, std::span<const FeedCard> cards) {
  // The new list continues the old one if it is no shorter and has the same id at the old last
  // place. With 40 cards held and 60 given, card 39 is compared and 20 are appended.
  const bool moreCards = cards.size() >= cards_.size() &&
                         (cards_.empty() || cards[cards_.size() - 1].id() == cards_.back().id());
  const std::size_t placed = layout_.count();
  // Posts can stay just when their texts and places still hold: the same width, no fewer cards
  // placed, and the last old item exactly where it was.
  const bool morePosts = moreCards && layout.width() == layout_.width() &&
                         layout.count() >= placed &&
                         (placed == 0 || layout.item(placed - 1) == layout_.item(placed - 1));
  if (!morePosts) {
    // The hovered and pressed indices refer to these posts and must not survive them, or they
    // would point at other cards.
    posts_.clear();
    hovered_.reset();
    pressed_.reset();
  }
  if (moreCards) {
    const auto added = cards.subspan(cards_.size());
    cards_.insert(cards_.end(), added.begin(), added.end());
    // Appending leaves the cells already there alone; the other branch replaces the whole set.
    cells_->appendCells(cellsOf(added));
  } else {
    cards_.assign(cards.begin(), cards.end());
    cells_->setCells(cellsOf(cards_));
  }
  layout_ = std::move(layout);
  // The new layout has to be in place by now: a change of height can deliver a resize event at
  // once, which reads layout_ and may build. Rounding up keeps the last part of a point inside the
  // widget.
  setFixedHeight(std::max(1, static_cast<int>(std::ceil(layout_.height()))));
  // Called directly, because follow() does nothing while the window is unchanged, even if the
  // content is new.
  build();
  update();
}

std::optional<QRectF> SquareWallCanvas::visibleRect() const {
  if (!scrollArea_) {
    return std::nullopt;
  }
  const QWidget* viewport = scrollArea_->viewport();
  // The viewport's corner in canvas coordinates: a canvas moved up by 300 inside the viewport
  // gives a top of 300.
  return QRectF(QPointF(mapFrom(viewport, QPoint(0, 0))), QSizeF(viewport->size()));
}

// The map is ordered by key, so the indices ascend; the accessibility tree takes its child order
// from this.
std::vector<int> SquareWallCanvas::builtPosts() const {
  std::vector<int> built;
  built.reserve(posts_.size());
  for (const auto& [index, post] : posts_) {
    built.push_back(index);
  }
  return built;
}

std::optional<SquareMasonry::Item> SquareWallCanvas::item(int index) const {
  // Layout and cards may differ in length, so an index has to be inside both. Code that gets an
  // item here can then index cards_ without another test.
  if (index < 0 || static_cast<std::size_t>(index) >= layout_.count() ||
      static_cast<std::size_t>(index) >= cards_.size()) {
    return std::nullopt;
  }
  return layout_.item(static_cast<std::size_t>(index));
}

SquareWallCanvas::Post* SquareWallCanvas::post(int index) const {
  const auto found = posts_.find(index);
  return found == posts_.end() ? nullptr : found->second.get();
}

QRectF SquareWallCanvas::postRect(int index) const {
  const std::optional<SquareMasonry::Item> placed = item(index);
  if (!placed) {
    return {};
  }
  const QRectF image = rectOf(placed->image);
  // Reaches from the image's top to the foot of the text lines, so hovering, clicking and
  // repainting take in the title and byline.
  return {image.topLeft(), QPointF(image.right(), placed->bottom)};
}

QRectF SquareWallCanvas::imageRect(int index) const {
  const std::optional<SquareMasonry::Item> placed = item(index);
  return placed ? rectOf(placed->image) : QRectF();
}

QRectF SquareWallCanvas::openHintRect(int index) const {
  const QRectF image = imageRect(index);
  if (image.isNull()) {
    return {};
  }
  const bool link = cards_[static_cast<std::size_t>(index)].publicURL().has_value();
  // With a public link the copy button has the corner, and the hint takes the larger inset beside
  // it.
  const double inset = link ? hintInsetWithLink : controlInset;
  return {image.right() - inset - controlSide, image.top() + controlInset, controlSide,
          controlSide};
}

QRectF SquareWallCanvas::copyButtonRect(int index) const {
  const QRectF image = imageRect(index);
  // An unknown index gives a null image and ends the test before cards_ is read.
  if (image.isNull() || !cards_[static_cast<std::size_t>(index)].publicURL()) {
    return {};
  }
  return {image.right() - controlInset - controlSide, image.top() + controlInset, controlSide,
          controlSide};
}

QRectF SquareWallCanvas::badgeRect(int index) const {
  const QRectF image = imageRect(index);
  if (image.isNull() || !cards_[static_cast<std::size_t>(index)].count()) {
    return {};
  }
  return badgeIn(image, *cards_[static_cast<std::size_t>(index)].count());
}

QRectF SquareWallCanvas::badgeIn(const QRectF& image, std::int64_t count) {
  const QFontMetricsF metrics(GalleryStyle::metadata());
  const double symbol = GalleryStyle::metadata().pixelSize();
  const QString text = countText(count);
  // Digits, a space and a symbol as wide as the font's pixel size, inside the margins: a text 14
  // wide with a symbol of 11 makes 16 + 14 + 4 + 11 = 45. The badge hangs from the image's lower
  // right corner, so longer numbers grow to the left.
  const QSizeF size(badgeMarginX * 2 + metrics.horizontalAdvance(text) + badgeSpacing + symbol,
                    badgeMarginY * 2 + std::max(metrics.height(), symbol));
  return {image.right() - badgeInset - size.width(), image.bottom() - badgeInset - size.height(),
          size.width(), size.height()};
}

void SquareWallCanvas::paintBadge(QPainter& painter, const QRectF& badge, std::int64_t count) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, float(badgeAlpha)));
  // A radius of half the height makes the ends full half circles.
  painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
  const QRectF inner = badge.adjusted(badgeMarginX, badgeMarginY, -badgeMarginX, -badgeMarginY);
  const double symbol = GalleryStyle::metadata().pixelSize();
  painter.setFont(GalleryStyle::metadata());
  painter.setPen(Qt::white);
  // Leaves room at the right for the symbol and its spacing. These are the amounts badgeIn() adds
  // up, so both must change together or the number is cut short.
  painter.drawText(inner.adjusted(0, 0, -(symbol + badgeSpacing), 0),
                   Qt::AlignLeft | Qt::AlignVCenter, countText(count));
  Icons::paint(painter,
               QRectF(inner.right() - symbol, inner.center().y() - symbol / 2, symbol, symbol),
               Symbol("rectangle.stack.fill"), Qt::white);
  painter.restore();
}

std::optional<int> SquareWallCanvas::postAt(QPointF point) const {
  std::vector<SquareMasonry::Item> hits;
  // A band one point high picks candidates from all columns cheaply; the exact test below then
  // settles the column. A point in a gutter or between two cards finds nothing.
  layout_.itemsIn(point.y() - 0.5, point.y() + 0.5, hits);
  for (const SquareMasonry::Item& hit : hits) {
    if (posts_.contains(hit.id) && postRect(hit.id).contains(point)) {
      return hit.id;
    }
  }
  return std::nullopt;
}

bool SquareWallCanvas::copied(int index) const {
  const Post* found = post(index);
  return found != nullptr && found->copied;
}

double SquareWallCanvas::controlsLevel(int index) const {
  const Post* found = post(index);
  return found == nullptr ? 0 : found->fade->level();
}

QString SquareWallCanvas::copyTip(int index) const {
  return copied(index) ? QStringLiteral("已复制") : QStringLiteral("复制公开链接");
}

void SquareWallCanvas::copyLink(int index) {
  if (!item(index)) {
    return;
  }
  const std::optional<QUrl>& link = cards_[static_cast<std::size_t>(index)].publicURL();
  if (!link) {
    return;
  }
  // The fully encoded form keeps special characters percent-encoded, so the text can be pasted as
  // a working address.
  const QString text = link->toString(QUrl::FullyEncoded);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  auto* data = new QMimeData;
  data->setText(text);
  // The clipboard takes ownership of the data, so it is not deleted here.
  clipboard->setMimeData(data);
  // Read back because another program can hold the clipboard and the write can fail; the check
  // mark appears just when the text really arrived.
  const QMimeData* held = clipboard->mimeData();
  // The link is copied even if the post is not built; there is then no mark to set.
  if (Post* found = post(index)) {
    found->copied = held != nullptr && held->text() == text;
    update(copyButtonRect(index).toAlignedRect());
  }
}

QMenu* SquareWallCanvas::contextMenu(int index) {
  if (!item(index)) {
    return nullptr;
  }
  // A copy, because the menu's actions run later, when cards_ may hold other cards.
  const FeedCard card = cards_[static_cast<std::size_t>(index)];
  auto* menu = new QMenu(this);
  menu->addAction(card.isMemory() ? QStringLiteral("打开回忆") : QStringLiteral("查看大图"), this,
                  [this, card] { Q_EMIT open(card); });
  if (card.publicURL()) {
    const std::string id = card.id();
    menu->addAction(QStringLiteral("复制公开链接"), this, [this, index, id] {
      // The card list may have been replaced while the menu was open.
      if (item(index) && cards_[static_cast<std::size_t>(index)].id() == id) {
        copyLink(index);
      }
    });
  }
  return menu;
}

QSize SquareWallCanvas::sizeHint() const {
  return {static_cast<int>(layout_.width()),
          std::max(1, static_cast<int>(std::ceil(layout_.height())))};
}

void SquareWallCanvas::attach() {
  QAbstractScrollArea* found = nullptr;
  for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(above);
        area != nullptr && area->viewport()->isAncestorOf(this)) {
      found = area;
      break;
    }
  }
  // Also keeps a repeated call, such as one on each show, from connecting the scroll bar twice.
  if (found == scrollArea_) {
    return;
  }
  // Let go of the former area first, or its scrolling would still move this wall's window.
  if (scrollArea_) {
    scrollArea_->verticalScrollBar()->disconnect(this);
    scrollArea_->viewport()->removeEventFilter(this);
  }
  scrollArea_ = found;
  if (found != nullptr) {
    connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, &SquareWallCanvas::follow);
    found->viewport()->installEventFilter(this);
  }
}

// Turns the visible part into the window to build for. An equal window ends it here, which keeps
// frequent calls cheap; without a scroll area the default window is used.
void SquareWallCanvas::follow() {
  const std::optional<QRectF> visible = visibleRect();
  const WallWindow window =
      visible ? WallWindow::around(visible->top(), visible->height()) : WallWindow{};
  if (window == window_) {
    return;
  }
  window_ = window;
  build();
}

void SquareWallCanvas::build() {
  layout_.itemsIn(window_.lower, window_.upper, found_);
  // The layout may have placed more cards than cards_ holds, and the code below reads a card for
  // each hit.
  std::erase_if(found_, [&](const SquareMasonry::Item& hit) {
    return static_cast<std::size_t>(hit.id) >= cards_.size();
  });
  std::map<int, std::unique_ptr<Post>> built;
  const QFontMetricsF titleMetrics(GalleryStyle::photoTitle());
  const QFontMetricsF bylineMetrics(GalleryStyle::metadata());
  for (const SquareMasonry::Item& hit : found_) {
    // Moves the map node over whole, so a post that stays in the window keeps its fade, hover and
    // copied state. What is left in posts_ is destroyed when built replaces it.
    if (auto kept = posts_.extract(hit.id)) {
      built.insert(std::move(kept));
      continue;
    }
    auto made = std::make_unique<Post>();
    made->fade = std::make_unique<HoverHighlight>(0, this);
    const int index = hit.id;
    // Captures the index rather than a rectangle, so the area is worked out from the layout as it
    // is when the fade moves.
    connect(made->fade.get(), &HoverHighlight::changed, this,
            [this, index] { update(postRect(index).toAlignedRect()); });
    const FeedCard& card = cards_[static_cast<std::size_t>(index)];
    // Eliding measures text, so it is done once for a post here and not at each paint.
    made->title = titleMetrics.elidedText(QString::fromStdString(card.title()), Qt::ElideRight,
                                          hit.image.width);
    made->byline = bylineMetrics.elidedText(QString::fromStdString(card.byline()), Qt::ElideRight,
                                            hit.image.width);
    built.emplace(index, std::move(made));
    ++postsMade_;
  }
  // Its post is about to be destroyed, so there is no fade to run down; forgetting the index is
  // enough.
  if (hovered_ && !built.contains(*hovered_)) {
    hovered_.reset();
  }
  posts_ = std::move(built);
  // Hits come in ascending order, and the range's end is one past the last: hits 12, 14 and 15
  // give 12 to 16. Card 13, which ends above the window, is kept along with them.
  cells_->setKept(found_.empty()
                      ? RemoteImageCells::Range{}
                      : RemoteImageCells::Range{found_.front().id, found_.back().id + 1});
  update();
}

void SquareWallCanvas::setHovered(std::optional<int> index) {
  // Mouse moves inside one post end here and do not restart its fade.
  if (index == hovered_) {
    return;
  }
  if (Post* left = hovered_ ? post(*hovered_) : nullptr) {
    left->hovered = false;
    left->copied = false;
    left->fade->setHovering(false);
    update(postRect(*hovered_).toAlignedRect());
  }
  hovered_ = index;
  if (Post* entered = index ? post(*index) : nullptr) {
    entered->hovered = true;
    entered->copied = false;
    entered->fade->setHovering(true);
    update(postRect(*index).toAlignedRect());
  }
}

void SquareWallCanvas::reportWidth() {
  const double whole = std::floor(width());
  std::optional<std::pair<double, QRectF>> report;
  if (whole > 0 && whole != layout_.width()) {
    // The visible part goes along so that the receiver can keep the scroll position when it lays
    // out anew.
    report.emplace(whole, visibleRect().value_or(QRectF()));
  }
  // The same report is not sent twice. Once the width matches the layout again, the stored report
  // is emptied, so a later change counts as new.
  if (report == reported_) {
    return;
  }
  // Stored before the signal: a receiver may set new content at once, which can resize the canvas
  // and come back here.
  reported_ = report;
  if (report) {
    Q_EMIT widthChanged(report->first, report->second);
  }
}

bool SquareWallCanvas::event(QEvent* event) {
  // Handled in passing; the event still goes on to QWidget below.
  if (event->type() == QEvent::ParentChange) {
    attach();
    follow();
  }
  if (event->type() != QEvent::ToolTip) {
    return QWidget::event(event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  const QPointF at = help->pos();
  const std::optional<int> index = postAt(at);
  QString tip;
  QRectF area;
  if (index) {
    const FeedCard& card = cards_[static_cast<std::size_t>(*index)];
    const QRectF image = imageRect(*index);
    const QRectF copy = copyButtonRect(*index);
    const QRectF title(image.left(), image.bottom(), image.width(), SquareMasonry::titleLine);
    const QRectF byline(image.left(), title.bottom(), image.width(), SquareMasonry::bylineLine);
    // The copy button counts just while its post is hovered, which is when it shows.
    if (hovered_ == index && copy.contains(at)) {
      tip = copyTip(*index);
      area = copy;
    } else if (title.contains(at)) {
      // Turned into rich text with its special characters escaped, so a title containing markup is
      // shown literally. The tip gives the full text even where the painted one is elided.
      tip = Qt::convertFromPlainText(QString::fromStdString(card.title()), Qt::WhiteSpaceNoWrap);
      area = title;
    } else if (!card.byline().empty() && byline.contains(at)) {
      tip = Qt::convertFromPlainText(QString::fromStdString(card.byline()), Qt::WhiteSpaceNoWrap);
      area = byline;
    }
  }
  if (tip.isEmpty()) {
    // Takes away a tip left over from another place, and ignoring the event marks it as not
    // handled.
    QToolTip::hideText();
    event->ignore();
  } else {
    // Qt hides the tip by itself when the pointer leaves this rectangle.
    QToolTip::showText(help->globalPos(), tip, this, area.toAlignedRect());
  }
  return true;
}

bool SquareWallCanvas::eventFilter(QObject* watched, QEvent* event) {
  // A viewport that changes height shows more or less of the wall without the canvas moving or the
  // bar scrolling.
  if (event->type() == QEvent::Resize && scrollArea_ && watched == scrollArea_->viewport()) {
    follow();
  }
  return QWidget::eventFilter(watched, event);
}

void SquareWallCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRectF exposed(event->rect());
  const qreal ratio = devicePixelRatioF();
  for (const auto& [index, built] : posts_) {
    // Built indices are always inside the layout: setContent() clears the posts unless the new
    // layout continues the old one.
    const SquareMasonry::Item placed = layout_.item(static_cast<std::size_t>(index));
    if (postRect(index).intersects(exposed)) {
      paintPost(painter, placed, *built, ratio);
    }
  }
}

void SquareWallCanvas::paintPost(QPainter& painter, const SquareMasonry::Item& placed,
                                 const Post& shown, qreal ratio) {
  const int index = placed.id;
  const FeedCard& card = cards_[static_cast<std::size_t>(index)];
  const QRectF image = rectOf(placed.image);
  const double level = shown.fade->level();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(image, cornerRadius, cornerRadius);
  // The rounded clip holds for the grey ground, the picture, the badge and the hint alike, up to
  // the restore.
  painter.setClipPath(clip, Qt::IntersectClip);
  // Painted first, so the grey shows wherever the picture does not cover it.
  painter.fillRect(image, QColor::fromRgbF(float(imageGrey), float(imageGrey), float(imageGrey)));
  cells_->paint(painter, index, image, ratio);
  if (card.count()) {
    paintBadge(painter, badgeRect(index), *card.count());
  }
  if (level > 0) {
    // Set after the picture and badge, so that just the control fades.
    painter.setOpacity(level);
    paintControl(painter, openHintRect(index), Symbol("arrow.up.left.and.arrow.down.right"),
                 hintSymbol);
  }
  painter.restore();

  if (level > 0 && card.publicURL()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(level);
    paintControl(painter, copyButtonRect(index),
                 shown.copied ? Symbol("checkmark") : Symbol("link"), copySymbol);
    painter.restore();
  }

  painter.setFont(GalleryStyle::photoTitle());
  painter.setPen(Palette::primary());
  // Uses the same line heights as SquareMasonry::append(), so the texts fall into the space
  // reserved under the image.
  painter.drawText(QRectF(image.left(), image.bottom(), image.width(), SquareMasonry::titleLine),
                   Qt::AlignLeft | Qt::AlignBottom, shown.title);
  if (!card.byline().empty()) {
    painter.setFont(GalleryStyle::metadata());
    painter.setPen(Palette::secondary());
    painter.drawText(QRectF(image.left(), image.bottom() + SquareMasonry::titleLine, image.width(),
                            SquareMasonry::bylineLine),
                     Qt::AlignLeft | Qt::AlignBottom, shown.byline);
  }
}

void SquareWallCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Reported first: if a receiver sets new content at once, follow() already works with the new
  // layout.
  reportWidth();
  follow();
}

void SquareWallCanvas::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The visible part is derived from the canvas's place in the viewport, so a move can change the
  // window.
  follow();
}

void SquareWallCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Looked up again because an ancestor may have been put into a scroll area, and ParentChange
  // goes just to the widget whose own parent changed.
  attach();
  follow();
}

void SquareWallCanvas::mouseMoveEvent(QMouseEvent* event) {
  setHovered(postAt(event->position()));
}

void SquareWallCanvas::mousePressEvent(QMouseEvent* event) {
  // A press of another button also cancels a left press still waiting for its release.
  pressed_.reset();
  if (event->button() != Qt::LeftButton) {
    return;
  }
  if (const auto index = postAt(event->position())) {
    // The copy button takes clicks only while it shows, that is while its post is hovered.
    const bool copy = hovered_ == index && copyButtonRect(*index).contains(event->position());
    pressed_.emplace(*index, copy);
  }
}

void SquareWallCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const auto pressed = pressed_;
  // Cleared before acting, since the receiver of open() may replace the content.
  pressed_.reset();
  if (event->button() != Qt::LeftButton || !pressed) {
    return;
  }
  const auto [index, copy] = *pressed;
  // Press and release must meet the same post: pressing on card 5 and letting go on card 6 does
  // nothing.
  if (postAt(event->position()) != index) {
    return;
  }
  if (copy) {
    if (copyButtonRect(index).contains(event->position())) {
      copyLink(index);
    }
    // A press that began on the copy button never opens the card, even if released elsewhere on
    // the post.
    return;
  }
  // A copy, so the card stays whole if a receiver replaces cards_ during the signal.
  const FeedCard card = cards_[static_cast<std::size_t>(index)];
  Q_EMIT open(card);
}

void SquareWallCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A context menu of ours takes the pointer without ending the hover of its post.
  if (QApplication::activePopupWidget() == nullptr) {
    setHovered(std::nullopt);
  }
}

void SquareWallCanvas::contextMenuEvent(QContextMenuEvent* event) {
  const auto index = postAt(QPointF(event->pos()));
  if (!index) {
    return;
  }
  // Not null here: postAt() answers just built posts, and those are inside both the layout and the
  // cards.
  QMenu* menu = contextMenu(*index);
  // popup() returns at once and a new menu is made for each request; without this they would pile
  // up as children of the canvas.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

} // namespace pelorin
