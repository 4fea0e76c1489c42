#pragma once

// White balance: the colour of the light described by `neutral` (a correlated colour
// temperature in kelvin and a tint) is made to look like the light described by `target`.
//
// A (temperature, tint) pair names a chromaticity: the Planckian locus point of the temperature
// in the CIE 1960 (u, v) diagram (Krystek's 1985 rational approximation, temperature bounded to
// 1000…40000 K), moved along the locus normal by tint / 3000 (the scale raw converters use;
// positive tint moves the neutral towards green, so a positive neutral tint turns the picture
// magenta). Both chromaticities become XYZ whites (Y = 1) and the pixels are adapted with the
// Bradford transform: M = XYZ→sRGB · B⁻¹ · diag(B·W_target / B·W_neutral) · B · sRGB→XYZ, one
// 3×3 matrix applied to linear (premultiplied) colours. A neutral equal to the target returns the
// input itself. The platform's default neutral and target are (6500, 0).

#include "imaging/Image.hpp"

#include <array>

namespace imaging {

struct WhiteNeutral {
  double temperature = 6500;
  double tint = 0;
  bool operator==(const WhiteNeutral&) const = default;
};

Image temperatureAndTint(const Image& input, const WhiteNeutral& neutral,
                         const WhiteNeutral& target = {});

// The matrix (row-major, linear sRGB) the operation applies; exposed for tests.
std::array<double, 9> whiteBalanceMatrix(const WhiteNeutral& neutral, const WhiteNeutral& target);

} // namespace imaging
