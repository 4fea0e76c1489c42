#pragma once

// The sRGB curves (TransferCurves.hpp) for values from 0 to 1 only, as short polynomials with no
// table lookups: for a stage whose input is clamped to 0 … 1 anyway (a colour cube's lookup) and
// whose output stays there (the cube's entries). Eight values at a time in vector registers;
// the table curves' lookups cost a load per value and lane, most of their time.
//
// A value x = 2^e·m (1 ≤ m < 2) has x^p = 2^(p·e)·m^p: one polynomial in s = 2m − 3 for m^p
// (Chebyshev interpolation of the exact power, worked out once per process in double
// precision; degree 7 for encoding, 6 for decoding), times a factor per octave e picked by a
// vector permute.
//   encode: x ≤ 0.0031308 gives 12.92·x; above, 1.055·x^(1/2.4) − 0.055 (octaves 2^−9 … 1);
//   decode: v ≤ 0.04045 gives v / 12.92; above, u^2.4 with u = (v + 0.055) / 1.055 (octaves
//           2^−4 … 1).
// Inputs are clamped to 0 … 1 first (NaN to 0). The largest errors against the exact curves,
// measured over floats from 0 to 1 (UnitSrgbCurvesTest), are the constants below: an encoded
// value within a hundredth of a 16-bit step, a decoded value within 0.6 millionths of itself,
// closer than the table curves. Every machine and clone computes the same bits (basic
// float arithmetic and permutes).

#include "imaging/Vectorize.hpp"

#include <cstdint>
#include <cstring>

namespace imaging {

struct UnitSrgbCurves {
  static constexpr int encodeDegree = 7;
  static constexpr int decodeDegree = 6;
  // Largest errors: of an encoded value, absolute; of a decoded value, relative.
  static constexpr double encodeError = 2e-7;
  static constexpr double decodeRelativeError = 6e-7;
  // Coefficients of s^0, s^1, …; the factors 1.055·2^(e·5/12) at e + 9 for e = −9 … 0, and
  // 2^(e·2.4) at e + 4 for e = −4 … 0 (other entries unused).
  float encodePower[encodeDegree + 1];
  float encodeScale[16];
  float decodePower[decodeDegree + 1];
  float decodeScale[8];
};

const UnitSrgbCurves& unitSrgbCurves();

namespace unitcurves {

// GCC vector types, passed by reference: by value they would change the ABI between clones.
// A cast between them reinterprets the bits (std::bit_cast would return one by value).
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

IMAGING_INLINE inline void clampToUnit(Float8& x) {
  x = x > 0.0f ? x : 0.0f; // NaN fails the comparison: 0
  x = x < 1.0f ? x : 1.0f;
}

// Σ c[k]·s^k by Horner's rule, with s = 2m − 3 for the mantissa m of x (exact).
template <int degree>
IMAGING_INLINE inline void power(const Float8& x, const float* c, Float8& result) {
  const Int8 bits = (Int8)x;
  const Float8 m = (Float8)((bits & 0x7fffff) | 0x3f800000);
  const Float8 s = (m + m) - 3.0f;
  Float8 p = Float8{} + c[degree];
  for (int k = degree - 1; k >= 0; --k) {
    p = p * s + c[k];
  }
  result = p;
}

// The factor of x's octave from `scale`, whose entry 0 is the octave 2^lowest.
IMAGING_INLINE inline void octaveScale(const Float8& x, int lowest, const float* scale,
                                       Float8& result) {
  Int8 index = ((Int8)x >> 23) - (127 + lowest);
  index = index < 0 ? 0 : index;
  Float8 low, high;
  std::memcpy(&low, scale, sizeof low);
  std::memcpy(&high, scale + 8, sizeof high);
  result = index < 8 ? __builtin_shuffle(low, index) : __builtin_shuffle(high, index & 7);
}

} // namespace unitcurves

// Eight values, clamped to 0 … 1 first, encoded in place.
IMAGING_INLINE inline void unitSrgbEncode(unitcurves::Float8& x, const UnitSrgbCurves& t) {
  using namespace unitcurves;
  clampToUnit(x);
  Float8 p, scale;
  power<UnitSrgbCurves::encodeDegree>(x, t.encodePower, p);
  octaveScale(x, -9, t.encodeScale, scale);
  const Float8 curve = scale * p - 0.055f;
  const Float8 belowWhite = x < 1.0f ? curve : 1.0f; // white exactly, as the exact curve
  x = x <= 0.0031308f ? 12.92f * x : belowWhite;
}

// Eight values, clamped to 0 … 1 first, decoded in place.
IMAGING_INLINE inline void unitSrgbDecode(unitcurves::Float8& v, const UnitSrgbCurves& t) {
  using namespace unitcurves;
  clampToUnit(v);
  const Float8 u = (v + 0.055f) * (1.0f / 1.055f);
  Float8 p, scale;
  power<UnitSrgbCurves::decodeDegree>(u, t.decodePower, p);
  // u is at least 0.052: octave −5 and above; −5 happens only where v is on the line.
  Float8 low;
  std::memcpy(&low, t.decodeScale, sizeof low);
  Int8 index = ((Int8)u >> 23) - (127 - 4);
  index = index < 0 ? 0 : index;
  scale = __builtin_shuffle(low, index);
  const Float8 curve = scale * p;
  v = v <= 0.04045f ? v * (1.0f / 12.92f) : curve;
}

// The curves over arrays (for tests and whole planes): count values from `in` to `out`.
void unitSrgbEncode(const float* in, float* out, int count);
void unitSrgbDecode(const float* in, float* out, int count);

} // namespace imaging
