// Saturation / brightness / contrast stage.

#include "imaging/ops/color/ColorControls.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

// Saturation and brightness, on straight linear colours.
IMAGING_VECTOR_CLONES
void saturate(const PixelPlanes& planes, float s, float b) {
  forEachBlock(planes, [s, b](PixelBlock& k, int) IMAGING_INLINE {
    for (int j = 0; j < PixelBlock::size; ++j) {
      const float y = 0.2126f * k.r[j] + 0.7152f * k.g[j] + 0.0722f * k.b[j];
      k.r[j] = y + s * (k.r[j] - y) + b;
      k.g[j] = y + s * (k.g[j] - y) + b;
      k.b[j] = y + s * (k.b[j] - y) + b;
    }
  });
}

// Contrast about the encoded middle grey, on sRGB-encoded colours.
IMAGING_VECTOR_CLONES
void contrast(const PixelPlanes& planes, float c) {
  forEachBlock(planes, [c](PixelBlock& k, int) IMAGING_INLINE {
    forEachColour(k, [c](float v) IMAGING_INLINE { return (v - 0.5f) * c + 0.5f; });
  });
}

class SaturationStage final : public PointStage {
public:
  SaturationStage(float saturation, float brightness)
      : saturation_(saturation), brightness_(brightness) {}
  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override {
    saturate(planes, saturation_, brightness_);
  }

private:
  float saturation_;
  float brightness_;
};

class ContrastStage final : public PointStage {
public:
  explicit ContrastStage(float contrast) : contrast_(contrast) {}
  PixelForm form() const override { return PixelForm::encoded; }
  void apply(const PixelPlanes& planes, int, int) const override { contrast(planes, contrast_); }

private:
  float contrast_;
};

} // namespace
Image colorControls(const Image& input, double saturation, double brightness, double contrast) {
  if (saturation == 1 && brightness == 0 && contrast == 1) {
    return input;
  }
  // Two stages, so that the chain encodes only for the contrast (and not at all without it).
  Image result =
      applyPointStage(input, std::make_shared<SaturationStage>(static_cast<float>(saturation),
                                                               static_cast<float>(brightness)));
  if (contrast != 1) {
    result = applyPointStage(result, std::make_shared<ContrastStage>(static_cast<float>(contrast)));
  }
  return result;
}

} // namespace imaging
