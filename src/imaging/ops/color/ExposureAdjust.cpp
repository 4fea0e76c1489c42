// rgb × 2^ev as a fused per-pixel stage.

#include "imaging/ops/color/ExposureAdjust.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <cmath>

namespace imaging {

namespace {

// Turns the stops into one float gain when the image is built; the stage keeps that gain and
// multiplies the colour channels of each block by it when applied.
IMAGING_VECTOR_CLONES
void scale(const PixelPlanes& planes, float gain) {
  forEachBlock(planes, [gain](PixelBlock& k, int) IMAGING_INLINE {
    forEachColour(k, [gain](float v) IMAGING_INLINE { return v * gain; });
  });
}

class ExposureStage final : public PointStage {
public:
  explicit ExposureStage(float gain) : gain_(gain) {}
  PixelForm form() const override { return PixelForm::linear; }
  void apply(const PixelPlanes& planes, int, int) const override { scale(planes, gain_); }

private:
  float gain_;
};

} // namespace

Image exposureAdjust(const Image& input, double ev) {
  if (ev == 0) {
    return input;
  }
  // The power is taken in double and then narrowed: ev = 1 gives a gain of 2, ev = −1 gives 0.5.
  return applyPointStage(input, std::make_shared<ExposureStage>(static_cast<float>(std::exp2(ev))));
}

} // namespace imaging
