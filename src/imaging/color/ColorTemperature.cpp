// Krystek's locus, its numerical normal, and the (u, v) ↔ XYZ conversions.

#include "imaging/color/ColorTemperature.hpp"

#include "imaging/color/ColorMatrices.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

// Krystek, "An algorithm to calculate correlated colour temperature", 1985.
Uv planckianLocus(double t) {
  const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
                   (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
  const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
                   (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
  return {u, v};
}

// Central difference with a step that grows with the temperature, so that the difference stays
// well above rounding where the locus flattens out.
Uv planckianNormal(double t) {
  const double h = std::max(1e-3 * t, 0.5);
  const Uv a = planckianLocus(t - h);
  const Uv b = planckianLocus(t + h);
  const double du = b.u - a.u;
  const double dv = b.v - a.v;
  const double len = std::hypot(du, dv);
  Uv n{dv / len, -du / len};
  if (n.v < 0)
    n = {-n.u, -n.v};
  return n;
}

Uv chromaticityOf(double kelvin, double tint) {
  const Uv q = planckianLocus(kelvin);
  const Uv n = planckianNormal(kelvin);
  const double duv = tint / tintScale;
  return {q.u + duv * n.u, q.v + duv * n.v};
}

std::optional<Uv> chromaticityOfXyz(const std::array<double, 3>& xyz) {
  const double d = xyz[0] + 15 * xyz[1] + 3 * xyz[2];
  if (!(d > 0))
    return std::nullopt;
  return Uv{4 * xyz[0] / d, 6 * xyz[1] / d};
}

std::array<double, 3> xyzOfChromaticity(Uv uv) {
  const double den = 2 * uv.u - 8 * uv.v + 4;
  return xyzOfXy(3 * uv.u / den, 2 * uv.v / den);
}

} // namespace imaging
