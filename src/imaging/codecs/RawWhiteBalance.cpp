/*
 * Converts in both directions between channel multipliers and a temperature and tint, using the
 * same locus, normal and tint scale so that one undoes the other within the searched range. The
 * forward way has to search for the nearest locus point; the way back is direct.
 */
#include "imaging/codecs/RawWhiteBalance.hpp"

#include "imaging/color/ColorMatrices.hpp"
#include "imaging/color/ColorTemperature.hpp"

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

} // namespace

Neutral neutralFromMultipliers(const double (&multipliers)[3], const double (&camXyz)[3][3]) {
  const Matrix3 cam{camXyz[0][0], camXyz[0][1], camXyz[0][2], camXyz[1][0], camXyz[1][1],
                    camXyz[1][2], camXyz[2][0], camXyz[2][1], camXyz[2][2]};
  // A matrix that cannot be inverted yields the default Neutral, 6500 K with no tint.
  if (std::abs(determinant(cam)) < 1e-12)
    return {};
  const Matrix3 camToXyz = inverse(cam);
  double n[3];
  // A multiplier of zero or less counts as no response in that channel, which avoids dividing by
  // zero.
  for (int c = 0; c < 3; ++c)
    n[c] = multipliers[c] > 0 ? 1.0 / multipliers[c] : 0.0;
  std::array<double, 3> xyz;
  for (int r = 0; r < 3; ++r)
    xyz[r] = camToXyz[r * 3] * n[0] + camToXyz[r * 3 + 1] * n[1] + camToXyz[r * 3 + 2] * n[2];
  const std::optional<Uv> chromaticity = chromaticityOfXyz(xyz);
  if (!chromaticity)
    return {};
  const Uv p = *chromaticity;
  // Coarse search over mireds (10–1000), then golden-section refinement.
  double best = 1e6 / 6500.0;
  // The search starts from 6500 K, about 153.8 mired, and a grid point replaces it only when
  // strictly nearer.
  double bestDistance = distance2(p, 6500.0);
  for (double mired = 10.0; mired <= 1000.0; mired += 1.0) {
    const double dist = distance2(p, 1e6 / mired);
    if (dist < bestDistance) {
      bestDistance = dist;
      best = mired;
    }
  }
  // One grid step to each side brackets the minimum: a best of 200 mired gives 199 to 201, about
  // 5025 to 4975 K.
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
  // The same range as the search above, 1000 to 10 mired; the tint is not limited.
  const double t = std::clamp(neutral.temperature, 1000.0, 100000.0);
  const std::array<double, 3> xyz = xyzOfChromaticity(chromaticityOf(t, neutral.tint));
  double n[3];
  for (int r = 0; r < 3; ++r)
    n[r] = camXyz[r][0] * xyz[0] + camXyz[r][1] * xyz[1] + camXyz[r][2] * xyz[2];
  // Dividing green by each channel makes green 1: responses 0.5, 1, 0.8 give 2, 1, 1.25. A channel
  // with almost no or negative response gets 1 instead of a huge or negative multiplier.
  for (int c = 0; c < 3; ++c)
    multipliers[c] = n[c] > 1e-9 ? n[1] / n[c] : 1.0;
}

} // namespace imaging
