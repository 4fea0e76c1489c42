/*
 * Paints a push button as a line of accent text, shortened in the middle on each paint to the
 * current width, while text() keeps the whole title for the size hints.
 */
#include "pelorin/tools/ElidedLinkButton.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace pelorin {

ElidedLinkButton::ElidedLinkButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
  setFlat(true);
  // In a dialog push buttons are auto-default, and Return could otherwise press a path.
  setAutoDefault(false);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Tool tips detect rich text by themselves; the conversion escapes the title so that a name such
  // as "<b>.jpg" appears literally.
  setToolTip(Qt::convertFromPlainText(title, Qt::WhiteSpaceNormal));
  setAccessibleName(title);
  setAttribute(Qt::WA_Hover);
}

QString ElidedLinkButton::shownText() const {
  return QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, width());
}

QSize ElidedLinkButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  // Rounded up with one pixel to spare, so that a button of this width shows its title whole.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 1,
          static_cast<int>(std::ceil(metrics.height())) + 2};
}

QSize ElidedLinkButton::minimumSizeHint() const {
  const QFontMetricsF metrics(font());
  const int least = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…MMM"))));
  // A title shorter than the sample text lowers the minimum, which therefore does not exceed the
  // size hint.
  return {std::min(least, sizeHint().width()), sizeHint().height()};
}

void ElidedLinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor ink = isEnabled() ? Palette::accent() : Palette::disabledText();
  if (isDown()) {
    ink = ink.darker(130);
  } else if (underMouse()) {
    ink = ink.lighter(120);
  }
  painter.setPen(ink);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
  if (hasFocus()) {
    QPen ring(Palette::accent());
    ring.setWidthF(1.5);
    painter.setPen(ring);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  }
}

} // namespace pelorin
