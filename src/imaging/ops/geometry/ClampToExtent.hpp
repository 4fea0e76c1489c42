#pragma once

// Extends an image without bounds by repeating its edge pixels: the pixel at (x, y) is the
// input pixel at (clamp(x), clamp(y)) within the input's whole-pixel extent. The extent becomes
// infinite. An empty or already infinite input is returned as it is.

#include "imaging/Image.hpp"

namespace imaging {

Image clampedToExtent(const Image& input);

} // namespace imaging
