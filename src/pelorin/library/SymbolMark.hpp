#pragma once

// A symbol drawn large in one colour (the welcome's and the empty states' pictures), painted at
// the device pixels it is shown at.

#include "pelorin/kit/Symbol.hpp"

#include <QColor>
#include <QWidget>

namespace pelorin {

class SymbolMark : public QWidget {
  Q_OBJECT

public:
  SymbolMark(Symbol symbol, int size, const QColor& tint, QWidget* parent = nullptr);

  Symbol symbol() const { return symbol_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Symbol symbol_;
  QColor tint_;
};

} // namespace pelorin
