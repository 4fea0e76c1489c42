/*
 * Paints one tinted symbol over the whole of a fixed square widget, which lets mouse events
 * through to whatever lies beneath it.
 */
#include "pelorin/library/SymbolMark.hpp"

#include "pelorin/kit/Icons.hpp"

#include <QPainter>

namespace pelorin {

SymbolMark::SymbolMark(Symbol symbol, int size, const QColor& tint, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Icons::paint(painter, QRectF(rect()), symbol_, tint_);
}

} // namespace pelorin
