// Gaussian weights and the two blur passes (fixed summation order: tiles agree bit for bit).

#include "imaging/ops/filter/GaussianKernel.hpp"

#include "imaging/Vectorize.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace imaging {

std::vector<float> gaussianKernel(double sigma) {
  const int h = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> raw(static_cast<std::size_t>(2 * h + 1));
  double sum = 0;
  for (int k = -h; k <= h; ++k) {
    raw[static_cast<std::size_t>(k + h)] = std::exp(-(k * k) / (2 * sigma * sigma));
    sum += raw[static_cast<std::size_t>(k + h)];
  }
  std::vector<float> w(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    w[i] = static_cast<float>(raw[i] / sum);
  }
  return w;
}

namespace {

using Float8 = float __attribute__((vector_size(32)));

// dst[i … i + 8·blocks − 1] = Σ_k src[k · step + i …] · kernel[k], summed from k = 0 up, with
// the sums in registers over every tap (a pass per tap would load and store them again) and
// each tap's weight loaded once for all the blocks.
template <int blocks>
IMAGING_INLINE inline void sumBlocks(const float* __restrict src, std::ptrdiff_t step,
                                     const float* __restrict kernel, int taps, int i,
                                     float* __restrict dst) {
  Float8 sum[blocks];
  for (int b = 0; b < blocks; ++b) {
    Float8 v;
    std::memcpy(&v, src + i + b * 8, sizeof v);
    sum[b] = v * kernel[0];
  }
  for (int k = 1; k < taps; ++k) {
    const float w = kernel[k];
    const float* s = src + k * step + i;
    for (int b = 0; b < blocks; ++b) {
      Float8 v;
      std::memcpy(&v, s + b * 8, sizeof v);
      sum[b] += v * w;
    }
  }
  for (int b = 0; b < blocks; ++b) {
    std::memcpy(dst + i + b * 8, &sum[b], sizeof sum[b]);
  }
}

// dst = Σ_k src[k · step + i] · kernel[k] for i below width, summed from k = 0 up: 32 values
// at a time, then eight, then the last few one by one, all in the same order.
IMAGING_VECTOR_CLONES
void weightedSum(const float* __restrict src, std::ptrdiff_t step, const float* __restrict kernel,
                 int taps, int width, float* __restrict dst) {
  int i = 0;
  for (; i + 32 <= width; i += 32) {
    sumBlocks<4>(src, step, kernel, taps, i, dst);
  }
  for (; i + 8 <= width; i += 8) {
    sumBlocks<1>(src, step, kernel, taps, i, dst);
  }
  for (; i < width; ++i) {
    float sum = src[i] * kernel[0];
    for (int k = 1; k < taps; ++k) {
      sum += src[k * step + i] * kernel[k];
    }
    dst[i] = sum;
  }
}

} // namespace

void blurPlane(const float* plane, int width, int rows, const std::vector<float>& kernel,
               float* scratch, float* out) {
  const int taps = static_cast<int>(kernel.size());
  const int h = taps / 2;
  for (int r = 0; r < rows; ++r) {
    weightedSum(plane + std::ptrdiff_t{r} * width, width, kernel.data(), taps, width,
                scratch + std::ptrdiff_t{r} * width);
  }
  const int outWidth = width - 2 * h;
  for (int r = 0; r < rows; ++r) {
    weightedSum(scratch + std::ptrdiff_t{r} * width, 1, kernel.data(), taps, outWidth,
                out + std::ptrdiff_t{r} * outWidth);
  }
}

} // namespace imaging
