/*
 * Wraps Fusion and changes two things: the hint for etched disabled text and the painting of the
 * check box indicator. Everything else goes to the base style.
 */
#include "pelorin/app/AppStyle.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace pelorin {

namespace {

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
  const bool enabled = option.state.testFlag(QStyle::State_Enabled);
  const bool on = option.state.testFlag(QStyle::State_On);
  const bool partial = option.state.testFlag(QStyle::State_NoChange);
  // The inset leaves room for the focus ring: a 16 by 16 rectangle gives a 13 by 13 box, and the
  // ring, 1.5 further out, runs along the original rectangle.
  const QRectF box = QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (!enabled) {
    painter.setOpacity(0.45);
  }
  if (on || partial) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawRoundedRect(box, 3, 3);
    QPen mark(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    // Partial is tested first and draws a dash over the middle half of the width, from 25% to 75%.
    if (partial) {
      painter.drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                       QPointF(box.right() - box.width() * 0.25, box.center().y()));
    } else {
      QPainterPath check;
      // The corners of the check mark are fractions of the box, so the mark scales with it: in a
      // box 13 wide it starts about 3.1 from the left edge.
      check.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
      check.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
      check.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.30);
      painter.drawPath(check);
    }
  } else {
    QColor edge = Palette::primary();
    // The edge is the primary colour made translucent, and stronger under the mouse.
    edge.setAlphaF(option.state.testFlag(QStyle::State_MouseOver) ? 0.7f : 0.5f);
    painter.setPen(QPen(edge, 1.2));
    painter.setBrush(Palette::control());
    painter.drawRoundedRect(box, 3, 3);
  }
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    QColor ring = Palette::accent();
    ring.setAlphaF(0.8f);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
  }
  // Undoes the opacity, pen and brush, so that the caller's painter comes back as it was.
  painter.restore();
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  if (hint == SH_EtchDisabledText) {
    return 0;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
  // Without an option or a painter the call is left to the base style.
  if (element == PE_IndicatorCheckBox && option != nullptr && painter != nullptr) {
    drawCheckBox(*option, *painter);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace pelorin
