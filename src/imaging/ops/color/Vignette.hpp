#pragma once

// Darkens the periphery following the natural-vignetting cos⁴ law with an adjustable strength:
//   factor = (1 + (d / radius)²)^(−2·intensity)
// where d is the distance of the pixel centre from the centre of the input's extent divided by
// half the extent's diagonal (so d = 1 at the corners). With intensity 1 and radius 1 this is
// cos⁴θ for a lens whose corners see θ = 45°; intensity 0 leaves the picture as it is, and
// negative intensities brighten. All four premultiplied channels' colour is multiplied by the
// factor (alpha unchanged). Intensity 0, a radius ≤ 0 or an infinite extent return the input.
// Where 1 + (d / radius)² stays below 2 (all of a picture at radius 1 or more), the power is a
// polynomial fitted to it (OctavePower.hpp) when one of degree up to 12 comes within
// VignettePolynomial::error of it (intensities up to 1.8 do, brightening ones too): no
// logarithm, exponential or division per pixel. Elsewhere the fast power (TransferCurves.hpp).
// Either way a factor is within about a millionth of the exact one (VignetteTest, every pixel
// of a picture).

#include "imaging/Image.hpp"

namespace imaging {

Image vignette(const Image& input, double radius, double intensity);

struct VignettePolynomial {
  static constexpr int largestDegree = 12;
  static constexpr double error = 5e-7; // relative, of the factor
};

} // namespace imaging
