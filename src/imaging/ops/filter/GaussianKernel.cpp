// Gaussian weights and the two blur passes (fixed summation order: tiles agree bit for bit).

#include "imaging/ops/filter/GaussianKernel.hpp"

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

void blurPlane(const float* plane, int width, int rows, const std::vector<float>& kernel,
               float* scratch, float* out) {
  const int taps = static_cast<int>(kernel.size());
  const int h = taps / 2;
  for (int r = 0; r < rows; ++r) {
    float* dst = scratch + std::ptrdiff_t{r} * width;
    const float* src0 = plane + std::ptrdiff_t{r} * width;
    for (int i = 0; i < width; ++i) {
      dst[i] = src0[i] * kernel[0];
    }
    for (int k = 1; k < taps; ++k) {
      const float* src = plane + std::ptrdiff_t{r + k} * width;
      const float w = kernel[static_cast<std::size_t>(k)];
      for (int i = 0; i < width; ++i) {
        dst[i] += src[i] * w;
      }
    }
  }
  const int outWidth = width - 2 * h;
  for (int r = 0; r < rows; ++r) {
    const float* src = scratch + std::ptrdiff_t{r} * width;
    float* dst = out + std::ptrdiff_t{r} * outWidth;
    for (int i = 0; i < outWidth; ++i) {
      dst[i] = src[i] * kernel[0];
    }
    for (int k = 1; k < taps; ++k) {
      const float w = kernel[static_cast<std::size_t>(k)];
      const float* s = src + k;
      for (int i = 0; i < outWidth; ++i) {
        dst[i] += s[i] * w;
      }
    }
  }
}

} // namespace imaging
