#pragma once

// Exposure in stops: every colour channel is multiplied by 2^ev (alpha unchanged). Being linear
// in the colour, it works on premultiplied pixels directly. An ev of 0 returns the input itself.

#include "imaging/Image.hpp"

namespace imaging {

Image exposureAdjust(const Image& input, double ev);

} // namespace imaging
