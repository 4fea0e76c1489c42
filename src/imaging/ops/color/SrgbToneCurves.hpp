#pragma once

// The sRGB curve as an operation, both ways, for operations defined on gamma-encoded values:
// they run between linearToSrgbToneCurve and srgbToLinearToneCurve. The curve (see
// TransferCurves.hpp) is applied to straight colours, mirrored for negative values and continued
// above 1; alpha is unchanged.

#include "imaging/Image.hpp"

namespace imaging {

// Encodes linear colours with the sRGB curve.
Image linearToSrgbToneCurve(const Image& input);

// Decodes sRGB-encoded colours to linear light; the inverse of linearToSrgbToneCurve.
Image srgbToLinearToneCurve(const Image& input);

} // namespace imaging
