/*
 * Computes where the crop box and the photo under it lie in a view, and draws both. place turns a
 * recipe and a view size into a CropViewport, and the drawing code works from that viewport, so
 * box and picture agree when one viewport serves a whole paint. The picture is drawn either
 * directly through a painter transform or from a copy that prepareMoving has turned and scaled
 * beforehand and drawMoving merely positions. Both ways must compose the same transform, or the
 * picture would jump when a drag starts or ends.
 */
#include "pelorin/develop/crop/CropPainting.hpp"

#include <QPainter>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace pelorin::CropPainting {

using ostrel::CropGeometry;
using ostrel::Rect;

namespace {

constexpr double pi = 3.141592653589793;

QRectF toQt(const Rect& rect) {
  return QRectF(rect.minX(), rect.minY(), rect.width(), rect.height());
}

// The box centred in the bounds at the largest scale that fits the available space.
CropViewport fitted(QSizeF bounds, const CropGeometry& geometry, bool previewOnly) {
  const double inset = previewOnly ? 0 : margin;
  // The lower bound of 1 keeps the scale positive in a view smaller than its margins.
  const double width = std::max(bounds.width() - 2 * inset, 1.0);
  const double height = std::max(bounds.height() - 2 * inset, 1.0);
  const Rect& frame = geometry.frame;
  // The tighter direction decides. A 1000 × 700 canvas leaves 920 × 620 inside the margins; a 3000
  // × 2000 frame gets min(0.31, 0.3067), so the box is 920 × 613.3 with its left edge at 40.
  const double scale = std::min(height / frame.height(), width / frame.width());
  const double boxWidth = frame.width() * scale;
  const double boxHeight = frame.height() * scale;
  return CropViewport{geometry, scale,
                      Rect::make(bounds.width() / 2 - boxWidth / 2,
                                 bounds.height() / 2 - boxHeight / 2, boxWidth, boxHeight)};
}

// The box at the drag's starting scale, moved with the frame's centre so that the picture stays
// where it was when the drag began.
CropViewport anchored(const CropGeometry& geometry, const CropDrag& drag) {
  const CropViewport& start = drag.viewport;
  const double s0 = start.scale;
  const Rect& frame0 = start.geometry.frame;
  const Rect& frame = geometry.frame;
  const double dx = frame.midX() - frame0.midX();
  const double dy = frame.midY() - frame0.midY();
  const double sine = std::sin(geometry.radians);
  const double cosine = std::cos(geometry.radians);
  // The frame's shift is in image pixels, so it is scaled and turned by the straightening angle to
  // become a shift on screen. At angle 0 and scale 0.25, a frame widened by 400 at its right edge
  // moves its centre by 200: the box centre moves by 50 and the width grows by 100, which leaves
  // the left edge where it was.
  const double centerX = start.rect.midX() + s0 * (dx * cosine - dy * sine);
  const double centerY = start.rect.midY() + s0 * (dx * sine + dy * cosine);
  const double width = s0 * frame.width();
  const double height = s0 * frame.height();
  return CropViewport{geometry, s0,
                      Rect::make(centerX - width / 2, centerY - height / 2, width, height)};
}

QPen pen(double width, double alpha, bool light) {
  QColor colour = light ? QColor(Qt::white) : QColor(Qt::black);
  colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  QPen made(colour, width);
  // Flat caps end a line exactly at its last point, so guide lines do not stick out of the box;
  // mitred joins keep corners square.
  made.setCapStyle(Qt::FlatCap);
  made.setJoinStyle(Qt::MiterJoin);
  return made;
}

// Strokes a path dark and wide, then light and narrow, so it reads over any picture.
void strokeTwice(QPainter& painter, const QPainterPath& path, double darkWidth, double darkAlpha,
                 double lightWidth, double lightAlpha) {
  painter.strokePath(path, pen(darkWidth, darkAlpha, false));
  painter.strokePath(path, pen(lightWidth, lightAlpha, true));
}

void addLine(QPainterPath& path, QPointF from, QPointF to) {
  path.moveTo(from);
  path.lineTo(to);
}

// Adds two vertical and two horizontal lines, each pair at the fraction f from opposite sides.
// With f = 1/3 a box 300 wide gets lines at 100 and 200; with 0.381966 a box 600 wide gets them at
// about 229 and 371.
void addFraction(QPainterPath& path, const QRectF& box, double f) {
  const double w = box.width();
  const double h = box.height();
  for (const double x : {box.left() + w * f, box.left() + w * (1 - f)}) {
    addLine(path, {x, box.top()}, {x, box.bottom()});
  }
  for (const double y : {box.top() + h * f, box.top() + h * (1 - f)}) {
    addLine(path, {box.left(), y}, {box.right(), y});
  }
}

void addGrid(QPainterPath& path, const QRectF& box) {
  // A sixteenth of the shorter side, but at least 24 points: an 800 × 640 box gets a step of 40,
  // while a shorter side of 300 would give 18.75 and gets 24.
  const double step = std::max(std::min(box.width(), box.height()) * 0.0625, 24.0);
  const QPointF mid = box.center();
  addLine(path, {mid.x(), box.top()}, {mid.x(), box.bottom()});
  // Lines are laid outward from the middle in pairs, so the grid stays symmetric and has a centre
  // line. A line less than a point from the edge, or on it, is left out: 800 wide with a step of
  // 40 gives nine on each side, the tenth falling on the outline.
  for (int k = 1; mid.x() + k * step < box.right() - 1; ++k) {
    for (const double x : {mid.x() + k * step, mid.x() - k * step}) {
      addLine(path, {x, box.top()}, {x, box.bottom()});
    }
  }
  addLine(path, {box.left(), mid.y()}, {box.right(), mid.y()});
  for (int k = 1; mid.y() + k * step < box.bottom() - 1; ++k) {
    for (const double y : {mid.y() + k * step, mid.y() - k * step}) {
      addLine(path, {box.left(), y}, {box.right(), y});
    }
  }
}

// Draws a 45° line from each corner, as long as the shorter side allows. In a 600 × 400 box the
// line from the top left ends on the bottom edge at x = 400; in a square the four lines coincide
// in pairs as the two diagonals.
void addDiagonals(QPainterPath& path, const QRectF& box) {
  const double s = std::min(box.width(), box.height());
  const double l = box.left();
  const double r = box.right();
  const double t = box.top();
  const double b = box.bottom();
  addLine(path, {l, t}, {l + s, t + s});
  addLine(path, {l, b}, {l + s, b - s});
  addLine(path, {r, t}, {r - s, t + s});
  addLine(path, {r, b}, {r - s, b - s});
}

} // namespace

