// rgb × 2^ev as a fused per-pixel stage.

#include "imaging/ops/color/ExposureAdjust.hpp"

#include "imaging/PointOp.hpp"

#include <cmath>

namespace imaging {

namespace {

class ExposureStage final : public PointStage {
public:
  explicit ExposureStage(float gain) : gain_{gain, gain, gain, 1.0f} {}
  void apply(float* px, int count, int, int) const override {
    for (int i = 0; i < count * 4; ++i) {
      px[i] *= gain_[i & 3];
    }
  }

private:
  float gain_[4];
};

} // namespace

Image exposureAdjust(const Image& input, double ev) {
  if (ev == 0) {
    return input;
  }
  return applyPointStage(input, std::make_shared<ExposureStage>(static_cast<float>(std::exp2(ev))));
}

} // namespace imaging
