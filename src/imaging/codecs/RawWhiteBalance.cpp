#include "imaging/codecs/RawWhiteBalance.hpp"

#include "imaging/ColorTemperature.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace imaging {
namespace {

double distance2(Uv p, double t) {
  const Uv q = planckianLocus(t);
  return (p.u - q.u) * (p.u - q.u) + (p.v - q.v) * (p.v - q.v);
}

bool invert(const double (&m)[3][3], double (&out)[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::abs(det) < 1e-12)
    return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  return true;
}

} // namespace

Neutral neutralFromMultipliers(const double (&multipliers)[3], const double (&camXyz)[3][3]) {
  double inverse[3][3];
  if (!invert(camXyz, inverse))
    return {};
  double n[3];
  for (int c = 0; c < 3; ++c)
    n[c] = multipliers[c] > 0 ? 1.0 / multipliers[c] : 0.0;
  std::array<double, 3> xyz;
  for (int r = 0; r < 3; ++r)
    xyz[r] = inverse[r][0] * n[0] + inverse[r][1] * n[1] + inverse[r][2] * n[2];
  const std::optional<Uv> chromaticity = chromaticityOfXyz(xyz);
  if (!chromaticity)
    return {};
  const Uv p = *chromaticity;
  // Coarse search over mireds (10–1000), then golden-section refinement.
  double best = 1e6 / 6500.0;
  double bestDistance = distance2(p, 6500.0);
  for (double mired = 10.0; mired <= 1000.0; mired += 1.0) {
    const double dist = distance2(p, 1e6 / mired);
    if (dist < bestDistance) {
      bestDistance = dist;
      best = mired;
    }
  }
  double lo = std::max(10.0, best - 1.0);
  double hi = std::min(1000.0, best + 1.0);
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 60; ++i) {
    const double a = hi - g * (hi - lo);
    const double b = lo + g * (hi - lo);
    if (distance2(p, 1e6 / a) < distance2(p, 1e6 / b))
      hi = b;
    else
      lo = a;
  }
  const double t = 1e6 / ((lo + hi) / 2);
  const Uv q = planckianLocus(t);
  const Uv nrm = planckianNormal(t);
  const double duv = (p.u - q.u) * nrm.u + (p.v - q.v) * nrm.v;
  return {t, duv * tintScale};
}

void multipliersFromNeutral(const Neutral& neutral, const double (&camXyz)[3][3],
                            double (&multipliers)[3]) {
  const double t = std::clamp(neutral.temperature, 1000.0, 100000.0);
  const std::array<double, 3> xyz = xyzOfChromaticity(chromaticityOf(t, neutral.tint));
  double n[3];
  for (int r = 0; r < 3; ++r)
    n[r] = camXyz[r][0] * xyz[0] + camXyz[r][1] * xyz[1] + camXyz[r][2] * xyz[2];
  for (int c = 0; c < 3; ++c)
    multipliers[c] = n[c] > 1e-9 ? n[1] / n[c] : 1.0;
}

} // namespace imaging
