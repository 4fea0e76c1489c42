/*
 * Draws a button's icon and fades it from one symbol to the next. setSymbol keeps the outgoing and
 * incoming pair of symbol and tint and starts an animation from 0 to 1; each of its values goes to
 * showTransition, which blends the pair into a new icon until level 1 restores the plain one.
 */
#include "pelorin/library/PlainButton.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"

#include <QPainter>
#include <cmath>

namespace pelorin {

PlainButton::PlainButton(Symbol symbol, const QColor& tint, QWidget* parent)
    : QToolButton(parent), symbol_(symbol), tint_(tint), previousSymbol_(symbol),
      previousTint_(tint) {
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(16, 16));
  setCursor(Qt::ArrowCursor);
  setStyleSheet(
      QStringLiteral("QToolButton { border: none; padding: 2px; background: transparent; }"
                     "QToolButton::menu-indicator { image: none; width: 0; }"));
  setIcon(Icons::icon(symbol_, tint_));
  HoverHighlight::attach(this, 2);
  fade_.setDuration(static_cast<int>(std::lround(Motion::stateDuration * 1000)));
  fade_.setEasingCurve(Motion::easeOut());
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& level) { showTransition(level.toReal()); });
}

void PlainButton::setSymbol(Symbol symbol, const QColor& tint, bool fade) {
  if (symbol == symbol_ && tint == tint_) {
    return;
  }
  // A change in the middle of a fade starts from what is drawn: the symbol it was leaving
  // when less than half faded in.
  if (transition_ < 0.5) {
    // With a fade from A to B at 0.3, a request for C fades from A to C; at 0.7 it fades from B to
    // C.
    symbol_ = previousSymbol_;
    tint_ = previousTint_;
  }
  previousSymbol_ = symbol_;
  previousTint_ = tint_;
  symbol_ = symbol;
  tint_ = tint;
  // Stopping first keeps an unfinished fade from overwriting the icon set below.
  fade_.stop();
  if (!fade || ReduceMotion::enabled()) {
    showTransition(1);
    return;
  }
  showTransition(0);
  fade_.start();
}

// The old symbol at the opacity left to it under the new one at the level reached.
void PlainButton::showTransition(qreal level) {
  transition_ = level;
  if (level >= 1) {
    setIcon(Icons::icon(symbol_, tint_));
    return;
  }
  const qreal ratio = devicePixelRatioF();
  // A 16-pixel icon at ratio 2 gets a 32-pixel image, while the painter goes on working in 16
  // logical units.
  const QSize pixels = iconSize() * ratio;
  QImage blend(pixels, QImage::Format_ARGB32_Premultiplied);
  blend.setDevicePixelRatio(ratio);
  blend.fill(Qt::transparent);
  {
    // The inner block ends the painter before the finished image is turned into a pixmap.
    QPainter painter(&blend);
    painter.setOpacity(1 - level);
    painter.drawImage(QPoint(0, 0), Icons::image(previousSymbol_, iconSize(), previousTint_, ratio));
    painter.setOpacity(level);
    painter.drawImage(QPoint(0, 0), Icons::image(symbol_, iconSize(), tint_, ratio));
  }
  setIcon(QIcon(QPixmap::fromImage(blend)));
}

} // namespace pelorin
