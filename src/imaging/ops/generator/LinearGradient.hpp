#pragma once

// A linear gradient without bounds (infinite extent): colour0 at and before point0, colour1 at
// and beyond point1, and between them the premultiplied colours mixed linearly by
//   t = clamp(((p − point0) · (point1 − point0)) / |point1 − point0|², 0, 1)
// evaluated at each pixel centre p. Colours are in the working space (linear sRGB, straight
// alpha). When the points coincide the whole plane has colour1.

#include "imaging/Image.hpp"

namespace imaging {

struct Point {
  double x = 0;
  double y = 0;
};

Image linearGradient(const Point& point0, const Point& point1, const Color& color0,
                     const Color& color1);

} // namespace imaging
