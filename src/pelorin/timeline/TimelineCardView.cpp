/*
 * Shows a single card by wrapping a TimelineCardCanvas that holds one item, addressed as index 0
 * throughout. Widget events become canvas calls: a resize sets the card width, show and hide
 * decide whether its pictures are held, enter and leave drive the hover ring, and painting draws
 * the card at the widget's origin. The canvas's cardChanged comes back as a repaint. A mouse click
 * and the accessible press both end in QAbstractButton::clicked, which is forwarded to open.
 */
#include "pelorin/timeline/TimelineCardView.hpp"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>

namespace pelorin {

namespace {

constexpr int preferredWidth = 600;

// The card as one button: named by its memory, and pressed at once (a push button's own press
// plays its click animation first).
class CardAccessible final : public QAccessibleWidget {
public:
  explicit CardAccessible(TimelineCardView* card)
      : QAccessibleWidget(card, QAccessible::Button), card_(card) {}

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? card_->accessibleName() : QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      card_->click();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  TimelineCardView* card_;
};

// Qt asks installed factories by class name; returning null for anything else lets it go on to the
// others.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("pelorin::TimelineCardView")) {
    if (auto* card = qobject_cast<TimelineCardView*>(object)) {
      return new CardAccessible(card);
    }
  }
  return nullptr;
}

} // namespace

TimelineCardView::TimelineCardView(Account& account, FeedPreviews& previews, TimelineItem item,
                                   QWidget* parent)
    : QAbstractButton(parent), canvas_(account, previews) {
  // A static initialiser, so the factory is installed once per process, with the first card made.
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  const std::vector<TimelineItem> items{std::move(item)};
  canvas_.setItems(items);
  canvas_.setWidth(width());
  setFocusPolicy(Qt::TabFocus);
  // The item parameter has been moved from by now, so the name is built from the canvas's item
  // through this->item().
  setAccessibleName(TimelineCardCanvas::accessibleName(this->item()));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(&canvas_, &TimelineCardCanvas::cardChanged, this, [this] { update(); });
  connect(this, &QAbstractButton::clicked, this, &TimelineCardView::open);
}

void TimelineCardView::setCardWidth(int width) {
  setFixedSize(width, heightForWidth(width));
}

QSize TimelineCardView::sizeHint() const {
  return {preferredWidth, heightForWidth(preferredWidth)};
}

int TimelineCardView::heightForWidth(int width) const {
  // For a width of 600 the column is max(120, 132) = 132, the collage 600 - 132 - 24 = 444 wide
  // and 444 * 9 / 16 = 249.75 tall, which gives 250.
  return static_cast<int>(std::lround(TimelineCardCanvas::geometry(width).height()));
}

bool TimelineCardView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) {
    return QAbstractButton::event(event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  if (const auto tip = canvas_.toolTip(0, help->pos())) {
    // Converted from plain text so that a title containing markup is shown literally.
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip->first), this,
                       tip->second.toAlignedRect());
  } else {
    QToolTip::hideText();
    // Ignored although true is returned: Qt then offers the tooltip request to the parent widget.
    event->ignore();
  }
  return true;
}

void TimelineCardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  canvas_.paint(painter, 0, QPointF(0, 0), devicePixelRatioF());
}

void TimelineCardView::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  canvas_.setWidth(width());
}

void TimelineCardView::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  canvas_.setVisible(0, 1);
}

void TimelineCardView::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  canvas_.setVisible(0, 0);
}

void TimelineCardView::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  canvas_.setHovered(0);
}

void TimelineCardView::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  canvas_.setHovered(std::nullopt);
}

} // namespace pelorin
