/*
 * Paints one tinted symbol in the middle of a fixed square, with a ring while focused. The title
 * is stored only as tool tip and accessible name, and setSymbol compares against the latter to
 * skip a repaint when nothing changes.
 */
#include "pelorin/develop/InspectorIconButton.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"

#include <QPainter>

namespace pelorin {

namespace {

// The symbol's drawing inside the square.
constexpr qreal glyph = 14;

} // namespace

InspectorIconButton::InspectorIconButton(Symbol symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
  setFixedSize(side, side);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::ArrowCursor);
  setToolTip(title);
  setAccessibleName(title);
  HoverHighlight::attach(this, 0);
}

void InspectorIconButton::setSymbol(Symbol symbol, const QString& title) {
  if (symbol == symbol_ && title == accessibleName()) {
    return;
  }
  symbol_ = symbol;
  setToolTip(title);
  setAccessibleName(title);
  update();
}

void InspectorIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Disabled is tested first, so it wins over pressed.
  const QColor tint = !isEnabled() ? Palette::tertiary()
                      : isDown()   ? Palette::primary()
                                   : Palette::secondary();
  // Centres the drawing: (24 − 14) / 2 leaves 5 points on each side.
  const QRectF square((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
  Icons::paint(painter, square, symbol_, tint);
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::accent(), 1.5));
    // Pulled in by 1 point so the widget's edge does not clip the stroke.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

} // namespace pelorin