CropViewport place(QSizeF bounds, ostrel::Size inputSize, const ostrel::Recipe& shown,
                   bool previewOnly, const CropDrag* drag) {
  const CropGeometry geometry(inputSize, shown);
  // Each call decides again from the drag's fixed start, so a box that grew too large and was
  // fitted returns to the held scale once it is small enough again.
  if (drag != nullptr && drag->handle.kind == CropHandle::Kind::resize) {
    const CropViewport held = anchored(geometry, *drag);
    const QRectF inside = QRectF(QPointF(0, 0), bounds)
                              .adjusted(anchorInset, anchorInset, -anchorInset, -anchorInset);
    if (inside.contains(toQt(held.rect))) {
      return held;
    }
  }
  return fitted(bounds, geometry, previewOnly);
}

QRectF boxOf(const CropViewport& viewport) {
  return toQt(viewport.rect);
}

void drawPicture(QPainter& painter, const QImage& picture, ostrel::Size inputSize,
                 const CropViewport& viewport, int rotation, bool clipToBox, bool smooth) {
  const CropGeometry& geometry = viewport.geometry;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  if (clipToBox) {
    painter.setClipRect(boxOf(viewport));
  }
  // Painter calls apply to the picture in reverse order: it is quarter-turned about its centre,
  // shifted so that the frame's centre is at the origin, scaled, straightened, and last moved to
  // the box centre. linearPart and offsetOf split this same chain and have to change with it.
  painter.translate(viewport.rect.midX(), viewport.rect.midY());
  painter.rotate(geometry.radians * 180 / pi);
  painter.scale(viewport.scale, viewport.scale);
  painter.translate(geometry.size.width / 2 - geometry.frame.midX(),
                    geometry.size.height / 2 - geometry.frame.midY());
  // The mask brings any count of turns into 0 to 3, so -1 becomes 3, which is the same turn.
  painter.rotate(90.0 * (rotation & 3));
  // Centred on the origin so that the turns go round the picture's middle, and in the original's
  // pixels so that a reduced picture still fits the frame's units.
  const QRectF target(-inputSize.width / 2, -inputSize.height / 2, inputSize.width,
                      inputSize.height);
  painter.drawImage(target, picture);
  painter.restore();
}

