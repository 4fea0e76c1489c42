/*
 * Keeps a scrolling stack of rows and a text in the same grid cell; the owner replaces the rows
 * and switches the text separately, as neither call affects the other.
 */
#include "pelorin/account/ActivityListView.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

namespace pelorin {

namespace {

constexpr int rowInset = 12;

} // namespace

ActivityListView::ActivityListView(const QString& emptyText, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const SheetControls::RowScroll list = SheetControls::rowScroll(this, rowInset);
  scroll_ = list.scroll;
  body_ = list.body;
  stack_ = list.rows;
  grid->addWidget(scroll_, 0, 0);
  empty_ = SheetControls::secondaryLabel(emptyText, this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  grid->addWidget(empty_, 0, 0, Qt::AlignCenter);
}

void ActivityListView::setRows(const std::vector<QWidget*>& rows) {
  // Everything but the closing stretch goes.
  SheetControls::clearRows(stack_);
  rows_ = rows;
  int at = 0;
  for (QWidget* row : rows) {
    // Dividers take positions too: three rows land at 0, 2 and 4, with dividers at 1 and 3, all
    // ahead of the stretch.
    if (at > 0) {
      stack_->insertWidget(at++, SheetControls::divider(body_));
    }
    row->setParent(body_);
    stack_->insertWidget(at++, row);
    row->show();
  }
}

void ActivityListView::setEmptyShown(bool shown) {
  empty_->setVisible(shown);
  empty_->raise();
}

bool ActivityListView::emptyShown() const {
  // Gives the text's own setting even while the list itself is not on screen.
  return empty_->isVisibleTo(this);
}

} // namespace pelorin
