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

// The cube over sRGB-encoded colours, for linear input and output: what
// srgbToLinearToneCurve(colorCube(linearToSrgbToneCurve(input), …)) makes. When the cube's
// colours lie in 0 … 1 and its alphas are 1 (as a colour mixer's do), in one pass per pixel with
// the unit-range curves (UnitSrgbCurves.hpp) instead of the table curves: the input is clamped
// to 0 … 1 before it is encoded rather than after, and a result differs from the three
// operations' by at most `encodedCubeChange` in encoded units, as an output shows it (measured
// over every 16-bit code in every channel, UnitSrgbCurvesTest: 1.8e-6, an eighth of a 16-bit
// step; an 8-bit output changes by one code where a value lay that close to a rounding boundary,
// 18 of 196,608 values there). Other cubes take the three operations.
inline constexpr double encodedCubeChange = 2e-6;
Image encodedColorCube(const Image& input, int dimension,
                       std::shared_ptr<const std::vector<float>> data);

} // namespace imaging
