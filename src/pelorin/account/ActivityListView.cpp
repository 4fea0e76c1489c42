#include "pelorin/account/ActivityListView.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

namespace pelorin {

namespace {

constexpr int kRowInset = 12;

} // namespace

ActivityListView::ActivityListView(const QString& emptyText, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setStyleSheet(
      QStringLiteral(
          "QScrollArea { background: %1; border-radius: 8px; }"
          "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
          "QScrollBar::handle:vertical { background: %2; border-radius: 3px;"
          " min-height: 24px; }"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
          " background: transparent; }")
          .arg(Palette::field().name(), Palette::tertiary().name(QColor::HexArgb)));
  body_ = new QWidget(scroll_);
  body_->setAutoFillBackground(true);
  QPalette palette = body_->palette();
  palette.setColor(QPalette::Window, Palette::field());
  body_->setPalette(palette);
  stack_ = SheetControls::column(body_, 0);
  stack_->setContentsMargins(kRowInset, 4, kRowInset, 4);
  stack_->addStretch();
  scroll_->setWidget(body_);
  scroll_->viewport()->setAutoFillBackground(false);
  grid->addWidget(scroll_, 0, 0);
  empty_ = SheetControls::secondaryLabel(emptyText, this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  grid->addWidget(empty_, 0, 0, Qt::AlignCenter);
}

void ActivityListView::setRows(const std::vector<QWidget*>& rows) {
  // Everything but the closing stretch goes.
  while (stack_->count() > 1) {
    QLayoutItem* item = stack_->takeAt(0);
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  rows_ = rows;
  int at = 0;
  for (QWidget* row : rows) {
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
  return empty_->isVisibleTo(this);
}

} // namespace pelorin
