#pragma once

// High-quality reduction, as libvips' thumbnail path does it: an integer box pre-shrink (each
// output of the shrink is the mean of a k × k block, blocks aligned to pixel 0) while the
// remaining reduction would be at least 2× — k = floor(1 / (2·scale)) per axis — followed by a
// separable Lanczos-3 reduction by the remaining factor r = scale·k:
//   out(o) = Σ_j w_j · in(j) / Σ_j w_j,  w_j = L3((j − c)·r),  c = (o + 0.5)/r − 0.5,
//   L3(x) = sinc(x)·sinc(x/3) for |x| < 3, else 0,
// over the j within 3/r of c, vertically first, then horizontally. Weights depend only on the
// output index, so tiles meet seamlessly. The image is scaled about the origin: the pixel centre
// (x, y) of the output samples the input around (x / scaleX, y / scaleY); the extent is scaled.
// Input outside its extent is transparent; clamp the input to its extent first for clean edges.
//
// A factor of 1 on an axis leaves that axis untouched; factors above 1 (enlargement) are done
// by bilinear sampling. Non-positive factors give the empty image.

#include "imaging/Image.hpp"

namespace imaging {

Image downsampled(const Image& input, double scaleX, double scaleY);

// An affine transform whose reductions use the high-quality path when asked: an axis-aligned
// scale (no rotation or shear) with both factors at most 1 is done by downsampled() followed by
// the translation; every other transform by bilinear sampling (AffineTransformOp.hpp).
Image transformed(const Image& input, const AffineTransform& transform, bool highQualityDownsample);

} // namespace imaging
