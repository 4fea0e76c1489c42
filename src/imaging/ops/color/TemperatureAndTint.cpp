// Planckian chromaticity, tint offset and Bradford adaptation folded into one matrix.

#include "imaging/ops/color/TemperatureAndTint.hpp"

#include "imaging/ColorMatrices.hpp"
#include "imaging/PointOp.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

struct Uv {
  double u;
  double v;
};

// Krystek (1985): the Planckian locus in CIE 1960 UCS.
Uv planckian(double t) {
  const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
                   (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
  const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
                   (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
  return {u, v};
}

std::array<double, 3> whiteXyz(const WhiteNeutral& white) {
  const double t = std::clamp(white.temperature, 1000.0, 40000.0);
  Uv p = planckian(t);
  if (white.tint != 0) {
    const Uv ahead = planckian(t + 1), behind = planckian(t - 1);
    double nu = -(ahead.v - behind.v), nv = ahead.u - behind.u; // normal to the locus
    const double length = std::hypot(nu, nv);
    if (nv < 0) {
      nu = -nu;
      nv = -nv;
    }
    const double offset = white.tint / 3000.0;
    p.u += nu / length * offset;
    p.v += nv / length * offset;
  }
  const double d = 2 * p.u - 8 * p.v + 4;
  const double x = 3 * p.u / d, y = 2 * p.v / d;
  return {x / y, 1.0, (1 - x - y) / y};
}

const Matrix3 bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

std::array<double, 3> cone(const std::array<double, 3>& xyz) {
  std::array<double, 3> c{};
  for (int i = 0; i < 3; ++i) {
    c[i] = bradford[i * 3] * xyz[0] + bradford[i * 3 + 1] * xyz[1] + bradford[i * 3 + 2] * xyz[2];
  }
  return c;
}

class MatrixStage final : public PointStage {
public:
  explicit MatrixStage(const Matrix3& m) {
    for (int i = 0; i < 9; ++i) {
      m_[i] = static_cast<float>(m[i]);
    }
  }
  void apply(float* px, int count, int, int) const override {
    for (int i = 0; i < count; ++i) {
      float* p = px + i * 4;
      const float r = p[0], g = p[1], b = p[2];
      p[0] = m_[0] * r + m_[1] * g + m_[2] * b;
      p[1] = m_[3] * r + m_[4] * g + m_[5] * b;
      p[2] = m_[6] * r + m_[7] * g + m_[8] * b;
    }
  }

private:
  float m_[9];
};

} // namespace

std::array<double, 9> whiteBalanceMatrix(const WhiteNeutral& neutral, const WhiteNeutral& target) {
  const auto from = cone(whiteXyz(neutral));
  const auto to = cone(whiteXyz(target));
  const Matrix3 scale{to[0] / from[0], 0, 0, 0, to[1] / from[1], 0, 0, 0, to[2] / from[2]};
  const Matrix3 adapt = multiply(inverse(bradford), multiply(scale, bradford));
  return multiply(inverse(linearSrgbToXyz()), multiply(adapt, linearSrgbToXyz()));
}

Image temperatureAndTint(const Image& input, const WhiteNeutral& neutral,
                         const WhiteNeutral& target) {
  if (neutral == target) {
    return input;
  }
  return applyPointStage(input, std::make_shared<MatrixStage>(whiteBalanceMatrix(neutral, target)));
}

} // namespace imaging
