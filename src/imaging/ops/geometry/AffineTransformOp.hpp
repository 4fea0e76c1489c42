#pragma once

// Moves an image by an affine transform (see Geometry.hpp): the extent becomes the bounding box
// of the transformed extent (infinite stays infinite). Each output pixel centre is mapped back
// through the inverse transform and the input is sampled there bilinearly (premultiplied, so
// edges fade to transparent). Sample positions within 1e-9 of a pixel centre are taken as that
// centre, so integer translations and quarter turns copy pixels exactly (whole-pixel
// translations do not sample at all: the input renders straight into the output). The identity
// returns the input itself; a singular transform gives the empty image.
//
// For reductions with better quality use transformed(…, highQualityDownsample = true) of
// resample/Downsample.hpp.

#include "imaging/Image.hpp"

namespace imaging {

Image transformed(const Image& input, const AffineTransform& transform);

} // namespace imaging
