/*
 * Presents one failure at a time: show() derives the symbol, its colour, the text and the choice
 * of buttons from the failure it is given. The constructor builds the fixed layout, centred by
 * stretches at both ends, and passes button clicks on as signals, so what they do is up to whoever
 * connects. Of the failure itself only the offline flag is remembered.
 */
#include "pelorin/develop/PreviewFailureView.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/previews/PreviewRequest.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

constexpr int symbolSize = 28;

} // namespace

PreviewFailureView::PreviewFailureView(QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), message_(new QLabel(this)),
      retry_(new QPushButton(QStringLiteral("重试"), this)),
      relink_(new QPushButton(QStringLiteral("重新关联…"), this)) {
  symbol_->setAlignment(Qt::AlignCenter);
  symbol_->setFixedSize(symbolSize + 8, symbolSize + 8);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  // The message comes from outside (a decoder's or the file system's text): plain text only.
  message_->setTextFormat(Qt::PlainText);
  message_->setFixedWidth(360);
  QPalette colours = message_->palette();
  colours.setColor(QPalette::WindowText, Palette::primary());
  message_->setPalette(colours);
  // Tab alone reaches the buttons, so a click on one leaves the keyboard focus where it was.
  for (QPushButton* button : {retry_, relink_}) {
    button->setFocusPolicy(Qt::TabFocus);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  buttons->addWidget(retry_);
  buttons->addWidget(relink_);
  buttons->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(symbol_, 0, Qt::AlignHCenter);
  column->addWidget(message_, 0, Qt::AlignHCenter);
  column->addLayout(buttons);
  column->addStretch(1);

  connect(retry_, &QPushButton::clicked, this, &PreviewFailureView::retryClicked);
  connect(relink_, &QPushButton::clicked, this, &PreviewFailureView::relinkClicked);
}

// Fills in the contents but does not make the widget visible. The name hides QWidget::show(), so a
// caller holding this type needs setVisible(true) or the qualified call for that.
void PreviewFailureView::show(const PreviewFailure& failure, bool cropping) {
  offline_ = failure.offline();
  const QColor tint = offline_ ? Palette::orange() : Palette::red();
  const QImage picture =
      offline_ ? Icons::image(Symbol("externaldrive.badge.exclamationmark"),
                              QSize(symbolSize, symbolSize), tint, devicePixelRatioF())
               : Icons::image(Symbol("exclamationmark.triangle"), QSize(symbolSize, symbolSize),
                              tint, devicePixelRatioF());
  symbol_->setPixmap(QPixmap::fromImage(picture));
  // A label with only a pixmap gives a screen reader nothing to say, so the meaning of the symbol
  // goes into its name.
  symbol_->setAccessibleName(offline_ ? QStringLiteral("原片离线") : QStringLiteral("无法显影"));
  message_->setText(failure.message());
  relink_->setVisible(!cropping);
}

} // namespace pelorin
