// Saturation / brightness / contrast stage.

#include "imaging/ops/color/ColorControls.hpp"

#include "imaging/PointOp.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

IMAGING_VECTOR_CLONES
void adjust(float* px, int count, float s, float b, float contrast) {
  unpremultiplyInPlace(px, count);
  for (int i = 0; i < count; ++i) {
    float* p = px + i * 4;
    const float y = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    p[0] = y + s * (p[0] - y) + b;
    p[1] = y + s * (p[1] - y) + b;
    p[2] = y + s * (p[2] - y) + b;
  }
  if (contrast != 1.0f) {
    for (int i = 0; i < count * 4; ++i) {
      const float v = fastSrgbDecode((fastSrgbEncode(px[i]) - 0.5f) * contrast + 0.5f);
      px[i] = (i & 3) == 3 ? px[i] : v;
    }
  }
  premultiplyInPlace(px, count);
}

class ColorControlsStage final : public PointStage {
public:
  ColorControlsStage(float saturation, float brightness, float contrast)
      : saturation_(saturation), brightness_(brightness), contrast_(contrast) {}

  void apply(float* px, int count, int, int) const override {
    adjust(px, count, saturation_, brightness_, contrast_);
  }

private:
  float saturation_;
  float brightness_;
  float contrast_;
};

} // namespace
Image colorControls(const Image& input, double saturation, double brightness, double contrast) {
  if (saturation == 1 && brightness == 0 && contrast == 1) {
    return input;
  }
  return applyPointStage(input, std::make_shared<ColorControlsStage>(static_cast<float>(saturation),
                                                                     static_cast<float>(brightness),
                                                                     static_cast<float>(contrast)));
}

} // namespace imaging
