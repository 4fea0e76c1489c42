// Position-dependent vignetting stage.

#include "imaging/ops/color/Vignette.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/color/OctavePower.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imaging {

namespace {

IMAGING_VECTOR_CLONES
void darken(const PixelPlanes& planes, int x, float step, float offset, float dy2, float power) {
  forEachBlock(planes, [&](PixelBlock& k, int i) IMAGING_INLINE {
    float factor[PixelBlock::size];
    for (int j = 0; j < PixelBlock::size; ++j) {
      const float dx = static_cast<float>(x + i + j) * step + offset;
      factor[j] = fastPow(1.0f + dx * dx + dy2, power);
    }
    for (int j = 0; j < PixelBlock::size; ++j) {
      k.r[j] *= factor[j];
      k.g[j] *= factor[j];
      k.b[j] *= factor[j];
    }
  });
}

using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

// As darken, for pictures whose 1 + d² stays below 2: the factor by the stage's polynomial in
// s = 2(1 + d²) − 3 (OctavePower.hpp), with no logarithm, exponential or division. (Lanes past
// a row's end, which are never written back, may lie farther out.)
IMAGING_VECTOR_CLONES
void darkenByPolynomial(const PixelPlanes& planes, int x, float step, float offset, float dy2,
                        const float* c, int degree) {
  float coefficients[VignettePolynomial::largestDegree + 1];
  std::copy(c, c + degree + 1, coefficients); // a local copy cannot alias the pixels
  constexpr Int8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
  forEachBlock(planes, [&](PixelBlock& k, int i) IMAGING_INLINE {
    const Float8 column = __builtin_convertvector(lanes + (x + i), Float8);
    const Float8 dx = column * step + offset;
    const Float8 q = 1.0f + dx * dx + dy2;
    const Float8 s = (q + q) - 3.0f;
    Float8 factor = Float8{} + coefficients[degree];
    for (int d = degree - 1; d >= 0; --d) {
      factor = factor * s + coefficients[d];
    }
    for (int j = 0; j < PixelBlock::size; ++j) {
      k.r[j] *= factor[j];
      k.g[j] *= factor[j];
      k.b[j] *= factor[j];
    }
  });
}

class VignetteStage final : public PointStage {
public:
  VignetteStage(const Extent& extent, double radius, double intensity)
      : centreX_(extent.midX()), centreY_(extent.midY()),
        scale_(1.0 / (radius * 0.5 * std::hypot(extent.width, extent.height))),
        power_(static_cast<float>(-2 * intensity)) {
    // The corner pixels' centres are the farthest from the centre: where 1 + d² stays below 2
    // there (with room for rounding), the lowest degree whose polynomial is within the fast
    // power's own error of the exact power (large darkening powers converge slowly: they keep
    // the fast power). Decided for the whole picture, so that tiles agree.
    const double cornerX = (extent.width / 2 - 0.5) * scale_;
    const double cornerY = (extent.height / 2 - 0.5) * scale_;
    const bool belowTwo = cornerX * cornerX + cornerY * cornerY < 1 - 1e-4;
    for (int degree = 4; belowTwo && degree <= VignettePolynomial::largestDegree; ++degree) {
      std::vector<float> c = fitOctavePower(power_, degree);
      if (octavePowerError(c, power_) <= VignettePolynomial::error) {
        polynomial_ = std::move(c);
        break;
      }
    }
  }

  PixelForm form() const override { return PixelForm::linear; }
  void apply(const PixelPlanes& planes, int x, int y) const override {
    const double dy = (y + 0.5 - centreY_) * scale_;
    const float dy2 = static_cast<float>(dy * dy);
    // dx from the absolute column only, so that where a row starts cannot change a result.
    const float step = static_cast<float>(scale_);
    const float offset = static_cast<float>((0.5 - centreX_) * scale_);
    if (!polynomial_.empty()) {
      darkenByPolynomial(planes, x, step, offset, dy2, polynomial_.data(),
                         static_cast<int>(polynomial_.size()) - 1);
      return;
    }
    darken(planes, x, step, offset, dy2, power_);
  }

private:
  double centreX_, centreY_, scale_;
  float power_;
  std::vector<float> polynomial_; // empty: no polynomial close enough
};

} // namespace

Image vignette(const Image& input, double radius, double intensity) {
  const Extent& extent = input.extent();
  if (intensity == 0 || !(radius > 0) || extent.isInfinite() || extent.isEmpty()) {
    return input;
  }
  return applyPointStage(input, std::make_shared<VignetteStage>(extent, radius, intensity));
}

} // namespace imaging
