#pragma once

// The icon-only buttons of the gallery headers: the symbol centred in a 24 × 24 square that is
// wholly clickable, no bezel, the title never drawn but serving as tooltip and accessible name.
// Takes the keyboard focus by Tab only, so a click leaves the focus where it was.

#include "pelorin/kit/Symbol.hpp"

#include <QAbstractButton>

namespace pelorin {

class GalleryIconButton : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int side = 24;
  // The symbol's size inside the square.
  static constexpr int symbolSide = 16;

  GalleryIconButton(Symbol symbol, const QString& title, QWidget* parent = nullptr);

  Symbol symbol() const { return symbol_; }
  QString title() const { return title_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& point) const override;

private:
  Symbol symbol_;
  QString title_;
};

} // namespace pelorin
