#pragma once

// Plane geometry of the engine: extents in y-up image coordinates (origin bottom-left, as in the
// platform's image model), whole-pixel regions used while rendering, and affine transforms.
// A pixel (i, j) covers the unit square [i, i+1] × [j, j+1]; its sample lies at its centre.
// (The core library's `ostrel::Rect` is another thing: an origin and a size in y-down frame
// coordinates, for crop geometry and views.)

#include <cstdint>
#include <limits>

namespace imaging {

// The rectangle an image covers, or a region of it, with double-precision corners. An infinite
// extent (an image without bounds, such as a constant colour) uses the same huge values as the
// platform's infinite rectangle.
struct Extent {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static Extent infinite();
  bool isInfinite() const;
  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width * 0.5; }
  double midY() const { return y + height * 0.5; }
  Extent intersected(const Extent& other) const;
  Extent united(const Extent& other) const;
  bool operator==(const Extent&) const = default;
};

// A whole-pixel region [x0, x1) × [y0, y1) in y-up pixel coordinates. Infinite extents are
// bounded to ±2^30, far beyond any image the engine may allocate.
struct PixelRect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;

  static constexpr std::int32_t limit = 1 << 30;

  // The smallest pixel region covering the rectangle (rounded outwards).
  static PixelRect covering(const Extent& rect);
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
  std::int64_t area() const {
    return isEmpty() ? 0 : std::int64_t{width()} * std::int64_t{height()};
  }
  PixelRect intersected(const PixelRect& other) const;
  PixelRect outset(int dx, int dy) const;
  bool contains(const PixelRect& other) const;
  bool operator==(const PixelRect&) const = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty (the platform's affine transform layout).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotation(double radians);
  // This transform followed by `next`.
  AffineTransform concatenated(const AffineTransform& next) const;
  AffineTransform inverted() const;
  double determinant() const { return a * d - b * c; }
  bool isIdentity() const { return *this == AffineTransform{}; }
  void apply(double x, double y, double& outX, double& outY) const {
    outX = a * x + c * y + tx;
    outY = b * x + d * y + ty;
  }
  // The bounding box of the transformed rectangle.
  Extent apply(const Extent& rect) const;
  bool operator==(const AffineTransform&) const = default;
};

} // namespace imaging
