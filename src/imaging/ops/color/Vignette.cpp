// Position-dependent vignetting stage.

#include "imaging/ops/color/Vignette.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <cmath>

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

class VignetteStage final : public PointStage {
public:
  VignetteStage(const Extent& extent, double radius, double intensity)
      : centreX_(extent.midX()), centreY_(extent.midY()),
        scale_(1.0 / (radius * 0.5 * std::hypot(extent.width, extent.height))),
        power_(static_cast<float>(-2 * intensity)) {}

  PixelForm form() const override { return PixelForm::linear; }
  void apply(const PixelPlanes& planes, int x, int y) const override {
    const double dy = (y + 0.5 - centreY_) * scale_;
    const float dy2 = static_cast<float>(dy * dy);
    // dx from the absolute column only, so that where a row starts cannot change a result.
    const float step = static_cast<float>(scale_);
    const float offset = static_cast<float>((0.5 - centreX_) * scale_);
    darken(planes, x, step, offset, dy2, power_);
  }

private:
  double centreX_, centreY_, scale_;
  float power_;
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
