/*
 * Draws a gradient mask's tint, fading band and boundary line as a translucent layer, and turns
 * left-button drags into new boundary values. Painting reads only the mask held here, while a drag
 * writes only to the binding. A drag therefore moves the drawn line only once the owner passes the
 * changed mask back through setMask. The binding must be set before a drag can have any effect.
 */
#include "pelorin/develop/GradientOverlay.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

constexpr qreal tintOpacity = 0.42;

QColor red(qreal opacity) {
  QColor colour = Palette::red();
  colour.setAlphaF(float(opacity));
  return colour;
}

} // namespace

GradientOverlay::GradientOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::SizeVerCursor);
}

void GradientOverlay::setMask(const ostrel::LocalGradient& mask) {
  if (mask == mask_) {
    return;
  }
  mask_ = mask;
  // The cursor shows the one axis a drag follows, so it has to change with the mask's direction.
  setCursor(ostrel::vertical(mask_.direction) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
  update();
}

void GradientOverlay::setBoundary(Binding<double> boundary) {
  boundary_ = std::move(boundary);
}

double GradientOverlay::centre(const ostrel::LocalGradient& mask) {
  // Maps the boundary from -1 … 1 to 0 … 1, so 0.5 lands at 0.75 of the length. dragTo applies the
  // inverse, and the two must change together or the line would not land under the pointer.
  return mask.boundary * 0.5 + 0.5;
}

double GradientOverlay::halfWidth(const ostrel::LocalGradient& mask) {
  return mask.feather > 0.00001 ? mask.feather * 0.5 : 0.000005;
}

void GradientOverlay::paintEvent(QPaintEvent*) {
  const qreal w = width();
  const qreal h = height();
  if (w <= 0 || h <= 0) {
    return;
  }
  QPainter painter(this);
  const bool vertical = ostrel::vertical(mask_.direction);
  const bool reversed = ostrel::reversed(mask_.direction);
  const double c = centre(mask_);
  const double d = halfWidth(mask_);
  // Everything is laid out along the mask's axis: `length` points, from the top or the left.
  const qreal length = vertical ? h : w;
  // The band can reach past the picture: boundary 1 with feather 0.5 spans 0.75 to 1.25 of the
  // length. Clamping both ends cuts it at the edge, and a part wholly outside gets no size.
  const auto span = [&](qreal from, qreal to) {
    from = std::clamp(from, 0.0, length);
    to = std::clamp(to, 0.0, length);
    return vertical ? QRectF(0, from, w, to - from) : QRectF(from, 0, to - from, h);
  };

  // The tint: full on the masked side up to the band, fading across it, clear beyond. The
  // band is filled on its own so that a feather of 0 gives a clean edge on the boundary.
  const qreal bandStart = length * (c - d);
  const qreal bandEnd = length * (c + d);
  const QRectF solid = reversed ? span(bandEnd, length) : span(0, bandStart);
  painter.fillRect(solid, red(tintOpacity));
  const QRectF band = span(bandStart, bandEnd);
  if (band.width() > 0 && band.height() > 0) {
    // The gradient runs between the unclamped ends, so a band cut off by the edge keeps its slope
    // instead of being squeezed into the visible part.
    QLinearGradient fade = vertical ? QLinearGradient(0, bandStart, 0, bandEnd)
                                    : QLinearGradient(bandStart, 0, bandEnd, 0);
    fade.setColorAt(0, red(reversed ? 0 : tintOpacity));
    fade.setColorAt(1, red(reversed ? tintOpacity : 0));
    painter.fillRect(band, fade);
  }

  // The boundary: a white line one point thick, on whole device pixels so that it stays crisp,
  // over a soft dark shadow.
  const qreal ratio = devicePixelRatioF();
  // With a ratio of 2 and the boundary at 100.3 points, 99.8 × 2 rounds to 200 pixels, so the line
  // starts at 100 points.
  const qreal lineStart = std::round((length * c - 0.5) * ratio) / ratio;
  const QRectF line = span(lineStart, lineStart + 1);
  const QRectF shadow = span(lineStart - 1, lineStart + 2);
  const QRectF halo = span(lineStart - 0.5, lineStart + 1.5);
  painter.fillRect(shadow, QColor::fromRgbF(0, 0, 0, 0.12f));
  painter.fillRect(halo, QColor::fromRgbF(0, 0, 0, 0.22f));
  painter.fillRect(line, QColor::fromRgbF(1, 1, 1, 0.85f));
}

void GradientOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = event->position();
  dragging_ = false;
  event->accept();
}

void GradientOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPointF moved = event->position() - *pressed_;
  // The distance is tested only until the drag starts; after that even a move back to the pressed
  // point counts.
  if (!dragging_ && std::hypot(moved.x(), moved.y()) < dragDistance) {
    return;
  }
  dragging_ = true;
  dragTo(event->position());
}

void GradientOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_.reset();
    dragging_ = false;
  }
  QWidget::mouseReleaseEvent(event);
}

void GradientOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  // The canvas below toggles between fit and 100 %.
  event->ignore();
}

void GradientOverlay::dragTo(QPointF position) {
  const qreal w = width();
  const qreal h = height();
  if (w <= 0 || h <= 0 || !boundary_) {
    return;
  }
  const double t = ostrel::vertical(mask_.direction) ? position.y() / h : position.x() / w;
  const double value = rounded(Adjustment::boundary, 2 * t - 1);
  if (value == boundary_.get()) {
    return;
  }
  // The binding is written before the signal goes out, so a listener that reads it finds the new
  // value.
  boundary_.set(value);
  Q_EMIT boundaryDragged(value);
}

} // namespace pelorin
