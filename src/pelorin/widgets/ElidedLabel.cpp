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
  setAccessibleName(text);
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

int wholeTextWidth(const QFont& font, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

QString elidedMiddle(const QFont& font, const QString& text, qreal width) {
  return QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, width);
}

QString ElidedLabel::shownText() const {
  return elidedMiddle(font(), text_, width());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {wholeTextWidth(font(), text_), static_cast<int>(std::ceil(metrics.height()))};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetricsF metrics(font());
  const int least = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…MMM"))));
  return {std::min(least, sizeHint().width()), sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(isEnabled() ? color_ : Palette::disabledText());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void ElidedLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

} // namespace pelorin
