// Rectangle, pixel-region and affine-transform arithmetic.

#include "imaging/Geometry.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

constexpr double infiniteSize = std::numeric_limits<double>::max();
// Half the maximum below zero, so that origin plus size is still finite.
constexpr double infiniteOrigin = -infiniteSize / 2;

// Clamps before the cast, since converting a double outside the range of int32 is undefined
// behaviour.
std::int32_t clampCoordinate(double v) {
  const double bound = PixelRect::limit;
  return static_cast<std::int32_t>(std::clamp(v, -bound, bound));
}

} // namespace

Extent Extent::infinite() {
  return {infiniteOrigin, infiniteOrigin, infiniteSize, infiniteSize};
}

bool Extent::isInfinite() const {
  return width >= infiniteSize * 0.5 || height >= infiniteSize * 0.5;
}

Extent Extent::intersected(const Extent& other) const {
  const double nx = std::max(x, other.x);
  const double ny = std::max(y, other.y);
  const double nx1 = std::min(maxX(), other.maxX());
  const double ny1 = std::min(maxY(), other.maxY());
  // Extents that only touch give the empty extent. The negated form also sends a NaN bound here,
  // which a plain <= would let through.
  if (!(nx1 > nx) || !(ny1 > ny)) {
    return {};
  }
  if (isInfinite() && other.isInfinite()) {
    return infinite();
  }
  return {nx, ny, nx1 - nx, ny1 - ny};
}

Extent Extent::united(const Extent& other) const {
  // An empty extent must not take part: its origin at 0,0 would stretch a union with 10,10,5,5
  // down to the origin.
  if (isEmpty()) {
    return other;
  }
  if (other.isEmpty()) {
    return *this;
  }
  if (isInfinite() || other.isInfinite()) {
    return infinite();
  }
  const double nx = std::min(x, other.x);
  const double ny = std::min(y, other.y);
  return {nx, ny, std::max(maxX(), other.maxX()) - nx, std::max(maxY(), other.maxY()) - ny};
}

PixelRect PixelRect::covering(const Extent& rect) {
  if (rect.isEmpty()) {
    return {};
  }
  if (rect.isInfinite()) {
    return {-limit, -limit, limit, limit};
  }
  // Rounds outwards: x = 1.2 with width 2 covers pixels 1 up to, but not including, 4.
  return {clampCoordinate(std::floor(rect.x)), clampCoordinate(std::floor(rect.y)),
          clampCoordinate(std::ceil(rect.maxX())), clampCoordinate(std::ceil(rect.maxY()))};
}

PixelRect PixelRect::intersected(const PixelRect& other) const {
  PixelRect r{std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
              std::min(y1, other.y1)};
  // Disjoint rectangles leave crossed corners here; they are replaced by the default rectangle.
  if (r.isEmpty()) {
    return {};
  }
  return r;
}

PixelRect PixelRect::outset(int dx, int dy) const {
  auto grow = [](std::int32_t v, int by) {
    // The sum is made in 64 bits, so it cannot overflow before it is clamped. Negative amounts
    // shrink the rectangle.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by, -limit, limit));
  };
  return {grow(x0, -dx), grow(y0, -dy), grow(x1, dx), grow(y1, dy)};
}

bool PixelRect::contains(const PixelRect& other) const {
  return other.isEmpty() || (x0 <= other.x0 && y0 <= other.y0 && x1 >= other.x1 && y1 >= other.y1);
}

AffineTransform AffineTransform::rotation(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// Applies this transform first, then `n`: a shift by 10 followed by a scale of 2 gives tx = 20,
// while the other order gives 10.
AffineTransform AffineTransform::concatenated(const AffineTransform& n) const {
  return {a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
          c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

AffineTransform AffineTransform::inverted() const {
  const double det = determinant();
  // A singular transform has no inverse and comes back unchanged, without an error.
  if (det == 0) {
    return *this;
  }
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The offset is the old one taken through the inverted matrix and negated: scale 2 with tx = 10
  // inverts to scale 0.5 with tx = -5.
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// Gives the upright box around the four transformed corners, which under rotation is larger than
// the shape itself. Empty and infinite extents pass through untouched.
Extent AffineTransform::apply(const Extent& rect) const {
  if (rect.isInfinite() || rect.isEmpty()) {
    return rect;
  }
  double xs[4], ys[4];
  apply(rect.x, rect.y, xs[0], ys[0]);
  apply(rect.maxX(), rect.y, xs[1], ys[1]);
  apply(rect.x, rect.maxY(), xs[2], ys[2]);
  apply(rect.maxX(), rect.maxY(), xs[3], ys[3]);
  const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
  const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
  return {*minX, *minY, *maxX - *minX, *maxY - *minY};
}

} // namespace imaging
