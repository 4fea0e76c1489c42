#pragma once

// Shows `input` where the mask is white and `background` where it is black, mixing linearly in
// between: out = background + (input − background)·m for all four premultiplied channels, with
// m = clamp(0.2126 r + 0.7152 g + 0.0722 b, 0, 1), the luminance of the mask's linear colour.
// The extent is the union of the input's and the background's extents.
//
// When the input is the background followed by more per-pixel stages (an exposure of the same
// picture, as a graduated filter makes), the background is rendered once and only the extra
// stages are run on a copy, instead of rendering the shared picture twice.

#include "imaging/Image.hpp"

namespace imaging {

Image blendWithMask(const Image& input, const Image& background, const Image& mask);

} // namespace imaging
