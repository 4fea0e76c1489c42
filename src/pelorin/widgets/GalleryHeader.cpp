/*
 * Lays out a bar's items in one row of fixed height, in the order they are added, with stretches
 * taking the spare width.
 */
#include "pelorin/widgets/GalleryHeader.hpp"

#include <QHBoxLayout>

namespace pelorin {

GalleryHeader::GalleryHeader(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(sidePadding, 0, sidePadding, 0);
  row_->setSpacing(itemSpacing);
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GalleryHeader::addWidget(QWidget* item) {
  row_->addWidget(item, 0, Qt::AlignVCenter);
}

void GalleryHeader::addStretch() {
  row_->addStretch(1);
}

QSize GalleryHeader::sizeHint() const {
  // Only the width comes from the layout, so a tall item cannot raise the reported height.
  return {QWidget::sizeHint().width(), barHeight};
}

QSize GalleryHeader::minimumSizeHint() const {
  return {QWidget::minimumSizeHint().width(), barHeight};
}

} // namespace pelorin
