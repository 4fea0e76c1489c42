// Trilinear colour-cube lookup stage.

#include "imaging/ops/color/ColorCube.hpp"

#include "imaging/Error.hpp"
#include "imaging/Interleaved.hpp"
#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/color/UnitSrgbCurves.hpp"
#include "imaging/ops/color/SrgbToneCurves.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Four floats in one SIMD register (GCC/Clang vector extension): one cube entry; eight: two
// neighbouring entries along red, loaded together.
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

// Per channel of eight values: the value clamped to 0 … 1 and scaled to the grid, its cell k
// (NaN, whose comparisons all fail, lands in cell 0 with weight 0) and its weight f within the
// cell; the cells' entry offsets summed into `offset`.
IMAGING_INLINE inline void locate(const float (&values)[3][PixelBlock::size], int n,
                                  int (&offset)[PixelBlock::size],
                                  float (&f)[3][PixelBlock::size]) {
  const float top = static_cast<float>(n - 1);
  const int steps[3] = {4, n * 4, n * n * 4};
  Int8 cell{};
  for (int c = 0; c < 3; ++c) {
    Float8 v;
    std::memcpy(&v, values[c], sizeof v);
    v = v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v);
    v = v * top;
    const auto inside = v > 0.0f;
    const Int8 whole = __builtin_convertvector(inside ? v : 0.0f, Int8);
    const Int8 k = whole < n - 2 ? whole : n - 2;
    const Float8 fraction = inside ? v - __builtin_convertvector(k, Float8) : 0.0f;
    std::memcpy(f[c], &fraction, sizeof fraction);
    cell += k * steps[c];
  }
  std::memcpy(offset, &cell, sizeof offset);
}

// The eight entries around each pixel blended in the order red, green, blue, with the same
// operations as one entry at a time (so the same bits), two pixels at a time: a vector holds
// an entry (four channels) of one pixel in its low half and of the next in its high half, so
// every blend is one eight-lane step. The pairs' results are turned into channels at the end.
IMAGING_INLINE inline void blend(const float* cube, int n, const int (&offset)[PixelBlock::size],
                                 const float (&f)[3][PixelBlock::size],
                                 float (&out)[4][PixelBlock::size]) {
  const std::ptrdiff_t gStep = std::ptrdiff_t{n} * 4, bStep = gStep * n;
  // The (green, blue) corners: 00, 10, 01, 11.
  const std::ptrdiff_t corners[4] = {0, gStep, bStep, bStep + gStep};
  constexpr Int8 lows = {0, 1, 2, 3, 8, 9, 10, 11}, highs = {4, 5, 6, 7, 12, 13, 14, 15};
  constexpr Int8 spread[4] = {{0, 0, 0, 0, 1, 1, 1, 1},
                              {2, 2, 2, 2, 3, 3, 3, 3},
                              {4, 4, 4, 4, 5, 5, 5, 5},
                              {6, 6, 6, 6, 7, 7, 7, 7}};
  Float8 weights[3];
  for (int c = 0; c < 3; ++c) {
    std::memcpy(&weights[c], f[c], sizeof weights[c]);
  }
  Float8 pairs[4]; // (pixel 2p | pixel 2p + 1), four channels each
  for (int p = 0; p < 4; ++p) {
    const Float8 fRed = __builtin_shuffle(weights[0], spread[p]);
    const Float8 fGreen = __builtin_shuffle(weights[1], spread[p]);
    const Float8 fBlue = __builtin_shuffle(weights[2], spread[p]);
    const float* a = cube + offset[2 * p];
    const float* b = cube + offset[2 * p + 1];
    Float8 red[4];
    for (int k = 0; k < 4; ++k) {
      Float8 ea, eb; // (red 0 | red 1) of each pixel at this corner
      std::memcpy(&ea, a + corners[k], sizeof ea);
      std::memcpy(&eb, b + corners[k], sizeof eb);
      const Float8 from = __builtin_shuffle(ea, eb, lows);
      const Float8 to = __builtin_shuffle(ea, eb, highs);
      red[k] = from + (to - from) * fRed;
    }
    const Float8 green0 = red[0] + (red[1] - red[0]) * fGreen; // at blue 0
    const Float8 green1 = red[2] + (red[3] - red[2]) * fGreen; // at blue 1
    pairs[p] = green0 + (green1 - green0) * fBlue;
  }
  interleaved::transposeHalves(pairs[0], pairs[1], pairs[2], pairs[3]);
  for (int c = 0; c < 4; ++c) {
    const Float8 channel = __builtin_shuffle(pairs[c], interleaved::fromHalves);
    std::memcpy(out[c], &channel, sizeof channel);
  }
}

