#pragma once

// The small icon button of the develop inspector (panel resets, the mask toggle, the crop
// reset): a symbol in a 24 × 24 point square that is clickable all over, the hover highlight
// behind it, and its title as both accessible name and help tip. It takes the focus by Tab only,
// so a click leaves the keyboard where it was.

#include "pelorin/kit/Symbol.hpp"

#include <QAbstractButton>

namespace pelorin {

class InspectorIconButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int side = 24;

  InspectorIconButton(Symbol symbol, const QString& title, QWidget* parent = nullptr);

  // Shows another symbol and title (the mask toggle's two states).
  void setSymbol(Symbol symbol, const QString& title);
  Symbol symbol() const { return symbol_; }

  QSize sizeHint() const override { return {side, side}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Symbol symbol_;
};

} // namespace pelorin
