// Planckian chromaticity, tint offset and Bradford adaptation folded into one matrix.

#include "imaging/ops/color/TemperatureAndTint.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/color/ColorMatrices.hpp"
#include "imaging/color/ColorTemperature.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// Reduces white balance to one 3×3 matrix worked out before any pixel is touched, so each pixel
// costs a single matrix product. Both whites take the same path, from temperature and tint to XYZ
// to cone responses, and the ratios of those responses give the scaling. The stage keeps just the
// finished matrix in single precision and ignores pixel position.
std::array<double, 3> whiteXyz(const WhiteNeutral& white) {
  const double t = std::clamp(white.temperature, 1000.0, 40000.0);
  return xyzOfChromaticity(chromaticityOf(t, white.tint));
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
  explicit MatrixStage(const Matrix3& m) : m_(toFloat(m)) {}
  PixelForm form() const override { return PixelForm::linear; }
  void apply(const PixelPlanes& planes, int, int) const override { applyMatrix(m_, planes); }

private:
  FloatMatrix3 m_;
};

} // namespace

std::array<double, 9> whiteBalanceMatrix(const WhiteNeutral& neutral, const WhiteNeutral& target) {
  const auto from = cone(whiteXyz(neutral));
  const auto to = cone(whiteXyz(target));
  const Matrix3 scale{to[0] / from[0], 0, 0, 0, to[1] / from[1], 0, 0, 0, to[2] / from[2]};
  // Products apply right to left: into cone space, scale each response, then back to XYZ.
  const Matrix3 adapt = multiply(inverse(bradford), multiply(scale, bradford));
  return multiply(inverse(linearSrgbToXyz()), multiply(adapt, linearSrgbToXyz()));
}

Image temperatureAndTint(const Image& input, const WhiteNeutral& neutral,
                         const WhiteNeutral& target) {
  // Compares the values as given, before clamping: 50000 K and 60000 K differ here, though both
  // become 40000 K and give an identity matrix up to rounding.
  if (neutral == target) {
    return input;
  }
  return applyPointStage(input, std::make_shared<MatrixStage>(whiteBalanceMatrix(neutral, target)));
}

} // namespace imaging
