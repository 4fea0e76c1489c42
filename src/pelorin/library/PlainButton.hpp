#pragma once

// The borderless icon button of the library's bars (footer culling buttons, the filter bar's
// clear button): a symbol in a tint, an optional title beside it, the hover highlight behind it,
// and the keyboard focus by Tab only, so a click never takes the library's keys away.
//
// A symbol change may cross-fade from the old symbol to the new one with an ease-out of 0.12 s
// (at once under reduced motion).

#include "pelorin/kit/Symbol.hpp"

#include <QColor>
#include <QIcon>
#include <QToolButton>
#include <QVariantAnimation>

namespace pelorin {

class PlainButton : public QToolButton {
  Q_OBJECT

public:
  PlainButton(Symbol symbol, const QColor& tint, QWidget* parent = nullptr);

  // The shown symbol and its tint, cross-fading when `fade` is set; nothing is redrawn when both
  // stay the same.
  void setSymbol(Symbol symbol, const QColor& tint, bool fade = false);
  Symbol symbol() const { return symbol_; }
  const QColor& tint() const { return tint_; }

  // How far the last change has faded in, 0 to 1 (1 when nothing is fading).
  qreal transition() const { return transition_; }
  QVariantAnimation& fade() { return fade_; }

private:
  void showTransition(qreal level);

  Symbol symbol_;
  QColor tint_;
  qreal transition_ = 1;
  // The symbol faded out while the new one fades in.
  Symbol previousSymbol_;
  QColor previousTint_;
  QVariantAnimation fade_;
};

} // namespace pelorin
