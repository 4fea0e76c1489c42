// sRGB decoding stage.

#include "imaging/ops/color/SrgbToLinearToneCurve.hpp"

#include "imaging/PointOp.hpp"
#include "imaging/TransferCurves.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

// Decodes interleaved pixels in place, dividing by alpha before the curve and multiplying by it
// after, since the curve is not linear and would give premultiplied values another colour.
IMAGING_VECTOR_CLONES
void convert(float* px, int count) {
  unpremultiplyInPlace(px, count);
  for (int i = 0; i < count * 4; ++i) {
    const float v = fastSrgbDecode(px[i]);
    // Index 3 of each four is alpha, which keeps its value.
    px[i] = (i & 3) == 3 ? px[i] : v;
  }
  premultiplyInPlace(px, count);
}

class DecodeStage final : public PointStage {
public:
  void apply(float* px, int count, int, int) const override { convert(px, count); }
};

} // namespace

Image srgbToLinearToneCurve(const Image& input) {
  return applyPointStage(input, std::make_shared<DecodeStage>());
}

} // namespace imaging
