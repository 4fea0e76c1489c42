#pragma once

// Encodes straight colours with the sRGB curve (see TransferCurves.hpp), mirrored for negative
// values and continued above 1; alpha unchanged. Used around operations defined on
// gamma-encoded values.

#include "imaging/Image.hpp"

namespace imaging {

Image linearToSrgbToneCurve(const Image& input);

} // namespace imaging
