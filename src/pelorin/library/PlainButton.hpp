#pragma once

// The borderless icon button of the library's bars (footer culling buttons, the filter bar's
// clear button): a symbol in a tint, an optional title beside it, the hover highlight behind it,
// and the keyboard focus by Tab only, so a click never takes the library's keys away.

#include "pelorin/kit/Symbol.hpp"

#include <QColor>
#include <QToolButton>

namespace pelorin {

class PlainButton : public QToolButton {
  Q_OBJECT

public:
  PlainButton(Symbol symbol, const QColor& tint, QWidget* parent = nullptr);

  // The shown symbol and its tint; nothing is redrawn when both stay the same.
  void setSymbol(Symbol symbol, const QColor& tint);
  Symbol symbol() const { return symbol_; }
  const QColor& tint() const { return tint_; }

private:
  Symbol symbol_;
  QColor tint_;
};

} // namespace pelorin
