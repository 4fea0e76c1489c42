#pragma once

// A tone curve through five points, applied to each colour channel of the straight
// (un-premultiplied) working values as they are — no gamma conversion around it, so callers that
// want an encoded-domain curve wrap it in the sRGB tone curves.
//
// Between the points the curve is the Fritsch–Carlson monotone cubic Hermite spline (secant
// slopes averaged at inner points, zero at local extremes, limited so that the curve never
// overshoots monotone data); outside the first and last point it continues along the end
// tangents. Points are taken in order of x; a repeated x keeps the first point. A curve whose
// points all lie on y = x returns the input itself. The platform's default points are
// (0, 0), (0.25, 0.25), (0.5, 0.5), (0.75, 0.75), (1, 1).

#include "imaging/Image.hpp"

#include <array>

namespace imaging {

struct CurvePoint {
  double x = 0;
  double y = 0;
};

Image toneCurve(const Image& input, const std::array<CurvePoint, 5>& points);

// The curve's value at x; exposed for tests.
double toneCurveValue(const std::array<CurvePoint, 5>& points, double x);

} // namespace imaging