namespace {

// The transform of the picture without its offset: turned, scaled, straightened.
QTransform linearPart(const CropViewport& viewport, int rotation) {
  QTransform linear;
  linear.rotate(viewport.geometry.radians * 180 / pi);
  linear.scale(viewport.scale, viewport.scale);
  linear.rotate(90.0 * (rotation & 3));
  return linear;
}

// Where the viewport puts the picture's centre: the box centre, moved by the frame's offset from
// the image centre, scaled and straightened.
QPointF offsetOf(const CropViewport& viewport) {
  const CropGeometry& geometry = viewport.geometry;
  // With an image 4000 wide, a frame centred at x = 1600 and a scale of 0.25, the picture's centre
  // lies 100 points right of the box centre at angle 0.
  const double dx = (geometry.size.width / 2 - geometry.frame.midX()) * viewport.scale;
  const double dy = (geometry.size.height / 2 - geometry.frame.midY()) * viewport.scale;
  const double sine = std::sin(geometry.radians);
  const double cosine = std::cos(geometry.radians);
  return {viewport.rect.midX() + dx * cosine - dy * sine,
          viewport.rect.midY() + dx * sine + dy * cosine};
}

} // namespace

MovingPicture::Key movingKey(const QImage& picture, const CropViewport& viewport, int rotation,
                             qreal devicePixelRatio) {
  // The frame's position is left out on purpose: a pan changes it at every step, and the prepared
  // copy must stay valid then.
  return {picture.cacheKey(), rotation & 3, viewport.geometry.radians, viewport.scale,
          devicePixelRatio};
}

std::optional<MovingPicture> prepareMoving(const QImage& picture, ostrel::Size inputSize,
                                           const CropViewport& viewport, int rotation,
                                           qreal devicePixelRatio, qint64 maxPixels) {
  const QRectF source(-inputSize.width / 2, -inputSize.height / 2, inputSize.width,
                      inputSize.height);
  const QTransform linear = linearPart(viewport, rotation);
  const QRectF bounds = linear.mapRect(source);
  // Rounded up with a pixel to spare. A 4000 × 3000 original at scale 0.25 and a device ratio of 2
  // needs 2001 × 1501 pixels, about 3 million. The product below is taken in 64 bits, since two
  // large ints could overflow.
  const QSize pixels(static_cast<int>(std::ceil(bounds.width() * devicePixelRatio)) + 1,
                     static_cast<int>(std::ceil(bounds.height() * devicePixelRatio)) + 1);
  if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > maxPixels) {
    return std::nullopt;
  }
  MovingPicture moving;
  moving.key = movingKey(picture, viewport, rotation, devicePixelRatio);
  moving.corner = bounds.topLeft();
  moving.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  moving.image.setDevicePixelRatio(devicePixelRatio);
  // A new QImage holds undefined pixels, and a straightened picture leaves the corners of its
  // bounds uncovered.
  moving.image.fill(Qt::transparent);
  QPainter painter(&moving.image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The linear part is combined in front of this shift, so the picture is turned first and the top
  // left of its bounds then lands at the image's origin.
  painter.translate(-bounds.topLeft());
  painter.setTransform(linear, true);
  painter.drawImage(source, picture);
  return moving;
}

void drawMoving(QPainter& painter, const MovingPicture& moving, const CropViewport& viewport) {
  const qreal ratio = moving.key.devicePixelRatio;
  // The stored corner is relative to the picture's centre. At a ratio of 2, a corner at 10.3 is
  // 20.6 device pixels, rounds to 21 and is drawn at 10.5.
  const QPointF corner = offsetOf(viewport) + moving.corner;
  // On whole device pixels, so the copy needs no filtering.
  const QPointF snapped(std::round(corner.x() * ratio) / ratio,
                        std::round(corner.y() * ratio) / ratio);
  painter.drawImage(snapped, moving.image);
}

