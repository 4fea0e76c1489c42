// Fritsch–Carlson spline set-up and per-channel evaluation.

#include "imaging/ops/color/ToneCurve.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace imaging {

namespace {

struct Spline {
  std::vector<double> x, y, m; // knots and tangents

  explicit Spline(std::array<CurvePoint, 5> points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    for (const auto& p : points) {
      if (x.empty() || p.x > x.back()) {
        x.push_back(p.x);
        y.push_back(p.y);
      }
    }
    const std::size_t n = x.size();
    m.assign(n, 0.0);
    if (n < 2) {
      return;
    }
    std::vector<double> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
      d[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
    }
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
      m[k] = d[k - 1] * d[k] > 0 ? (d[k - 1] + d[k]) / 2 : 0.0;
    }
    for (std::size_t k = 0; k + 1 < n; ++k) {
      if (d[k] == 0) {
        m[k] = m[k + 1] = 0;
        continue;
      }
      const double a = m[k] / d[k], b = m[k + 1] / d[k];
      const double s = a * a + b * b;
      if (s > 9) {
        const double tau = 3 / std::sqrt(s);
        m[k] = tau * a * d[k];
        m[k + 1] = tau * b * d[k];
      }
    }
  }

  double operator()(double v) const {
    const std::size_t n = x.size();
    if (n == 1) {
      return y[0];
    }
    if (v <= x[0]) {
      return y[0] + m[0] * (v - x[0]);
    }
    if (v >= x[n - 1]) {
      return y[n - 1] + m[n - 1] * (v - x[n - 1]);
    }
    std::size_t k = 0;
    while (k + 2 < n && v >= x[k + 1]) {
      ++k;
    }
    const double h = x[k + 1] - x[k];
    const double t = (v - x[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * m[k] +
           (-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * m[k + 1];
  }
};

// The spline in single precision as up to six pieces: linear extension below the first point,
// one cubic per interval, linear extension above the last point. Piece k is
// y = a + t·(b + t·(c + t·d)) with t = (v − x)·w; a value picks its piece by counting the knots
// at or below it, so the pixel loop has no branches and vectorises (with gathers).
struct Pieces {
  static constexpr int maxKnots = 5;
  float knot[maxKnots];
  float x[maxKnots + 1], w[maxKnots + 1], a[maxKnots + 1], b[maxKnots + 1], c[maxKnots + 1],
      d[maxKnots + 1];

  explicit Pieces(const Spline& s) {
    const int n = static_cast<int>(s.x.size());
    for (int k = 0; k < maxKnots; ++k) {
      knot[k] = k < n ? static_cast<float>(s.x[k]) : std::numeric_limits<float>::infinity();
    }
    for (int k = 0; k <= maxKnots; ++k) {
      x[k] = w[k] = a[k] = b[k] = c[k] = d[k] = 0;
    }
    set(0, s.x[0], 1, s.y[0], n > 1 ? s.m[0] : 0, 0, 0);
    for (int k = 0; k + 1 < n; ++k) {
      const double h = s.x[k + 1] - s.x[k];
      const double delta = s.y[k + 1] - s.y[k];
      const double m0 = h * s.m[k], m1 = h * s.m[k + 1];
      set(k + 1, s.x[k], 1 / h, s.y[k], m0, 3 * delta - 2 * m0 - m1, -2 * delta + m0 + m1);
    }
    set(n, s.x[n - 1], 1, s.y[n - 1], n > 1 ? s.m[n - 1] : 0, 0, 0);
  }

  void set(int k, double x0, double w0, double a0, double b0, double c0, double d0) {
    x[k] = static_cast<float>(x0);
    w[k] = static_cast<float>(w0);
    a[k] = static_cast<float>(a0);
    b[k] = static_cast<float>(b0);
    c[k] = static_cast<float>(c0);
    d[k] = static_cast<float>(d0);
  }
};

// A value's piece is the number of knots at or below it (a NaN is below every knot: piece 0),
// counted for eight values at once; each coefficient is then picked from an eight-lane vector
// of the pieces' coefficients by that count (one variable permute per coefficient), and the
// cubic is evaluated as before.
IMAGING_VECTOR_CLONES
void applyPieces(const Pieces& pieces, const PixelPlanes& planes) {
  using Float8 = float __attribute__((vector_size(32)));
  using Int8 = int __attribute__((vector_size(32)));
  constexpr int pieceCount = Pieces::maxKnots + 1;
  static_assert(pieceCount <= 8);
  Float8 x, w, a, b, c, d;
  const float* const sources[6] = {pieces.x, pieces.w, pieces.a, pieces.b, pieces.c, pieces.d};
  Float8* const targets[6] = {&x, &w, &a, &b, &c, &d};
  for (int k = 0; k < 6; ++k) {
    float padded[8] = {};
    std::copy(sources[k], sources[k] + pieceCount, padded);
    std::memcpy(targets[k], padded, sizeof padded);
  }
  float knots[Pieces::maxKnots];
  std::copy(pieces.knot, pieces.knot + Pieces::maxKnots, knots);
  float* const channels[3] = {planes.red, planes.green, planes.blue};
  for (float* channel : channels) {
    for (int i = 0; i < planes.padded; i += 8) {
      Float8 v;
      std::memcpy(&v, channel + i, sizeof v);
      Int8 piece{};
#pragma GCC unroll 5
      for (int j = 0; j < Pieces::maxKnots; ++j) {
        piece -= v >= knots[j]; // a true comparison is −1
      }
      const Float8 t = (v - __builtin_shuffle(x, piece)) * __builtin_shuffle(w, piece);
      const Float8 result =
          __builtin_shuffle(a, piece) +
          t * (__builtin_shuffle(b, piece) +
               t * (__builtin_shuffle(c, piece) + t * __builtin_shuffle(d, piece)));
      std::memcpy(channel + i, &result, sizeof result);
    }
  }
}

class ToneCurveStage final : public PointStage {
public:
  explicit ToneCurveStage(const Spline& s) : pieces_(s) {}
  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override { applyPieces(pieces_, planes); }

private:
  Pieces pieces_;
};

} // namespace

double toneCurveValue(const std::array<CurvePoint, 5>& points, double x) {
  return Spline(points)(x);
}

Image toneCurve(const Image& input, const std::array<CurvePoint, 5>& points) {
  const bool identity =
      std::all_of(points.begin(), points.end(), [](const CurvePoint& p) { return p.x == p.y; });
  if (identity) {
    return input;
  }
  return applyPointStage(input, std::make_shared<ToneCurveStage>(Spline(points)));
}

} // namespace imaging
