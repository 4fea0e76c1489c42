#pragma once

// Converts between a raw file's white-balance multipliers and the temperature/tint pair the
// develop controls speak in, through the camera's colour matrix.
//
// Formula. The camera's response to the scene light is n = (1/mR, 1/mG, 1/mB) for multipliers m.
// XYZ = C⁻¹·n, where C is the camera matrix (XYZ → camera RGB, as in a DNG's ColorMatrix). XYZ is
// taken to CIE 1960 (u, v). The temperature T is the Planckian temperature whose locus point is
// nearest to (u, v) (Krystek's 1985 rational approximation of the locus, searched in mireds over
// 1000–100 000 K); the tint is 3000 · Duv, Duv being the signed distance from the locus along the
// normal that points towards green (v increasing). A positive tint therefore means the light is
// taken as greener, so the rendering turns more magenta; a higher temperature means a bluer
// light, so the rendering turns warmer — the same senses as common raw converters. The inverse
// walks back: locus(T) + (tint / 3000) · normal(T) → (u, v) → XYZ (Y = 1) → n = C·XYZ →
// m = 1/n, normalised to mG = 1.

namespace imaging {

struct Neutral {
  double temperature = 6500.0; // kelvin
  double tint = 0.0;           // 3000 × Duv
  bool operator==(const Neutral&) const = default;
};

// camXyz: rows are the camera's R, G, B channels, columns X, Y, Z.
Neutral neutralFromMultipliers(const double (&multipliers)[3], const double (&camXyz)[3][3]);
void multipliersFromNeutral(const Neutral& neutral, const double (&camXyz)[3][3],
                            double (&multipliers)[3]);

} // namespace imaging