void drawShade(QPainter& painter, const QRectF& bounds, const QRectF& box, double opacity) {
  if (opacity <= 0) {
    return;
  }
  QColor shade(Qt::black);
  shade.setAlphaF(static_cast<float>(std::min(opacity, 1.0)));
  // Four bands around the box: the same area as bounds less the box, without a path fill.
  const QRectF inner = box.intersected(bounds);
  // A box wholly outside the bounds, or without area, leaves everything shaded.
  if (inner.isEmpty()) {
    painter.fillRect(bounds, shade);
    return;
  }
  painter.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), inner.top() - bounds.top()),
                   shade);
  painter.fillRect(
      QRectF(bounds.left(), inner.bottom(), bounds.width(), bounds.bottom() - inner.bottom()),
      shade);
  // The side bands span the height of the box alone; running them into the top and bottom bands
  // would darken the corners twice.
  painter.fillRect(QRectF(bounds.left(), inner.top(), inner.left() - bounds.left(), inner.height()),
                   shade);
  painter.fillRect(
      QRectF(inner.right(), inner.top(), bounds.right() - inner.right(), inner.height()), shade);
}

QPainterPath guidePath(CropGuide guide, const QRectF& box) {
  QPainterPath path;
  switch (guide) {
  case CropGuide::thirds:
    addFraction(path, box, 1.0 / 3);
    break;
  case CropGuide::golden:
    addFraction(path, box, 0.381966);
    break;
  case CropGuide::grid:
    addGrid(path, box);
    break;
  case CropGuide::diagonal:
    addDiagonals(path, box);
    break;
  case CropGuide::none:
    break;
  }
  return path;
}

void drawGuides(QPainter& painter, CropGuide guide, const QRectF& box) {
  const QPainterPath path = guidePath(guide, box);
  if (path.isEmpty()) {
    return;
  }
  const bool grid = guide == CropGuide::grid;
  const double width = grid ? 0.6 : 0.85;
  const double alpha = grid ? 0.58 : 0.84;
  // The dark stroke is a point wider, so half a point shows on each side of the light one.
  strokeTwice(painter, path, width + 1, alpha * 0.65, width, alpha);
}

void drawHandles(QPainter& painter, const QRectF& box) {
  QPainterPath outline;
  outline.addRect(box);
  strokeTwice(painter, outline, 2, 0.65 * 0.95, 1, 0.95);

  // A sixth of the shorter side, at most 16 points: 60 gives 10, and from 96 up it is 16. Two
  // brackets and a tick then take at most half of an edge, so the marks stay apart on a small box.
  const double arm = std::min(std::min(box.width(), box.height()) / 6, 16.0);
  const double l = box.left();
  const double r = box.right();
  const double t = box.top();
  const double b = box.bottom();
  const QPointF mid = box.center();
  QPainterPath marks;
  // The signs of the arms point into the box. Each bracket is one connected stroke, so its corner
  // gets a mitred join.
  const auto bracket = [&](QPointF corner, double alongX, double alongY) {
    marks.moveTo(corner.x() + alongX, corner.y());
    marks.lineTo(corner);
    marks.lineTo(corner.x(), corner.y() + alongY);
  };
  bracket({l, t}, arm, arm);
  bracket({r, t}, -arm, arm);
  bracket({l, b}, arm, -arm);
  bracket({r, b}, -arm, -arm);
  addLine(marks, {l, mid.y() - arm / 2}, {l, mid.y() + arm / 2});
  addLine(marks, {r, mid.y() - arm / 2}, {r, mid.y() + arm / 2});
  addLine(marks, {mid.x() - arm / 2, t}, {mid.x() + arm / 2, t});
  addLine(marks, {mid.x() - arm / 2, b}, {mid.x() + arm / 2, b});
  strokeTwice(painter, marks, 4.5, 0.65, 3.5, 1);
}

void drawLevelLine(QPainter& painter, QPointF from, QPointF to) {
  QPainterPath line;
  addLine(line, from, to);
  line.addEllipse(from, 3, 3);
  line.addEllipse(to, 3, 3);
  painter.save();
  // The level line is usually slanted and needs smoothing; the saved state keeps this setting from
  // later drawing.
  painter.setRenderHint(QPainter::Antialiasing, true);
  strokeTwice(painter, line, 2.5, 0.65, 1.5, 1);
  painter.restore();
}

// An effect that the background picture leaves out has to be tested here, or the canvas would not
// show it during the crop.
bool needsLivePreview(const ostrel::Recipe& shown) {
  const ostrel::Effects effects = shown.adjustments();
  return effects.vignette != 0 || effects.mask().exposure != 0;
}

} // namespace pelorin::CropPainting
