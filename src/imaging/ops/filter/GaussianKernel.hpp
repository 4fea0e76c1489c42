#pragma once

// Normalised, truncated Gaussian weights and separable blurs of a single-channel plane, shared
// by the neighbourhood filters.

#include <vector>

namespace imaging {

// Weights for offsets −h … h, h = ⌈3σ⌉, summing to 1.
std::vector<float> gaussianKernel(double sigma);

// Blurs a plane of `width` × `rows + 2h` values (row stride `width`) vertically into `rows` rows
// of `width` values, then horizontally into rows of `width − 2h` values; `out` has that stride.
void blurPlane(const float* plane, int width, int rows, const std::vector<float>& kernel,
               float* scratch, float* out);

} // namespace imaging
