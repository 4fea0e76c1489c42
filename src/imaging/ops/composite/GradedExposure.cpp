// The ramp's weight and the exposure's gain in one stage.

#include "imaging/ops/composite/GradedExposure.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

struct Ramp {
  double x0 = 0, y0 = 0, ux = 0, uy = 0; // t = (p − point0)·u at pixel centres
  bool degenerate = false;
  float from[3]{}, delta[3]{}; // premultiplied gradient colour = from + delta·t
};

// The weight at a ramp position t (0 … 1), computed as the gradient and the blend do: the
// colour and its luminance in single precision.
IMAGING_INLINE inline float weightAt(const Ramp& r, float t) {
  const float red = r.from[0] + r.delta[0] * t;
  const float green = r.from[1] + r.delta[1] * t;
  const float blue = r.from[2] + r.delta[2] * t;
  return std::clamp(0.2126f * red + 0.7152f * green + 0.0722f * blue, 0.0f, 1.0f);
}

IMAGING_INLINE inline void gain(PixelBlock& k, const float* weight, float gain) {
  for (int j = 0; j < PixelBlock::size; ++j) {
    k.r[j] = k.r[j] + (k.r[j] * gain - k.r[j]) * weight[j];
    k.g[j] = k.g[j] + (k.g[j] * gain - k.g[j]) * weight[j];
    k.b[j] = k.b[j] + (k.b[j] * gain - k.b[j]) * weight[j];
  }
}

// The weights of pixels x … x + padded − 1 of row y: t in double precision at each pixel
// centre. A ramp along y alone (the vertical directions) has one t per row, computed once: the
// column's term is then exactly zero, so the weights are the very ones of the general case.
IMAGING_VECTOR_CLONES
void grade(const PixelPlanes& planes, const Ramp& ramp, float g, int x, int y) {
  const Ramp r = ramp; // a local copy cannot alias the pixels
  const double along = (y + 0.5 - r.y0) * r.uy;
  if (r.ux == 0 || r.degenerate) {
    const float t = r.degenerate ? 1.0f : static_cast<float>(std::clamp(along, 0.0, 1.0));
    float weight[PixelBlock::size];
    std::fill(weight, weight + PixelBlock::size, weightAt(r, t));
    forEachBlock(planes, [&](PixelBlock& k, int) IMAGING_INLINE { gain(k, weight, g); });
    return;
  }
  forEachBlock(planes, [&](PixelBlock& k, int i) IMAGING_INLINE {
    float weight[PixelBlock::size];
    for (int j = 0; j < PixelBlock::size; ++j) {
      const double projected = (x + i + j + 0.5 - r.x0) * r.ux + along;
      weight[j] = weightAt(r, static_cast<float>(std::clamp(projected, 0.0, 1.0)));
    }
    gain(k, weight, g);
  });
}

class GradedExposureStage final : public PointStage {
public:
  GradedExposureStage(const Ramp& ramp, float gain) : ramp_(ramp), gain_(gain) {}
  PixelForm form() const override { return PixelForm::linear; }
  void apply(const PixelPlanes& planes, int x, int y) const override {
    grade(planes, ramp_, gain_, x, y);
  }

private:
  Ramp ramp_;
  float gain_;
};

} // namespace

Image gradedExposure(const Image& input, double ev, const Point& point0, const Point& point1,
                     const Color& color0, const Color& color1) {
  if (ev == 0) {
    return input;
  }
  Ramp ramp;
  ramp.x0 = point0.x;
  ramp.y0 = point0.y;
  const double dx = point1.x - point0.x, dy = point1.y - point0.y;
  const double length2 = dx * dx + dy * dy;
  ramp.ux = length2 > 0 ? dx / length2 : 0;
  ramp.uy = length2 > 0 ? dy / length2 : 0;
  ramp.degenerate = !(length2 > 0);
  const float a[3] = {color0.red * color0.alpha, color0.green * color0.alpha,
                      color0.blue * color0.alpha};
  const float b[3] = {color1.red * color1.alpha, color1.green * color1.alpha,
                      color1.blue * color1.alpha};
  for (int c = 0; c < 3; ++c) {
    ramp.from[c] = a[c];
    ramp.delta[c] = b[c] - a[c];
  }
  const auto gain = static_cast<float>(std::exp2(ev));
  return applyPointStage(input, std::make_shared<GradedExposureStage>(ramp, gain));
}

} // namespace imaging
