#pragma once

// A three-dimensional colour lookup table: `dimension`³ entries of four floats (R, G, B, A),
// red varying fastest, then green, then blue. Each straight colour, clamped to 0…1, is looked
// up by trilinear interpolation between the eight surrounding entries; the result's colour is
// the interpolated colour and its alpha the input alpha times the interpolated alpha.
// Throws ImagingError when the dimension is outside 2…128 or the data has the wrong size.

#include "imaging/Image.hpp"

#include <memory>
#include <vector>

namespace imaging {

Image colorCube(const Image& input, int dimension, std::shared_ptr<const std::vector<float>> data);

} // namespace imaging
