#include "pelorin/develop/AdjustmentTitle.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QPainter>

namespace pelorin {

AdjustmentTitle::AdjustmentTitle(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(40, 24);
}

void AdjustmentTitle::setAtZero(bool atZero) {
  if (atZero == atZero_) {
    return;
  }
  atZero_ = atZero;
  update();
}

QSize AdjustmentTitle::sizeHint() const {
  return {40, 24};
}

void AdjustmentTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor style = !isEnabled() ? Palette::disabledText()
                       : atZero_    ? Palette::secondary()
                                    : Palette::primary();
  painter.setPen(style);
  if (isDown()) {
    painter.setOpacity(0.6); // pressed, as a plain button dims while held
  }
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
  painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, shown);
  if (hasFocus()) {
    // The title starts at the row's leading edge, so the focus shows as an accent underline of
    // the text rather than a ring that would have no room on the left.
    const QRect text = painter.boundingRect(rect(), Qt::AlignLeading | Qt::AlignVCenter, shown);
    painter.setOpacity(1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawRoundedRect(QRectF(text.left(), text.bottom() + 2, text.width(), 2), 1, 1);
  }
}

} // namespace pelorin
