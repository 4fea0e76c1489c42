#pragma once

// Decodes sRGB-encoded straight colours to linear light (see TransferCurves.hpp), the inverse of
// LinearToSrgbToneCurve, mirrored for negative values and continued above 1; alpha unchanged. Used
// around operations defined on gamma-encoded values.

#include "imaging/Image.hpp"

namespace imaging {

Image srgbToLinearToneCurve(const Image& input);

} // namespace imaging
