// Fritsch–Carlson spline set-up and per-channel evaluation.

#include "imaging/ops/color/ToneCurve.hpp"

#include "imaging/PointOp.hpp"

#include <algorithm>
#include <cmath>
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

// Single-precision copy of the spline for the pixel loop.
class ToneCurveStage final : public PointStage {
public:
  explicit ToneCurveStage(const Spline& s) : n_(static_cast<int>(s.x.size())) {
    for (int k = 0; k < n_; ++k) {
      x_[k] = static_cast<float>(s.x[k]);
      y_[k] = static_cast<float>(s.y[k]);
      m_[k] = static_cast<float>(s.m[k]);
    }
  }

  void apply(float* px, int count, int, int) const override {
    unpremultiplyInPlace(px, count);
    for (int i = 0; i < count; ++i) {
      float* p = px + i * 4;
      p[0] = value(p[0]);
      p[1] = value(p[1]);
      p[2] = value(p[2]);
    }
    premultiplyInPlace(px, count);
  }

private:
  float value(float v) const {
    if (n_ == 1) {
      return y_[0];
    }
    if (v <= x_[0]) {
      return y_[0] + m_[0] * (v - x_[0]);
    }
    if (v >= x_[n_ - 1]) {
      return y_[n_ - 1] + m_[n_ - 1] * (v - x_[n_ - 1]);
    }
    int k = 0;
    while (k + 2 < n_ && v >= x_[k + 1]) {
      ++k;
    }
    const float h = x_[k + 1] - x_[k];
    const float t = (v - x_[k]) / h;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[k] + (t3 - 2 * t2 + t) * h * m_[k] +
           (-2 * t3 + 3 * t2) * y_[k + 1] + (t3 - t2) * h * m_[k + 1];
  }

  int n_;
  float x_[5]{}, y_[5]{}, m_[5]{};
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
