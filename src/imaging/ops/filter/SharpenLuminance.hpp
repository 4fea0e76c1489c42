#pragma once

// Unsharp masking of the luminance only, so colours do not fringe:
//   Y = 0.2126 r + 0.7152 g + 0.0722 b (linear, premultiplied),
//   rgb ← rgb + sharpness · (Y − G_σ * Y)
// where G_σ is a Gaussian of standard deviation σ = radius pixels, truncated at ⌈3σ⌉ and
// normalised, applied separably (vertically, then horizontally). The same amount is added to
// the three channels, which keeps the chroma differences. The halo is ⌈3σ⌉ pixels; clamp the
// input to its extent first to avoid dark edges. Sharpness 0 or a radius ≤ 0 returns the input.
// The platform's defaults are sharpness 0.4 and radius 1.69.

#include "imaging/Image.hpp"

namespace imaging {

Image sharpenLuminance(const Image& input, double sharpness = 0.4, double radius = 1.69);

} // namespace imaging
