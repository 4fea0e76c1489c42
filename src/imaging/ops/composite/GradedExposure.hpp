#pragma once

// Exposure in stops shown through a linear ramp, as one per-pixel stage:
//   blendWithMask(exposureAdjust(input, ev), input, linearGradient(point0, point1, color0, color1))
// pixel for pixel, without rendering the picture twice or the ramp at all. With m the ramp's
// weight at the pixel centre (the luminance of the gradient's colour there, clamped to 0…1, as
// BlendWithMask.hpp and LinearGradient.hpp define them), each colour channel becomes
//   c + (c·2^ev − c)·m
// and alpha is unchanged. Being linear in the colour, it works on premultiplied or straight
// pixels. An ev of 0 returns the input itself; the extent is the input's.

#include "imaging/Image.hpp"
#include "imaging/ops/generator/LinearGradient.hpp"

namespace imaging {

Image gradedExposure(const Image& input, double ev, const Point& point0, const Point& point1,
                     const Color& color0, const Color& color1);

} // namespace imaging
