/*
 * Draws a picker's cards straight onto one viewport and turns clicks and keys into toggles on that
 * picker, which holds the picks; the view itself keeps the pressed and focused positions. Signals
 * from the picker drive the rest: changed cards rebuild the picture cells and then the layout,
 * while other changes redo just the layout and repaint. Geometry is computed afresh from viewport
 * width, card count and scroll value, so painting, hit testing and accessibility agree. The
 * accessible classes mirror the visible range as child objects found by card id. Positions index
 * the cards shown at the moment, so they shift when the cards change.
 */
#include "pelorin/memories/CloudPickerGridView.hpp"

#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/CloudPicker.hpp"
#include "pelorin/widgets/PaintedCellAccessible.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <map>

namespace pelorin {

using namespace SheetControls;

namespace {

// The platform's default padding around the status element.
constexpr int statusPadding = 8;
// The pick mark: a title-2 symbol with 4 points of padding on its disc, 6 points in.
constexpr qreal markSymbol = 22;
constexpr qreal markPadding = 4;
constexpr qreal inset = 6;
// Also the pen width of the picked outline, which paintCell insets by half of it.
constexpr qreal border = 3;

QColor backdrop() {
  return QColor::fromRgbF(0.07f, 0.07f, 0.07f);
}

// What assistive technology sees: the grid as a list of the cells in view, each a button named
// by its card's title, checked and selected while picked.
class PickerAccessible final : public QAccessibleWidget {
public:
  explicit PickerAccessible(CloudPickerGridView* grid)
      : QAccessibleWidget(grid, QAccessible::List), grid_(grid) {}
  // The cells were registered by child(), so the list that made them also removes them from Qt's
  // registry.
  ~PickerAccessible() override {
    for (const auto& [id, cell] : cells_) {
      QAccessible::deleteAccessibleInterface(cell);
    }
  }

  CloudPickerGridView* grid() const { return grid_; }
  // Once the widget is gone the range is empty: childCount() gives 0 and child() returns before it
  // touches the grid.
  std::pair<std::size_t, std::size_t> range() const {
    return grid_ ? grid_->visibleRange() : std::pair<std::size_t, std::size_t>{0, 0};
  }
  int childCount() const override {
    const auto [from, to] = range();
    return static_cast<int>(to - from);
  }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

private:
  // Turns null by itself when the widget is destroyed, since the interface may outlive it.
  QPointer<CloudPickerGridView> grid_;
  // Card id to registered interface, filled on demand by the const child(), hence mutable. Entries
  // stay for the life of the list, so a card scrolled out and back gets the same object again.
  mutable std::map<std::string, QAccessible::Id> cells_;
};

// One card's accessible object. It stores the card's id rather than its position, so it keeps
// meaning the same card while scrolling or a changed card list moves the cell.
class PickerCellAccessible final : public PaintedCellAccessible {
public:
  PickerCellAccessible(const PickerAccessible* list, std::string id)
      : PaintedCellAccessible(list), list_(list), id_(std::move(id)) {}

  // The cell's position among the shown cards, while it is in view.
  std::optional<std::size_t> position() const {
    CloudPickerGridView* grid = list_->grid();
    if (grid == nullptr) {
      return std::nullopt;
    }
    const auto [from, to] = list_->range();
    // Searches just the cells in view; a card that is scrolled out or no longer shown has no
    // position, which makes the cell invalid.
    for (std::size_t at = from; at < to; ++at) {
      if (grid->picker().shownCard(at).id() == id_) {
        return at;
      }
    }
    return std::nullopt;
  }

