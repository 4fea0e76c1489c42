// Gaussian weights and the two blur passes (fixed summation order: tiles agree bit for bit).

#include "imaging/ops/filter/GaussianKernel.hpp"

#include "imaging/Vectorize.hpp"

#include <cmath>
#include <cstddef>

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

// dst = Σ_k src[k · step + i] · kernel[k] for i below width.
IMAGING_VECTOR_CLONES
void weightedSum(const float* __restrict src, std::ptrdiff_t step, const float* __restrict kernel,
                 int taps, int width, float* __restrict dst) {
  forEachIndex(width, [&](int i) IMAGING_INLINE { dst[i] = src[i] * kernel[0]; });
  for (int k = 1; k < taps; ++k) {
    const float* s = src + k * step;
    const float w = kernel[k];
    forEachIndex(width, [&](int i) IMAGING_INLINE { dst[i] += s[i] * w; });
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
