// Fritsch–Carlson spline set-up and per-channel evaluation.

#include "imaging/ops/color/ToneCurve.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>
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

// A value's spline segment is picked by selects over the knots rather than by indexing the
// tables, so the loop needs no gathers.
IMAGING_VECTOR_CLONES
void applyPieces(const Pieces& pieces, const PixelPlanes& planes) {
  const Pieces p = pieces; // a local copy cannot alias the pixels
  const auto curve = [&p](float v) IMAGING_INLINE {
    float x = p.x[0], w = p.w[0], a = p.a[0], b = p.b[0], c = p.c[0], d = p.d[0];
#pragma GCC unroll 5
    for (int j = 0; j < Pieces::maxKnots; ++j) {
      const bool above = v >= p.knot[j];
      x = above ? p.x[j + 1] : x;
      w = above ? p.w[j + 1] : w;
      a = above ? p.a[j + 1] : a;
      b = above ? p.b[j + 1] : b;
      c = above ? p.c[j + 1] : c;
      d = above ? p.d[j + 1] : d;
    }
    const float t = (v - x) * w;
    return a + t * (b + t * (c + t * d));
  };
  forEachBlock(planes, [&curve](PixelBlock& k, int) IMAGING_INLINE { forEachColour(k, curve); });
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
