// Trilinear colour-cube lookup stage.

#include "imaging/ops/color/ColorCube.hpp"

#include "imaging/Error.hpp"
#include "imaging/PointOp.hpp"

#include <algorithm>

namespace imaging {

namespace {

class ColorCubeStage final : public PointStage {
public:
  ColorCubeStage(int dimension, std::shared_ptr<const std::vector<float>> data)
      : n_(dimension), data_(std::move(data)) {}

  void apply(float* px, int count, int, int) const override {
    unpremultiplyInPlace(px, count);
    const float* cube = data_->data();
    const float top = static_cast<float>(n_ - 1);
    const std::ptrdiff_t gStep = std::ptrdiff_t{n_} * 4, bStep = gStep * n_;
    for (int i = 0; i < count; ++i) {
      float* p = px + i * 4;
      int index[3];
      float f[3];
      for (int c = 0; c < 3; ++c) {
        const float v = std::clamp(p[c], 0.0f, 1.0f) * top; // NaN becomes 0 below
        const int k = v > 0 ? std::min(static_cast<int>(v), n_ - 2) : 0;
        index[c] = k;
        f[c] = v > 0 ? v - static_cast<float>(k) : 0.0f;
      }
      const float* e = cube + index[0] * 4 + index[1] * gStep + index[2] * bStep;
      float out[4];
      for (int c = 0; c < 4; ++c) {
        const float c00 = e[c] + (e[4 + c] - e[c]) * f[0];
        const float c10 = e[gStep + c] + (e[gStep + 4 + c] - e[gStep + c]) * f[0];
        const float c01 = e[bStep + c] + (e[bStep + 4 + c] - e[bStep + c]) * f[0];
        const float c11 =
            e[bStep + gStep + c] + (e[bStep + gStep + 4 + c] - e[bStep + gStep + c]) * f[0];
        const float c0 = c00 + (c10 - c00) * f[1];
        const float c1 = c01 + (c11 - c01) * f[1];
        out[c] = c0 + (c1 - c0) * f[2];
      }
      p[0] = out[0];
      p[1] = out[1];
      p[2] = out[2];
      p[3] *= out[3];
    }
    premultiplyInPlace(px, count);
  }

private:
  int n_;
  std::shared_ptr<const std::vector<float>> data_;
};

} // namespace

Image colorCube(const Image& input, int dimension, std::shared_ptr<const std::vector<float>> data) {
  if (dimension < 2 || dimension > 128) {
    throw ImagingError("colour cube dimension out of range");
  }
  const std::size_t n = static_cast<std::size_t>(dimension);
  if (!data || data->size() != n * n * n * 4) {
    throw ImagingError("colour cube data does not match its dimension");
  }
  return applyPointStage(input, std::make_shared<ColorCubeStage>(dimension, std::move(data)));
}

} // namespace imaging
