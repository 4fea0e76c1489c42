/*
 * Builds a long list chunk by chunk: setRows drops the old rows and makes the first chunk, and
 * later chunks come from scrolling or from makeThrough. All these paths meet in makeMore, which
 * advances made_ and rows_ together.
 */
#include "pelorin/tools/RowList.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pelorin {

namespace {

constexpr int rowInset = 10;
// Rows are made ahead while less than this many pixels are left below the view.
constexpr int aheadPixels = 600;

} // namespace

RowList::RowList(QWidget* parent) : QWidget(parent) {
  auto* outer = SheetControls::column(this, 0);
  const SheetControls::RowScroll list = SheetControls::rowScroll(this, rowInset);
  scroll_ = list.scroll;
  body_ = list.body;
  stack_ = list.rows;
  outer->addWidget(scroll_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowList::followScroll);
  // The range changes when new rows are laid out, so a chunk too short to fill the view leads to
  // the next one without a scroll.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &RowList::followScroll);
}

void RowList::setRows(std::size_t count, MakeRow make) {
  // Everything but the closing stretch goes: rows and the dividers between them.
  SheetControls::clearRows(stack_);
  rows_.clear();
  make_ = std::move(make);
  count_ = count;
  made_ = 0;
  makeMore();
}

void RowList::makeThrough(std::size_t index) {
  while (made_ < count_ && made_ <= index) {
    makeMore();
  }
}

QWidget* RowList::row(std::size_t index) const {
  return index < rows_.size() ? rows_[index] : nullptr;
}

void RowList::makeMore() {
  // With 250 rows the calls stop at 120, 240 and 250; a further call does nothing.
  const std::size_t end = std::min(count_, made_ + chunk);
  for (; made_ < end; ++made_) {
    if (made_ > 0) {
      // Inserting at count() - 1 keeps the closing stretch last.
      stack_->insertWidget(stack_->count() - 1, SheetControls::divider(body_));
    }
    QWidget* made = make_(made_, body_);
    rows_.push_back(made);
    stack_->insertWidget(stack_->count() - 1, made);
  }
}

void RowList::followScroll() {
  const QScrollBar* bar = scroll_->verticalScrollBar();
  if (made_ < count_ && bar->maximum() - bar->value() < aheadPixels) {
    makeMore();
  }
}

} // namespace pelorin
