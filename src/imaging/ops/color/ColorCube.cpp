// Trilinear colour-cube lookup stage.

#include "imaging/ops/color/ColorCube.hpp"

#include "imaging/Error.hpp"
#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Four floats in one SIMD register (GCC/Clang vector extension): one cube entry.
using Float4 = float __attribute__((vector_size(16)));

Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight pixels at a time: the corner offsets and weights as vector code, then per pixel the
// eight entries and their blend four-wide.
IMAGING_VECTOR_CLONES
void lookUp(const float* cube, int n, const PixelPlanes& planes) {
  const float top = static_cast<float>(n - 1);
  const std::ptrdiff_t gStep = std::ptrdiff_t{n} * 4, bStep = gStep * n;
  const int steps[3] = {4, static_cast<int>(gStep), static_cast<int>(bStep)};
  float* const channels[3] = {planes.red, planes.green, planes.blue};
  constexpr int size = PixelBlock::size;
  for (int i = 0; i < planes.padded; i += size) {
    int offset[size] = {};
    float f[3][size];
    for (int c = 0; c < 3; ++c) {
      const float* channel = channels[c] + i;
      for (int j = 0; j < size; ++j) {
        const float v = std::clamp(channel[j], 0.0f, 1.0f) * top; // NaN becomes 0 below
        const int k = v > 0 ? std::min(static_cast<int>(v), n - 2) : 0;
        offset[j] += k * steps[c];
        f[c][j] = v > 0 ? v - static_cast<float>(k) : 0.0f;
      }
    }
    for (int j = 0; j < size; ++j) {
      const float* e = cube + offset[j];
      const Float4 c000 = load4(e), c100 = load4(e + 4);
      const Float4 c010 = load4(e + gStep), c110 = load4(e + gStep + 4);
      const Float4 c001 = load4(e + bStep), c101 = load4(e + bStep + 4);
      const Float4 c011 = load4(e + bStep + gStep), c111 = load4(e + bStep + gStep + 4);
      const Float4 c00 = c000 + (c100 - c000) * f[0][j];
      const Float4 c10 = c010 + (c110 - c010) * f[0][j];
      const Float4 c01 = c001 + (c101 - c001) * f[0][j];
      const Float4 c11 = c011 + (c111 - c011) * f[0][j];
      const Float4 c0 = c00 + (c10 - c00) * f[1][j];
      const Float4 c1 = c01 + (c11 - c01) * f[1][j];
      const Float4 out = c0 + (c1 - c0) * f[2][j];
      planes.red[i + j] = out[0];
      planes.green[i + j] = out[1];
      planes.blue[i + j] = out[2];
      planes.alpha[i + j] *= out[3];
    }
  }
}

class ColorCubeStage final : public PointStage {
public:
  ColorCubeStage(int dimension, std::shared_ptr<const std::vector<float>> data)
      : n_(dimension), data_(std::move(data)) {}

  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override {
    lookUp(data_->data(), n_, planes);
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
