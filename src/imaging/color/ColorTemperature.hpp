#pragma once

// Correlated colour temperature and tint as a chromaticity: the colour science shared by raw
// white balance (multipliers ↔ temperature/tint) and the white-balance operation.
//
// A (temperature, tint) pair names a point of the CIE 1960 (u, v) diagram: the Planckian locus
// point of the temperature (Krystek's 1985 rational approximation), moved along the locus normal
// that points towards green (v increasing) by tint / 3000 — tint is 3000 · Duv, the scale raw
// converters use. Callers bound the temperature to the range they accept.

#include <array>
#include <optional>

namespace imaging {

// A chromaticity in the CIE 1960 UCS diagram.
struct Uv {
  double u;
  double v;
};

// Tint units per unit of Duv.
constexpr double tintScale = 3000.0;

// The Planckian locus point of a temperature in kelvin.
Uv planckianLocus(double kelvin);

// Unit normal of the locus at `kelvin`, pointing towards increasing v (green).
Uv planckianNormal(double kelvin);

// The chromaticity of a temperature and tint: locus point + (tint / 3000) · normal.
Uv chromaticityOf(double kelvin, double tint);

// (u, v) of an XYZ colour; none when X + 15Y + 3Z ≤ 0 (no light, or not a colour).
std::optional<Uv> chromaticityOfXyz(const std::array<double, 3>& xyz);

// The XYZ colour of chromaticity `uv` with luminance Y = 1.
std::array<double, 3> xyzOfChromaticity(Uv uv);

} // namespace imaging
