/*
 * Draws a button that is only a symbol, tinted by its state, with a ring while it has the focus.
 * QAbstractButton handles clicks and keys; this class supplies the painting, the size and the hit
 * area.
 */
#include "pelorin/widgets/GalleryIconButton.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QPainter>
#include <QTextDocument>

namespace pelorin {

GalleryIconButton::GalleryIconButton(Symbol symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), title_(title) {
  setFixedSize(side, side);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::ArrowCursor);
  // Tooltips may read a string as rich text; the conversion escapes it, so a title with "<" shows
  // as written.
  setToolTip(Qt::convertFromPlainText(title));
  setAccessibleName(title);
}

QSize GalleryIconButton::sizeHint() const {
  return {side, side};
}

bool GalleryIconButton::hitButton(const QPoint& point) const {
  return rect().contains(point);
}

void GalleryIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor tint = !isEnabled() ? Palette::disabledText()
                      : isDown()   ? Palette::secondary()
                                   : Palette::primary();
  // (24 - 16) / 2 leaves 4 px on each side.
  const QRectF square(QPointF((side - symbolSide) / 2.0, (side - symbolSide) / 2.0),
                      QSizeF(symbolSide, symbolSide));
  Icons::paint(painter, square, symbol_, tint);
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::accent(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The pen reaches 0.75 px to either side of its path, so the inset of 1 keeps the ring inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

} // namespace pelorin
