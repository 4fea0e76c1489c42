/*
 * Holds the look of one sidebar button in a SidebarRow::Look and paints from it: the setters
 * change that look, renew the accessible name where its words change, and ask for a repaint.
 * Selection has two parts, a flag that switches at once and a background level that an animation
 * carries to 0 or 1. A titled item is drawn by SidebarRow::paint(), an untitled one as its symbol
 * alone.
 */
#include "pelorin/library/sidebar/SidebarItem.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace pelorin {

SidebarItem::SidebarItem(const QString& title, Symbol symbol, QWidget* parent)
    : QAbstractButton(parent), hover_(new HoverHighlight(0, this)), fade_(this) {
  look_.title = title;
  look_.symbol = symbol;
  setFocusPolicy(Qt::NoFocus);
  setCheckable(true);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(title.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
  fade_.setDuration(int(std::lround(Motion::stateDuration * 1000)));
  fade_.setEasingCurve(Motion::easeOut());
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& level) {
    look_.background = level.toReal();
    update();
  });
  connect(hover_, &HoverHighlight::changed, this, qOverload<>(&QWidget::update));
  describe();
}

void SidebarItem::setTitle(const QString& title) {
  if (title == look_.title) {
    return;
  }
  look_.title = title;
  describe();
  update();
}

void SidebarItem::setSelected(bool selected, bool animated) {
  if (selected == look_.selected) {
    return;
  }
  look_.selected = selected;
  setChecked(selected);
  const qreal target = selected ? 1 : 0;
  // Stopped first so that a reversal starts from the level reached: deselecting at 0.4 fades from
  // 0.4 to 0. When the level is set at once, the stop also keeps a running fade from overwriting
  // it.
  fade_.stop();
  if (!animated || ReduceMotion::enabled()) {
    look_.background = target;
  } else {
    fade_.setStartValue(look_.background);
    fade_.setEndValue(target);
    fade_.start();
  }
  update();
}

void SidebarItem::setCount(std::optional<std::size_t> count) {
  if (count == look_.count) {
    return;
  }
  look_.count = count;
  describe();
  update();
}

void SidebarItem::setHelp(const QString& help) {
  // The conversion escapes markup, so a "<" in the help shows as typed; an empty help clears the
  // tip.
  setToolTip(help.isEmpty() ? QString() : Qt::convertFromPlainText(help, Qt::WhiteSpaceNoWrap));
}

QSize SidebarItem::sizeHint() const {
  if (look_.title.isEmpty()) {
    return {int(SidebarRow::height), int(SidebarRow::height)};
  }
  // Measured in the medium weight of a selected row, so selecting does not change the hint. A
  // title 60.3 wide without a mark gives 16 + 16 + 8 + 60.3 + 8 = 108.3, rounded up to 109; the
  // gap before the mark is counted even when there is none.
  const qreal title = QFontMetricsF(SidebarRow::titleFont(true)).horizontalAdvance(look_.title);
  const qreal width = 2 * SidebarRow::padding + SidebarRow::symbolWidth + SidebarRow::spacing +
                      title + SidebarRow::spacing + SidebarRow::trailingWidth(look_);
  return {int(std::ceil(width)), int(SidebarRow::height)};
}

QSize SidebarItem::minimumSizeHint() const {
  return {int(SidebarRow::height), int(SidebarRow::height)};
}

void SidebarItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds = rect();
  hover_->paint(painter, bounds);
  // A copy, because the enabled state is read from the widget at each paint and not kept in look_.
  SidebarRow::Look look = look_;
  look.enabled = isEnabled();
  if (!look_.title.isEmpty()) {
    SidebarRow::paint(painter, bounds, look);
    return;
  }
  // A symbol button: the symbol alone, centred, in the secondary colour.
  const qreal side = SidebarRow::symbolWidth;
  const QRectF symbolRect(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side,
                          side);
  QColor tint = Palette::secondary();
  if (!look.enabled) {
    tint.setAlphaF(tint.alphaF() * 0.4f);
  }
  Icons::paint(painter, symbolRect, *look_.symbol, tint);
}

void SidebarItem::enterEvent(QEnterEvent* event) {
  hover_->setHovering(isEnabled());
  QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent* event) {
  hover_->setHovering(false);
  QAbstractButton::leaveEvent(event);
}

void SidebarItem::changeEvent(QEvent* event) {
  // An item can be disabled while the pointer rests on it, so the highlight is dropped without
  // waiting for the pointer to leave.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    hover_->setHovering(false);
  }
  QAbstractButton::changeEvent(event);
}

void SidebarItem::describe() {
  QString name = look_.title;
  if (look_.count) {
    name += QStringLiteral("，") + SidebarRow::countSpoken(*look_.count);
  }
  setAccessibleName(name);
}

} // namespace pelorin
