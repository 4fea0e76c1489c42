/*
 * Makes separators as plain widgets filled with one translucent colour, fixed to a pixel in one
 * direction and left to the layout in the other.
 */
#include "pelorin/widgets/Divider.hpp"

#include <QWidget>

namespace pelorin::Divider {

namespace {

QWidget* line(QWidget* parent) {
  auto* made = new QWidget(parent);
  made->setObjectName(QStringLiteral("divider"));
  // A plain child widget paints no background of its own unless this is set.
  made->setAutoFillBackground(true);
  QPalette palette = made->palette();
  palette.setColor(QPalette::Window, colour());
  made->setPalette(palette);
  return made;
}

} // namespace

QColor colour() {
  return {255, 255, 255, 26};
}

QWidget* horizontal(QWidget* parent) {
  QWidget* made = line(parent);
  made->setFixedHeight(1);
  return made;
}

QWidget* vertical(QWidget* parent) {
  QWidget* made = line(parent);
  made->setFixedWidth(1);
  return made;
}

} // namespace pelorin::Divider
