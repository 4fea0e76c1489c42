/*
 * Paints one line of text, shortened in the middle when the widget is narrower than the text. The
 * size hints and the painting share one cached width, which a change of text or font clears and
 * the next caller measures again.
 */
#include "pelorin/widgets/ElidedLabel.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pelorin {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent), color_(Palette::primary()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) {
    return;
  }
  text_ = text;
  wholeWidth_.reset();
  // Assistive tools get the whole text even while a shortened one is painted.
  setAccessibleName(text);
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

int wholeTextWidth(const QFont& font, const QString& text) {
  // Rounded up with a pixel to spare, so that a fractional advance does not cause shortening: 80.2
  // gives 82.
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

QString elidedMiddle(const QFont& font, const QString& text, qreal width) {
  return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width);
}

int ElidedLabel::wholeWidth() const {
  if (!wholeWidth_) {
    wholeWidth_ = wholeTextWidth(font(), text_);
  }
  return *wholeWidth_;
}

QString ElidedLabel::shownText() const {
  // A text as wide as its whole width or narrower fits as it is.
  if (wholeWidth() <= width()) {
    return text_;
  }
  return elidedMiddle(font(), text_, width());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {wholeWidth(), static_cast<int>(std::ceil(metrics.height()))};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetricsF metrics(font());
  const int least = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…MMM"))));
  const QSize whole = sizeHint();
  // A text narrower than the sample asks only for its own width, so the minimum never exceeds the
  // preferred size.
  return {std::min(least, whole.width()), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(isEnabled() ? color_ : Palette::disabledText());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void ElidedLabel::changeEvent(QEvent* event) {
  // The cached width was measured in the old font, and the layout must ask for the hints again.
  if (event->type() == QEvent::FontChange) {
    wholeWidth_.reset();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

} // namespace pelorin
