#include "imaging/codecs/RawWhiteBalance.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {
namespace {

constexpr double tintScale = 3000.0;

struct UV {
  double u;
  double v;
};

// Krystek, "An algorithm to calculate correlated colour temperature", 1985.
UV locus(double t) {
  const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
                   (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
  const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
                   (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
  return {u, v};
}

// Unit normal of the locus at t, pointing towards increasing v (green).
UV normal(double t) {
  const double h = std::max(1e-3 * t, 0.5);
  const UV a = locus(t - h);
  const UV b = locus(t + h);
  const double du = b.u - a.u;
  const double dv = b.v - a.v;
  const double len = std::hypot(du, dv);
  UV n{dv / len, -du / len};
  if (n.v < 0)
    n = {-n.u, -n.v};
  return n;
}

double distance2(UV p, double t) {
  const UV q = locus(t);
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
  double xyz[3];
  for (int r = 0; r < 3; ++r)
    xyz[r] = inverse[r][0] * n[0] + inverse[r][1] * n[1] + inverse[r][2] * n[2];
  const double d = xyz[0] + 15 * xyz[1] + 3 * xyz[2];
  if (!(d > 0))
    return {};
  const UV p{4 * xyz[0] / d, 6 * xyz[1] / d};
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
  const UV q = locus(t);
  const UV nrm = normal(t);
  const double duv = (p.u - q.u) * nrm.u + (p.v - q.v) * nrm.v;
  return {t, duv * tintScale};
}

void multipliersFromNeutral(const Neutral& neutral, const double (&camXyz)[3][3],
                            double (&multipliers)[3]) {
  const double t = std::clamp(neutral.temperature, 1000.0, 100000.0);
  const UV q = locus(t);
  const UV nrm = normal(t);
  const double duv = neutral.tint / tintScale;
  const double u = q.u + duv * nrm.u;
  const double v = q.v + duv * nrm.v;
  const double den = 2 * u - 8 * v + 4;
  const double x = 3 * u / den;
  const double y = 2 * v / den;
  const double xyz[3] = {x / y, 1.0, (1 - x - y) / y};
  double n[3];
  for (int r = 0; r < 3; ++r)
    n[r] = camXyz[r][0] * xyz[0] + camXyz[r][1] * xyz[1] + camXyz[r][2] * xyz[2];
  for (int c = 0; c < 3; ++c)
    multipliers[c] = n[c] > 1e-9 ? n[1] / n[c] : 1.0;
}

} // namespace imaging
