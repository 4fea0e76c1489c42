#pragma once

// The sRGB transfer curve (IEC 61966-2-1) between linear light and encoded values, in three
// forms: exact double-precision functions (reference, tables), fast float versions for whole
// rows, and lookup tables for integer samples.
//
// Encode: v = 12.92·x for x ≤ 0.0031308, else 1.055·x^(1/2.4) − 0.055.
// Decode: x = v / 12.92 for v ≤ 0.04045, else ((v + 0.055) / 1.055)^2.4.
// Negative values are mirrored (f(−x) = −f(x)) and values above 1 follow the curve, as in the
// platform's extended-range sRGB spaces.
//
// The fast versions compute the power as 2^(p·log2 x) with short polynomials (relative error
// below 1e-6 for values up to 16, below 3e-6 up to 64); they use only basic arithmetic and bit
// operations, so the compiler vectorises them and every machine gets the same bits.

#include <bit>
#include <cmath>
#include <cstdint>

namespace imaging {

double srgbEncode(double linear);
double srgbDecode(double encoded);

// 256 linear values for 8-bit sRGB-encoded samples.
const float* srgbDecodeTable8();
// 65,536 linear values for 16-bit sRGB-encoded samples.
const float* srgbDecodeTable16();
// 65,536 8-bit codes: entry i is round(255 · encode(i / 65535)). Index with round(x · 65535) of
// a linear value clamped to 0…1; the result is within one code of the exact rounding.
const std::uint8_t* srgbEncodeTable8();

// log2 of a positive finite float.
[[gnu::always_inline]] inline float fastLog2(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xffu) - 127);
  float m = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u); // 1 ≤ m < 2
  const bool high = m > 1.41421356f;
  m = high ? m * 0.5f : m;
  exponent = high ? exponent + 1.0f : exponent;
  // log2(m) = 2/ln2 · atanh(t), t = (m − 1)/(m + 1), |t| ≤ 0.172; the first omitted term of
  // the series is below 5e-8.
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float series = 2.885390082f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * 0.412198583f));
  return exponent + t * series;
}

// 2^y, with y clamped to the normal float range.
[[gnu::always_inline]] inline float fastExp2(float y) {
  y = y < -126.0f ? -126.0f : (y > 127.0f ? 127.0f : y);
  const int whole = static_cast<int>(y + 127.5f) - 127; // round to nearest
  const float f = y - static_cast<float>(whole);        // −0.5 ≤ f ≤ 0.5
  // Taylor series of e^(f·ln2) to degree 6: relative error below 1.3e-7 for |f| ≤ 0.5.
  const float p =
      1.0f + f * (0.693147181f +
                  f * (0.240226507f +
                       f * (0.0555041087f +
                            f * (0.00961812911f + f * (0.00133335581f + f * 0.000154035304f)))));
  return p * std::bit_cast<float>(static_cast<std::uint32_t>(whole + 127) << 23);
}

[[gnu::always_inline]] inline float fastPow(float x, float power) {
  return fastExp2(power * fastLog2(x));
}

[[gnu::always_inline]] inline float fastSrgbEncode(float x) {
  const float ax = std::fabs(x);
  const float curve = 1.055f * fastPow(ax > 1e-30f ? ax : 1e-30f, 1.0f / 2.4f) - 0.055f;
  const float result = ax <= 0.0031308f ? 12.92f * ax : curve;
  return x < 0 ? -result : result;
}

[[gnu::always_inline]] inline float fastSrgbDecode(float v) {
  const float av = std::fabs(v);
  const float curve = fastPow((av + 0.055f) * (1.0f / 1.055f), 2.4f);
  const float result = av <= 0.04045f ? av * (1.0f / 12.92f) : curve;
  return v < 0 ? -result : result;
}

} // namespace imaging
