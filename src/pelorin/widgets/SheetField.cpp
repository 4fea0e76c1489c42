/*
 * Paints a line edit with its own rounded surface and edge, over which QLineEdit then draws text,
 * selection and cursor. The constructor prepares for this by removing the native frame and making
 * the Base colour transparent, so the base class does not cover what was drawn first. The surface
 * and edge helpers work out the same corner boxes and must stay in step, or fill and edge part at
 * the corners.
 */
#include "pelorin/widgets/SheetField.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace pelorin {

namespace {

// The surface inside a rounded edge `edge` wide around `bounds`: its outline runs along the
// edge's centre line.
QPainterPath surface(const QRectF& bounds, int edge, qreal corner) {
  const qreal half = edge / 2.0;
  // Side of the box around a corner's circle, whose radius is the corner less half the edge: for a
  // corner of 6 it is 11 with an edge of 1 and 10 with an edge of 2.
  const qreal arc = 2 * corner - edge;
  QPainterPath path;
  const qreal top = bounds.top() + half;
  path.moveTo(bounds.left() + corner, top);
  path.lineTo(bounds.right() - corner, top);
  const qreal right = bounds.right() - half;
  // Qt counts angles anticlockwise from three o'clock, so 90 with a span of -90 runs from the top
  // to the right, and the outline goes round clockwise.
  path.arcTo(right - 2 * corner + edge, top, arc, arc, 90, -90);
  path.lineTo(right, bounds.bottom() - corner);
  const qreal bottom = bounds.bottom() - half;
  path.arcTo(right - 2 * corner + edge, bottom - 2 * corner + edge, arc, arc, 0, -90);
  path.lineTo(bounds.left() + corner, bottom);
  const qreal left = bounds.left() + half;
  path.arcTo(left, bottom - 2 * corner + edge, arc, arc, 270, -90);
  path.lineTo(left, bounds.top() + corner);
  path.arcTo(left, top, arc, arc, 180, -90);
  path.closeSubpath();
  return path;
}

// The rounded edge `edge` wide just inside `bounds`, drawn bottom, right, left, top: each side's
// straight part as a rectangle, then its halves of the two corners as eighth arcs.
void paintEdge(QPainter& painter, const QRectF& bounds, int edge, qreal corner,
               const QColor& color) {
  const qreal half = edge / 2.0;
  const qreal arc = 2 * corner - edge;
  const qreal left = bounds.left();
  const qreal top = bounds.top();
  const qreal right = bounds.left() + bounds.width();
  const qreal bottom = bounds.top() + bounds.height();
  const QRectF topLeft(left + half, top + half, arc, arc);
  // Here right is the outer bound, not the centre line as in surface, hence half an edge instead
  // of a whole one. Both give the same box: at width 200 and edge 1 it starts at 188.5.
  const QRectF topRight(right - 2 * corner + half, top + half, arc, arc);
  const QRectF bottomLeft(left + half, bottom - 2 * corner + half, arc, arc);
  const QRectF bottomRight(right - 2 * corner + half, bottom - 2 * corner + half, arc, arc);
  QPen pen(color, edge, Qt::SolidLine, Qt::SquareCap);
  const auto side = [&](const QRectF& straight, const QRectF& first, int firstStart,
                        int firstSpan, const QRectF& second, int secondStart, int secondSpan) {
    // Without a pen the rectangle is exactly as thick as the edge; an outline would widen it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(straight);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree, so 45 becomes 720.
    painter.drawArc(first, firstStart * 16, firstSpan * 16);
    painter.drawArc(second, secondStart * 16, secondSpan * 16);
  };
  const qreal along = bounds.width() - 2 * corner;
  const qreal down = bounds.height() - 2 * corner;
  // Adjoining sides share a corner at its diagonal: at the bottom right this side covers 270 to
  // 315 degrees and the right side 315 to 360.
  side(QRectF(left + corner, bottom - edge, along, edge), bottomLeft, -90, -45, bottomRight, -90,
       45);
  side(QRectF(right - edge, top + corner, edge, down), topRight, 45, -45, bottomRight, 315, 45);
  side(QRectF(left, top + corner, edge, down), topLeft, 135, 45, bottomLeft, 180, 45);
  side(QRectF(left + corner, top, along, edge), topLeft, 135, -45, topRight, 45, 45);
}

} // namespace

SheetField::SheetField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  // This is the class's constant, which hides QWidget::height() inside SheetField.
  setFixedHeight(height);
  setTextMargins(inset, 1, inset, 1);
  QPalette palette = this->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor text = group == QPalette::Disabled ? Palette::disabledText() : Palette::primary();
    palette.setColor(group, QPalette::Text, text);
    // The placeholder is the text at half strength.
    QColor placeholder = text;
    placeholder.setAlpha(128);
    palette.setColor(group, QPalette::PlaceholderText, placeholder);
    palette.setColor(group, QPalette::Highlight, Palette::accent());
  }
  // The surface is drawn here; the frameless field's own fill stays invisible.
  palette.setColor(QPalette::All, QPalette::Base, Qt::transparent);
  setPalette(palette);
}

void SheetField::paintEvent(QPaintEvent* event) {
  {
    // The block ends this painter before QLineEdit opens its own, as a widget takes only one
    // active painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wider edge grows inwards, so gaining the focus moves neither the text nor the layout
    // around the field.
    const int edge = hasFocus() ? 2 : 1;
    const QRectF bounds(rect());
    painter.fillPath(surface(bounds, edge, radius), Palette::field());
    paintEdge(painter, bounds, edge, radius, hasFocus() ? Palette::accent() : Palette::quaternary());
  }
  QLineEdit::paintEvent(event);
}

} // namespace pelorin
