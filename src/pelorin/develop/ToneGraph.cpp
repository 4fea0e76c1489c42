/*
 * Draws a tone curve over a fixed grid from the heights given to setPoints. Painting works in
 * coordinates relative to graphRect, with the origin moved to its top left corner, and goes from
 * the back forwards: well, grid with diagonal, curve, dots. Without points it stops after the
 * grid.
 */
#include "pelorin/develop/ToneGraph.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace pelorin {

namespace {

QColor withOpacity(QColor colour, qreal opacity) {
  // Scales the alpha the colour already has instead of replacing it: 0.5 at an opacity of 0.35
  // becomes 0.175.
  colour.setAlphaF(float(colour.alphaF() * opacity));
  return colour;
}

} // namespace

ToneGraph::ToneGraph(QWidget* parent) : QWidget(parent) {
  setFixedHeight(graphHeight + 2 * padding);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Decoration only: the values are read from the rows below it.
  setAccessibleName(QString());
  setFocusPolicy(Qt::NoFocus);
}

void ToneGraph::setPoints(std::vector<double> points) {
  if (points == points_) {
    return;
  }
  points_ = std::move(points);
  update();
}

QRectF ToneGraph::graphRect() const {
  return QRectF(rect()).adjusted(padding, padding, -padding, -padding);
}

QSize ToneGraph::sizeHint() const {
  return {244, graphHeight + 2 * padding};
}

void ToneGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.16f));
  const QRectF graph = graphRect();
  // A widget no wider than its two paddings, 12 points, has no room for a graph and shows just the
  // well.
  if (graph.isEmpty()) {
    return;
  }
  painter.translate(graph.topLeft());
  const qreal w = graph.width();
  const qreal h = graph.height();

  QPainterPath grid;
  for (int k = 0; k <= 4; ++k) {
    grid.moveTo(w * k / 4, 0);
    grid.lineTo(w * k / 4, h);
    grid.moveTo(0, h * k / 4);
    grid.lineTo(w, h * k / 4);
  }
  grid.moveTo(0, h);
  grid.lineTo(w, 0);
  painter.strokePath(grid, QPen(withOpacity(Palette::secondary(), 0.35), 0.7));

  if (points_.empty()) {
    return;
  }
  QPainterPath curve;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    // Points stand a quarter of the width apart, so five of them span it exactly. Heights are
    // flipped because y grows downwards: 0.25 on a graph 100 high lands at y = 75.
    const QPointF point(w * double(i) * 0.25, h * (1 - points_[i]));
    if (i == 0) {
      curve.moveTo(point);
    } else {
      curve.lineTo(point);
    }
  }
  painter.strokePath(curve,
                     QPen(Palette::primary(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::primary());
  // Written as i + 1 < size so that a single point gives no dots and the unsigned size is never
  // reduced below zero.
  for (std::size_t i = 1; i + 1 < points_.size(); ++i) {
    painter.drawEllipse(QPointF(w * double(i) * 0.25, h * (1 - points_[i])), 3, 3);
  }
}

} // namespace pelorin
