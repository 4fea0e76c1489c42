/*
 * Builds the four possible footers of a paged list once, then only measures, shows and places
 * them. A caller picks a Part, asks height() how much room it takes and passes the same width to
 * place(), which hides the other three. The widgets are children of the viewport and the footer
 * keeps plain pointers to them, so it must not be used once the viewport is gone.
 */
#include "pelorin/widgets/PagingFooter.hpp"

#include "pelorin/widgets/SheetControls.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

PagingFooter::PagingFooter(QWidget* viewport, Symbol emptySymbol, const QString& emptyTitle,
                           const std::function<void()>& next) {
  progress_ = new QWidget(viewport);
  auto* spinning = row(progress_);
  spinning->addStretch();
  spinning->addWidget(new Spinner(progress_));
  spinning->addStretch();

  failureBox_ = new QWidget(viewport);
  auto* failureColumn = column(failureBox_, padding);
  failureColumn->setContentsMargins(padding, padding, padding, padding);
  failureText_ = secondaryLabel(QString(), failureBox_);
  failureText_->setTextFormat(Qt::PlainText);
  failureText_->setAlignment(Qt::AlignCenter);
  failureText_->setWordWrap(true);
  retry_ = tabOnly(pushButton(QStringLiteral("重试"), failureBox_));
  failureColumn->addWidget(failureText_);
  failureColumn->addWidget(retry_, 0, Qt::AlignHCenter);
  QObject::connect(retry_, &QPushButton::clicked, viewport, next);

  loadMore_ = tabOnly(pushButton(QStringLiteral("加载更多"), viewport));
  loadMore_->adjustSize();
  QObject::connect(loadMore_, &QPushButton::clicked, viewport, next);

  empty_ = SheetControls::emptyState(emptySymbol, emptyTitle, viewport);
  // The cast gives all four elements one type, without which the loop's list could not be deduced.
  for (QWidget* widget : {progress_, failureBox_, static_cast<QWidget*>(loadMore_), empty_}) {
    widget->hide();
  }
}

QWidget* PagingFooter::widget(Part part) const {
  switch (part) {
  case Part::progress:
    return progress_;
  case Part::failure:
    return failureBox_;
  case Part::loadMore:
    return loadMore_;
  case Part::empty:
    return empty_;
  case Part::none:
    break;
  }
  return nullptr;
}

// Another text may wrap onto more or fewer lines, so height() and place() have to be called again
// afterwards.
void PagingFooter::setFailure(const QString& text) {
  failureText_->setText(text);
}

int PagingFooter::height(Part part, int width, int emptyHeight) const {
  switch (part) {
  case Part::progress:
    return progressHeight;
  case Part::failure:
    // Wrapped text makes the height depend on the width, which the plain size hint does not take
    // into account.
    return failureBox_->hasHeightForWidth() ? failureBox_->heightForWidth(width)
                                            : failureBox_->sizeHint().height();
  case Part::loadMore:
    return loadMore_->sizeHint().height() + 2 * padding;
  case Part::empty:
    return emptyHeight;
  case Part::none:
    break;
  }
  return 0;
}

void PagingFooter::place(Part part, int left, int top, int width, int emptyTop, int emptyHeight) {
  QWidget* shown = widget(part);
  for (QWidget* each : {progress_, failureBox_, static_cast<QWidget*>(loadMore_), empty_}) {
    // Part::none gives a null pointer, which matches no widget, so all four are hidden.
    each->setVisible(each == shown);
  }
  if (shown == loadMore_) {
    const QSize size = loadMore_->sizeHint();
    // In a band of 400 a button 80 wide starts 160 from the band's left edge. The padding above it
    // is half of what height() adds; the other half stays free below.
    loadMore_->setGeometry(left + (width - size.width()) / 2, top + padding, size.width(),
                           size.height());
  } else if (shown == empty_) {
    empty_->setGeometry(left, top + emptyTop, width, emptyHeight);
  } else if (shown) {
    shown->setGeometry(left, top, width, height(part, width, emptyHeight));
  }
}

} // namespace pelorin
