#pragma once

// The part of an image inside a rectangle: the extent becomes the intersection, pixels outside
// it are transparent. A rectangle that contains the whole extent returns the input itself; a
// crop of a crop reads the original input directly.

#include "imaging/Image.hpp"

namespace imaging {

Image cropped(const Image& input, const Extent& rect);

} // namespace imaging
