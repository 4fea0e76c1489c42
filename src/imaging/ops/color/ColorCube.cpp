// Trilinear colour-cube lookup stage.

#include "imaging/ops/color/ColorCube.hpp"

#include "imaging/Error.hpp"
#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Four floats in one SIMD register (GCC/Clang vector extension): one cube entry; eight: two
// neighbouring entries along red, loaded together.
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

// Eight pixels at a time: the corner offsets and weights as vector code, then per pixel the
// eight entries as four pairs along red and their blend, in the order red, green, blue: each
// step blends two pairs at once, eight lanes wide, with the same operations as one entry at a
// time (so the same bits).
IMAGING_VECTOR_CLONES
void lookUp(const float* cube, int n, const PixelPlanes& planes) {
  const float top = static_cast<float>(n - 1);
  const std::ptrdiff_t gStep = std::ptrdiff_t{n} * 4, bStep = gStep * n;
  const int steps[3] = {4, static_cast<int>(gStep), static_cast<int>(bStep)};
  float* const channels[3] = {planes.red, planes.green, planes.blue};
  constexpr int size = PixelBlock::size;
  constexpr Int8 lows = {0, 1, 2, 3, 8, 9, 10, 11}, highs = {4, 5, 6, 7, 12, 13, 14, 15};
  for (int i = 0; i < planes.padded; i += size) {
    // Per channel: the value clamped to 0 … 1 and scaled to the grid, its cell k (NaN, whose
    // comparisons all fail, lands in cell 0 with weight 0) and its weight f within the cell.
    Int8 cell{};
    float f[3][size];
    for (int c = 0; c < 3; ++c) {
      Float8 v;
      std::memcpy(&v, channels[c] + i, sizeof v);
      v = v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v);
      v = v * top;
      const auto inside = v > 0.0f;
      const Int8 whole = __builtin_convertvector(inside ? v : 0.0f, Int8);
      const Int8 k = whole < n - 2 ? whole : n - 2;
      const Float8 fraction = inside ? v - __builtin_convertvector(k, Float8) : 0.0f;
      std::memcpy(f[c], &fraction, sizeof fraction);
      cell += k * steps[c];
    }
    int offset[size];
    std::memcpy(offset, &cell, sizeof offset);
    float out[4][size];
    for (int j = 0; j < size; ++j) {
      const float* e = cube + offset[j];
      Float8 c00x, c01x, c10x, c11x; // entries (red 0 | red 1) at green, blue 00, 10, 01, 11
      std::memcpy(&c00x, e, sizeof c00x);
      std::memcpy(&c10x, e + gStep, sizeof c10x);
      std::memcpy(&c01x, e + bStep, sizeof c01x);
      std::memcpy(&c11x, e + bStep + gStep, sizeof c11x);
      // Along red: (c000 | c010) towards (c100 | c110), and the same at blue 1.
      const Float8 g0Low = __builtin_shuffle(c00x, c10x, lows);
      const Float8 g0High = __builtin_shuffle(c00x, c10x, highs);
      const Float8 g1Low = __builtin_shuffle(c01x, c11x, lows);
      const Float8 g1High = __builtin_shuffle(c01x, c11x, highs);
      const Float8 red0 = g0Low + (g0High - g0Low) * f[0][j]; // (c00 | c10)
      const Float8 red1 = g1Low + (g1High - g1Low) * f[0][j]; // (c01 | c11)
      // Along green: (c00 | c01) towards (c10 | c11).
      const Float8 from = __builtin_shuffle(red0, red1, lows);
      const Float8 to = __builtin_shuffle(red0, red1, highs);
      const Float8 green = from + (to - from) * f[1][j]; // (c0 | c1)
      float halves[8];
      std::memcpy(halves, &green, sizeof halves);
      Float4 c0, c1;
      std::memcpy(&c0, halves, sizeof c0);
      std::memcpy(&c1, halves + 4, sizeof c1);
      const Float4 result = c0 + (c1 - c0) * f[2][j];
      for (int c = 0; c < 4; ++c) {
        out[c][j] = result[c];
      }
    }
    for (int j = 0; j < size; ++j) {
      planes.red[i + j] = out[0][j];
      planes.green[i + j] = out[1][j];
      planes.blue[i + j] = out[2][j];
      planes.alpha[i + j] *= out[3][j];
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