  bool isValid() const override { return position().has_value(); }
  QString name() const override { return list_->grid()->accessibleName(*position()); }
  QRect rect() const override {
    const auto at = position();
    if (!at) {
      return {};
    }
    QWidget* viewport = list_->grid()->viewport();
    const QRect local = list_->grid()->cellRect(*at);
    // cellRect() is in viewport coordinates, whereas accessibility expects screen coordinates.
    return {viewport->mapToGlobal(local.topLeft()), local.size()};
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const auto at = position();
    state.invalid = !at;
    if (at) {
      const bool picked = list_->grid()->picker().isSelected(id_);
      state.checkable = true;
      state.selectable = true;
      state.checked = picked;
      state.selected = picked;
      state.disabled = !list_->grid()->cellEnabled(*at);
    }
    return state;
  }
  void press() override {
    if (list_->grid()->cellEnabled(*position())) {
      list_->grid()->picker().toggle(id_);
    }
  }

private:
  const PickerAccessible* list_;
  std::string id_;
};

// The index counts from the first visible cell, not from the first card. With [8, 20) in view,
// index 11 is card 19, while index 12 reaches 20 and gives null.
QAccessibleInterface* PickerAccessible::child(int index) const {
  const auto [from, to] = range();
  if (index < 0 || from + static_cast<std::size_t>(index) >= to) {
    return nullptr;
  }
  const std::string& id = grid_->picker().shownCard(from + static_cast<std::size_t>(index)).id();
  auto found = cells_.find(id);
  if (found == cells_.end()) {
    auto* cell = new PickerCellAccessible(this, id);
    // Registering hands the object to Qt, and the returned id is what the map keeps; the lookup
    // below turns it back into the interface.
    found = cells_.emplace(id, QAccessible::registerAccessibleInterface(cell)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

// The inverse of child(): with [8, 20) in view, card 10 has index 2. A foreign interface fails the
// cast and, like a cell out of view, yields -1.
int PickerAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* cell = dynamic_cast<const PickerCellAccessible*>(child);
  const auto at = cell == nullptr ? std::nullopt : cell->position();
  return at ? static_cast<int>(*at - range().first) : -1;
}

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  // The name must match the meta-object's class name, namespace included. For other classes the
  // null result lets Qt go on to its other factories.
  if (className == QLatin1String("pelorin::CloudPickerGridView")) {
    if (auto* grid = qobject_cast<CloudPickerGridView*>(object)) {
      return new PickerAccessible(grid);
    }
  }
  return nullptr;
}

} // namespace

CloudPickerGridView::CloudPickerGridView(Account& account, FeedPreviews& previews,
                                         CloudPicker& picker, QWidget* parent)
    : QAbstractScrollArea(parent), picker_(picker),
      cells_(std::make_unique<RemoteImageCells>(account, previews)) {
  // A function-local static runs its initializer once, so the factory is installed a single time
  // however many grids are made.
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::TabFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ThinScrollBar::apply(verticalScrollBar());
  verticalScrollBar()->setSingleStep(cellHeight / 3);
  // With no fill of its own, the viewport lets the parent's background show in the gaps between
  // cells.
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);

