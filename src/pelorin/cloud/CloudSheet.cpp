/*
 * Ties a dialog's size and dismissal to one operation that it owns as a child. The constructor
 * prepares the column offered to subclasses; the height is then recomputed when the dialog is
 * shown and when the operation's message changes. Escape and the window's close button both ask
 * whether the operation is busy before QDialog acts. Once the dialog does hide, the operation is
 * cancelled.
 */
#include "pelorin/cloud/CloudSheet.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace pelorin {

CloudSheet::CloudSheet(int width, int padding, int spacing, QWidget* parent)
    : QDialog(parent), width_(width), operation_(new CloudOperation(this)),
      column_(new QVBoxLayout(this)) {
  setWindowModality(Qt::WindowModal);
  setFixedWidth(width);
  setAutoFillBackground(true);
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  setPalette(palette);
  column_->setContentsMargins(padding, padding, padding, padding);
  column_->setSpacing(spacing);
  // The width is the sheet's own; only the height follows the content.
  column_->setSizeConstraint(QLayout::SetNoConstraint);
  connect(operation_, &CloudOperation::messageChanged, this, &CloudSheet::fitHeight);
}

CloudSheet::~CloudSheet() = default;

void CloudSheet::fitHeight() {
  // Pending layout changes are applied first, so the height is measured on the present content, at
  // the sheet's own width where text wraps.
  column_->activate();
  const int height = column_->hasHeightForWidth() ? column_->totalHeightForWidth(width_)
                                                  : column_->totalSizeHint().height();
  setFixedSize(width_, height);
}

void CloudSheet::reject() {
  if (operation_->busy()) {
    return;
  }
  QDialog::reject();
}

void CloudSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitHeight();
}

void CloudSheet::hideEvent(QHideEvent* event) {
  operation_->cancel();
  QDialog::hideEvent(event);
}

void CloudSheet::closeEvent(QCloseEvent* event) {
  if (operation_->busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Return is consumed here and does not reach QDialog, which would click its default button.
void CloudSheet::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    defaultAction();
    return;
  case Qt::Key_Escape:
    reject();
    return;
  default:
    QDialog::keyPressEvent(event);
  }
}

} // namespace pelorin
