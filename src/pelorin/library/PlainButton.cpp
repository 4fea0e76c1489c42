#include "pelorin/library/PlainButton.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"

namespace pelorin {

PlainButton::PlainButton(Symbol symbol, const QColor& tint, QWidget* parent)
    : QToolButton(parent), symbol_(symbol), tint_(tint) {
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
}

void PlainButton::setSymbol(Symbol symbol, const QColor& tint) {
  if (symbol == symbol_ && tint == tint_) {
    return;
  }
  symbol_ = symbol;
  tint_ = tint;
  setIcon(Icons::icon(symbol_, tint_));
}

} // namespace pelorin