  spinner_ = new Spinner(viewport());
  loadMore_ = tabOnly(pushButton(QStringLiteral("加载更多"), viewport()));
  loadMore_->adjustSize();
  empty_ = SheetControls::emptyState("photo", QStringLiteral("没有可添加的私密照片"), viewport());
  connect(loadMore_, &QPushButton::clicked, &picker_, &CloudPicker::loadMore);
  connect(&picker_, &CloudPicker::cardsChanged, this, &CloudPickerGridView::rebuild);
  // A change that leaves the cards alone can still switch the status element, whose height counts
  // towards the scroll range, and can alter marks on any cell, so both layout and pixels are
  // refreshed.
  connect(&picker_, &CloudPicker::changed, this, [this] {
    relayout();
    viewport()->update();
  });
  // The index is the card's position, because rebuild() makes the cells in that order; only that
  // cell's rectangle is repainted.
  connect(cells_.get(), &RemoteImageCells::cellChanged, this, [this](int index) {
    viewport()->update(cellRect(static_cast<std::size_t>(index)));
  });
  // Passed as a callback because the cell width depends on the viewport width and changes on
  // resize.
  cells_->setFrameSize(
      [this](int index) { return QSizeF(cellRect(static_cast<std::size_t>(index)).size()); });
  // The signals above report later changes only, so the cards already present are taken in here.
  rebuild();
}

CloudPickerGridView::~CloudPickerGridView() = default;

// A snapshot made on each call. Nothing is cached, so no caller can work with an outdated scroll
// value, width or count.
PickerGrid CloudPickerGridView::grid() const {
  return {.width = viewport()->width(),
          .minColumnWidth = minColumnWidth,
          .spacing = spacing,
          .cellHeight = cellHeight,
          .count = picker_.visible().size(),
          .scroll = verticalScrollBar()->value()};
}

int CloudPickerGridView::columns() const {
  return grid().columns();
}

QRect CloudPickerGridView::cellRect(std::size_t position) const {
  return grid().cellRect(position);
}

std::optional<std::size_t> CloudPickerGridView::cellAt(const QPoint& point) const {
  return grid().cellAt(point);
}

std::pair<std::size_t, std::size_t> CloudPickerGridView::visibleRange() const {
  return grid().visibleRange(viewport()->height());
}

QString CloudPickerGridView::accessibleName(std::size_t position) const {
  return QString::fromStdString(picker_.shownCard(position).title());
}

bool CloudPickerGridView::cellEnabled(std::size_t position) const {
  return isEnabled() && picker_.canToggle(picker_.shownCard(position).id());
}

int CloudPickerGridView::gridHeight() const {
  return grid().height();
}

int CloudPickerGridView::statusHeight() const {
  switch (picker_.status()) {
  case CloudPicker::Status::progress:
    return spinner_->sizeHint().height() + 2 * statusPadding;
  case CloudPicker::Status::loadMore:
    return loadMore_->sizeHint().height() + 2 * statusPadding;
  case CloudPicker::Status::empty:
    // The empty state fills what the grid leaves of the viewport, but never less than 160: a
    // 400-high viewport without cells gives 400, a 100-high one gives 160 and has to scroll.
    return std::max(160, viewport()->height() - gridHeight());
  case CloudPicker::Status::none:
    return 0;
  }
  return 0;
}

// Cell i must belong to shown card i, since painting and repaint requests use the same number for
// both.
void CloudPickerGridView::rebuild() {
  std::vector<RemoteImageCells::Cell> made;
  made.reserve(picker_.visible().size());
  for (std::size_t position = 0; position < picker_.visible().size(); ++position) {
    made.push_back({{picker_.shownCard(position).cover(), std::nullopt, false}, true});
  }
  cells_->setCells(std::move(made));
  // The focus is a position, not a card: it is dropped when it lies past the new end, and
  // otherwise stays where it is even if another card now sits there.
  if (focused_ && *focused_ >= picker_.visible().size()) {
    focused_.reset();
  }
  relayout();
  viewport()->update();
}

void CloudPickerGridView::relayout() {
  const int grid = gridHeight();
  const int status = statusHeight();
  // The gap counts only between two parts that both exist. A grid of 357 with a status of 40 gives
  // 357 + 6 + 40 = 403, so a 300-high viewport scrolls from 0 to 103.
  const int content = grid + (grid > 0 && status > 0 ? spacing : 0) + status;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  // A shorter range can pull the scroll value back, so the status element and visible range are
  // worked out after this line.
  bar->setRange(0, std::max(0, content - viewport()->height()));
  placeStatus();
  const auto [first, end] = visibleRange();
  cells_->setVisible({static_cast<int>(first), static_cast<int>(end)});
}

void CloudPickerGridView::placeStatus() {
  const CloudPicker::Status status = picker_.status();
  const int grid = gridHeight();
  // The status element is a real child widget, unlike the painted cells, so the scroll value has
  // to be subtracted by hand and again after every scroll.
  const int top = grid + (grid > 0 ? spacing : 0) - verticalScrollBar()->value();
  const int width = viewport()->width();
  QWidget* shown = nullptr;
  switch (status) {
  case CloudPicker::Status::progress:
    shown = spinner_;
    break;
  case CloudPicker::Status::loadMore:
    shown = loadMore_;
    break;
  case CloudPicker::Status::empty:
    shown = empty_;
    break;
  case CloudPicker::Status::none:
    break;
  }
  // The casts give the list a single element type, QWidget*, which the loop needs to deduce it.
  for (QWidget* widget : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(loadMore_),
                          empty_}) {
    widget->setVisible(widget == shown);
  }
  // The empty state spans the full width and the height statusHeight() reserved; the others keep
  // their size hint, centred, with the padding above them.
  if (shown == empty_) {
    empty_->setGeometry(0, top, width, statusHeight());
  } else if (shown != nullptr) {
    const QSize size = shown->sizeHint();
    shown->setGeometry((width - size.width()) / 2, top + statusPadding, size.width(),
                       size.height());
  }
}