IMAGING_VECTOR_CLONES
void lookUp(const float* cube, int n, const PixelPlanes& planes) {
  constexpr int size = PixelBlock::size;
  float* const channels[3] = {planes.red, planes.green, planes.blue};
  for (int i = 0; i < planes.padded; i += size) {
    float values[3][size];
    for (int c = 0; c < 3; ++c) {
      std::memcpy(values[c], channels[c] + i, sizeof values[c]);
    }
    int offset[size];
    float f[3][size];
    locate(values, n, offset, f);
    float out[4][size];
    blend(cube, n, offset, f, out);
    for (int j = 0; j < size; ++j) {
      planes.red[i + j] = out[0][j];
      planes.green[i + j] = out[1][j];
      planes.blue[i + j] = out[2][j];
      planes.alpha[i + j] *= out[3][j];
    }
  }
}

// The cube between the unit-range sRGB curves: linear colours clamped to 0 … 1 (NaN to 0),
// encoded, looked up and decoded, eight pixels at a time with nothing stored in between. Only
// for cubes whose colours lie in 0 … 1 and whose alphas are 1 (the alpha is left as it is).
IMAGING_VECTOR_CLONES
void lookUpEncoded(const float* cube, int n, const UnitSrgbCurves& t, const PixelPlanes& planes) {
  constexpr int size = PixelBlock::size;
  const UnitSrgbCurves curves = t; // a local copy cannot alias the pixels
  float* const channels[3] = {planes.red, planes.green, planes.blue};
  for (int i = 0; i < planes.padded; i += size) {
    float values[3][size];
    for (int c = 0; c < 3; ++c) {
      Float8 x;
      std::memcpy(&x, channels[c] + i, sizeof x);
      unitSrgbEncode(x, curves);
      std::memcpy(values[c], &x, sizeof x);
    }
    int offset[size];
    float f[3][size];
    locate(values, n, offset, f);
    float out[4][size];
    blend(cube, n, offset, f, out);
    for (int c = 0; c < 3; ++c) {
      Float8 v;
      std::memcpy(&v, out[c], sizeof v);
      unitSrgbDecode(v, curves);
      std::memcpy(channels[c] + i, &v, sizeof v);
    }
  }
}

// The cube's lookup on straight colours, or between the unit-range curves (lookUpEncoded).
class ColorCubeStage final : public PointStage {
public:
  ColorCubeStage(int dimension, std::shared_ptr<const std::vector<float>> data, bool encoded)
      : n_(dimension), data_(std::move(data)), encoded_(encoded) {}

  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override {
    if (encoded_) {
      lookUpEncoded(data_->data(), n_, unitSrgbCurves(), planes);
    } else {
      lookUp(data_->data(), n_, planes);
    }
  }

private:
  int n_;
  std::shared_ptr<const std::vector<float>> data_;
  bool encoded_;
};

void check(int dimension, const std::shared_ptr<const std::vector<float>>& data) {
  if (dimension < 2 || dimension > 128) {
    throw ImagingError("colour cube dimension out of range");
  }
  const std::size_t n = static_cast<std::size_t>(dimension);
  if (!data || data->size() != n * n * n * 4) {
    throw ImagingError("colour cube data does not match its dimension");
  }
}

// Whether every entry's colour lies in 0 … 1 and its alpha is 1.
bool isUnitOpaque(const std::vector<float>& data) {
  for (std::size_t i = 0; i < data.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (!(data[i + c] >= 0.0f && data[i + c] <= 1.0f)) {
        return false;
      }
    }
    if (data[i + 3] != 1.0f) {
      return false;
    }
  }
  return true;
}

} // namespace

Image colorCube(const Image& input, int dimension, std::shared_ptr<const std::vector<float>> data) {
  check(dimension, data);
  return applyPointStage(input,
                         std::make_shared<ColorCubeStage>(dimension, std::move(data), false));
}

Image encodedColorCube(const Image& input, int dimension,
                       std::shared_ptr<const std::vector<float>> data) {
  check(dimension, data);
  if (!isUnitOpaque(*data)) {
    return srgbToLinearToneCurve(
        colorCube(linearToSrgbToneCurve(input), dimension, std::move(data)));
  }
  return applyPointStage(input, std::make_shared<ColorCubeStage>(dimension, std::move(data), true));
}

} // namespace imaging
