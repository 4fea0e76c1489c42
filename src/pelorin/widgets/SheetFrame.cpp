/*
 * Sets up sheets whose height is fitted on request: stack leaves the layout no say in the sheet's
 * size, so fitHeight has to be called once the rows are in and again after they change.
 */
#include "pelorin/widgets/SheetFrame.hpp"

#include "pelorin/kit/Palette.hpp"

namespace pelorin::SheetFrame {

QVBoxLayout* stack(QDialog* sheet, int width, int padding, int spacing) {
  sheet->setFixedWidth(width);
  sheet->setAutoFillBackground(true);
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  sheet->setPalette(palette);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);
  // The width is the sheet's own; only the height follows the content.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  return column;
}

void fitHeight(QDialog* sheet, int width) {
  QLayout* column = sheet->layout();
  if (!column) {
    return;
  }
  // Brings the layout up to date first, so rows just added or removed are counted.
  column->activate();
  // Wrapped text needs more height at a smaller width, which the plain size hint does not take
  // into account.
  const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                 : column->totalSizeHint().height();
  sheet->setFixedSize(width, height);
}

} // namespace pelorin::SheetFrame