void CloudPickerGridView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const qreal ratio = viewport()->devicePixelRatioF();
  const auto [first, end] = visibleRange();
  for (std::size_t position = first; position < end; ++position) {
    const QRect frame = cellRect(position);
    if (frame.intersects(event->rect())) {
      paintCell(painter, position, frame, ratio);
    }
  }
  // A disabled grid gets one veil over cells and gaps alike, laid on after the cells.
  if (!isEnabled()) {
    painter.fillRect(event->rect(), QColor(0, 0, 0, 70));
  }
}

void CloudPickerGridView::paintCell(QPainter& painter, std::size_t position, const QRect& frame,
                                    qreal ratio) {
  const FeedCard& card = picker_.shownCard(position);
  const bool selected = picker_.isSelected(card.id());
  // Save and restore keep this cell's clip, pen, brush and font from leaking into the next one.
  painter.save();
  painter.setClipRect(frame);
  painter.fillRect(frame, backdrop());
  cells_->paint(painter, static_cast<int>(position), QRectF(frame), ratio);
  painter.setRenderHint(QPainter::Antialiasing);

  const qreal disc = markSymbol + 2 * markPadding;
  // QRect::right() is the last pixel inside, hence the + 1. For a cell from 0 with width 140, the
  // 30-wide disc starts at 139 + 1 - 6 - 30 = 104 and ends 6 short of the edge.
  const QRectF mark(frame.right() + 1 - inset - disc, frame.top() + inset, disc, disc);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 153));
  painter.drawEllipse(mark);
  const QRectF symbol = mark.adjusted(markPadding, markPadding, -markPadding, -markPadding);
  if (selected) {
    // The check is cut out of its disc: a white ground under it keeps it white.
    painter.setBrush(Qt::white);
    painter.drawEllipse(symbol.adjusted(3, 3, -3, -3));
    Icons::paint(painter, symbol, "checkmark.circle.fill", Palette::accent());
  } else {
    Icons::paint(painter, symbol, "circle", Qt::white);
  }

  const std::string* cover = picker_.cover();
  // The pointer is null when there is no cover to mark, so it is tested before the ids are
  // compared.
  if (cover != nullptr && *cover == card.id()) {
    QFont font = captionFont();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QString text = QStringLiteral("封面");
    // The extra 8 leaves 4 on each side of the text.
    const QSizeF size(painter.fontMetrics().horizontalAdvance(text) + 8,
                      painter.fontMetrics().height() + 8);
    const QRectF badge(frame.left() + inset, frame.bottom() + 1 - inset - size.height(),
                       size.width(), size.height());
    painter.setBrush(QColor(0, 0, 0, 166));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
  }
  if (selected) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::accent(), border, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // A pen is centred on its path, so insetting by half its width (1.5) puts the whole 3-wide
    // stroke inside the clipped frame.
    painter.drawRect(QRectF(frame).adjusted(border / 2, border / 2, -border / 2, -border / 2));
  } else if (!picker_.canToggle(card.id())) {
    painter.fillRect(frame, QColor(0, 0, 0, 120));
  }
  // An empty focus compares unequal to every position. The dashes sit 5 in, clear of the 3-wide
  // picked border, so both can be seen together.
  if (hasFocus() && focused_ == position) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::primary(), 1.5, Qt::DashLine));
    painter.drawRect(QRectF(frame).adjusted(5, 5, -5, -5));
  }
  painter.restore();
}

void CloudPickerGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// Cells are painted from the scroll value rather than moved as pixels, so the whole viewport is
// repainted, and the range of kept pictures moves along.
void CloudPickerGridView::scrollContentsBy(int, int) {
  placeStatus();
  const auto [first, end] = visibleRange();
  cells_->setVisible({static_cast<int>(first), static_cast<int>(end)});
  viewport()->update();
}

void CloudPickerGridView::mousePressEvent(QMouseEvent* event) {
  // Any new press drops the earlier one, so pressing another button during a left press cancels
  // the click.
  pressed_.reset();
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const auto at = cellAt(event->position().toPoint());
  if (at && cellEnabled(*at)) {
    pressed_ = at;
  }
}

void CloudPickerGridView::mouseReleaseEvent(QMouseEvent* event) {
  // Copied and cleared first, so no path out of here leaves a press behind for a later release.
  const auto pressed = pressed_;
  pressed_.reset();
  if (event->button() != Qt::LeftButton || !pressed) {
    return;
  }
  // A click counts only if it ends on the cell where it began. Whether the cell is enabled is
  // asked again, as that may have changed since the press.
  if (cellAt(event->position().toPoint()) == pressed && cellEnabled(*pressed)) {
    picker_.toggle(picker_.shownCard(*pressed).id());
  }
}

void CloudPickerGridView::moveFocus(int by) {
  const std::size_t total = picker_.visible().size();
  if (total == 0) {
    return;
  }
  const auto from = static_cast<long long>(focused_.value_or(0));
  // The first move lands on cell 0 whatever its direction. Later ones are clamped: with 10 cells
  // in 4 columns, Down from 8 aims at 12 and stops at 9, and Up from 2 aims at -2 and stops at 0.
  // Signed arithmetic is needed because an unsigned -2 would wrap.
  const long long to = focused_ ? std::clamp<long long>(from + by, 0, (long long)total - 1) : 0;
  focused_ = static_cast<std::size_t>(to);
  const QRect frame = cellRect(*focused_);
  QScrollBar* bar = verticalScrollBar();
  // Scrolls just far enough to show the cell. A top of -20 moves the value back by 20; a bottom of
  // 319 in a 300-high viewport adds 319 - 300 + 1 = 20, putting its last row at 299.
  if (frame.top() < 0) {
    bar->setValue(bar->value() + frame.top());
  } else if (frame.bottom() > viewport()->height()) {
    bar->setValue(bar->value() + frame.bottom() - viewport()->height() + 1);
  }
  viewport()->update();
}

void CloudPickerGridView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Left:
    moveFocus(-1);
    return;
  case Qt::Key_Right:
    moveFocus(1);
    return;
  case Qt::Key_Up:
    // A row is as many positions as there are columns at the current width.
    moveFocus(-columns());
    return;
  case Qt::Key_Down:
    moveFocus(columns());
    return;
  case Qt::Key_Space:
    if (focused_ && cellEnabled(*focused_)) {
      picker_.toggle(picker_.shownCard(*focused_).id());
    }
    // Space is consumed even when nothing could be toggled.
    return;
  default:
    // Ignored keys travel on to the parent, so a surrounding dialog can still act on Return or
    // Escape.
    event->ignore();
  }
}

void CloudPickerGridView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Enabling feeds into both the veil in paintEvent() and cellEnabled(), and neither shows until a
  // repaint.
  if (event->type() == QEvent::EnabledChange) {
    viewport()->update();
  }
}

} // namespace pelorin
