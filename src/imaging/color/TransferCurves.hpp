#pragma once

// The sRGB transfer curve (IEC 61966-2-1) between linear light and encoded values, in four
// forms: exact double-precision functions (reference, tables), fast float versions for whole
// rows, interpolated tables for the working form of per-pixel stages, and lookup tables for
// integer samples.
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

// The curves by table, for the encoded working form of per-pixel stages (contrast, the colour
// mixer's cube), where a row is encoded and decoded again several times and the power is most
// of the cost. The power part is read from a table of chords in float-bit order, so the lookup
// needs no logarithm:
//   encode: x^(5/12) with x = 2^(12q + r)·m (0 ≤ r < 12, 1 ≤ m < 2) is 2^(5q)·(2^r·m)^(5/12),
//           a table over the twelve octaves 1 … 4096 in 128 equal steps per octave;
//   decode: y^(12/5) with y = 2^(5q + r)·m (0 ≤ r < 5) is 2^(12q)·(2^r·m)^(12/5), a table over
//           the five octaves 1 … 32 in 256 steps per octave;
// between entries the chord (linear interpolation on the float's mantissa), and the factor
// 2^(5q) or 2^(12q) added to the result's exponent. So every float has its entry, the
// extended range and negative values follow the curve as the exact forms do, and the error is
// relative (the bounds below, measured over every float from 0 to 256 against the exact
// curves). In encoded steps that is at most 0.11 of a 16-bit step either way for values from 0
// to white (a decoded value encoded exactly lands within 0.1 of a step of where it came from),
// 0.0004 of an 8-bit step: far below what an 8-bit output shows, and a fifth of a 16-bit
// output's own rounding (half a step). Encoded values above 2^50 (far outside any picture) decode
// to 2^120. The linear segments are exact as above. The results are the same for every machine and
// clone (integer and basic float arithmetic, no fused multiply-add).
struct SrgbCurveTables {
  static constexpr int encodeStepBits = 7; // 128 steps per octave
  static constexpr int encodeSteps = 1 << encodeStepBits;
  static constexpr int encodeOctaves = 12;
  static constexpr int decodeStepBits = 8;
  static constexpr int decodeSteps = 1 << decodeStepBits;
  static constexpr int decodeOctaves = 5;
  // Largest errors: of an encoded value, relative to its power term 1.055·x^(5/12), and for x
  // from 0 to 1 absolute; of a decoded value, relative.
  static constexpr double encodeRelativeError = 2.1e-6;
  static constexpr double encodeError = 1.6e-6;
  static constexpr double decodeRelativeError = 6.8e-6;
  // Per entry the value at the step's start and the rise to the next step's start.
  float encode[encodeOctaves * encodeSteps * 2];
  float decode[decodeOctaves * decodeSteps * 2];
};

const SrgbCurveTables& srgbCurveTables();

namespace detail {

// ⌊n / 12⌋ and ⌊n / 5⌋ by multiplication (exact for the ranges used below, checked at compile
// time), so the vector code needs no division.
constexpr std::uint32_t divideBy12(std::uint32_t n) {
  return (n * 2731u) >> 15;
}
constexpr std::uint32_t divideBy5(std::uint32_t n) {
  return (n * 6554u) >> 15;
}

constexpr bool quotientsExact() {
  for (std::uint32_t n = 0; n <= 255 + 5; ++n) {
    if (divideBy12(n) != n / 12) {
      return false;
    }
  }
  for (std::uint32_t n = 0; n <= 60; ++n) {
    if (divideBy5(n) != n / 5) {
      return false;
    }
  }
  return true;
}
static_assert(quotientsExact());

// Value plus fraction times rise of the entry, where the entry's index is the octave times the
// steps plus the mantissa's top bits, and the fraction the mantissa's remaining bits.
template <int stepBits>
[[gnu::always_inline]] inline float chord(const float* table, std::uint32_t octave,
                                          std::uint32_t bits) {
  constexpr int fractionBits = 23 - stepBits;
  const std::uint32_t step = (bits >> fractionBits) & ((1u << stepBits) - 1u);
  // A signed index: one that could wrap around keeps the compiler from vectorising the lookup.
  const int index = static_cast<int>((octave << stepBits) + step) * 2;
  const float fraction = static_cast<float>(bits & ((1u << fractionBits) - 1u)) *
                         (1.0f / static_cast<float>(1u << fractionBits));
  return table[index] + fraction * table[index + 1];
}

// `value` times 2^power, for results that stay normal floats.
[[gnu::always_inline]] inline float timesPowerOfTwo(float value, std::uint32_t power) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) + (power << 23));
}

// `condition ? a : b` by bit masks: as a plain select the compiler may move the table lookup
// behind a branch on the condition, which no longer vectorises.
[[gnu::always_inline]] inline float choose(bool condition, float a, float b) {
  const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) |
                              (std::bit_cast<std::uint32_t>(b) & ~mask));
}

} // namespace detail

[[gnu::always_inline]] inline float tableSrgbEncode(float x, const SrgbCurveTables& t) {
  const float ax = std::fabs(x);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(ax);
  // Biased exponent + 5 = 12·q' + r with q' = q + 11 (q as above); 0 … 260 for every float.
  const std::uint32_t shifted = (bits >> 23) + 5u;
  const std::uint32_t q = detail::divideBy12(shifted);
  const std::uint32_t r = shifted - q * 12u;
  const float power = detail::chord<SrgbCurveTables::encodeStepBits>(t.encode, r, bits);
  // 2^(5·(q' − 11)): unsigned wrap-around adds a negative power.
  const float curve = 1.055f * detail::timesPowerOfTwo(power, (q - 11u) * 5u) - 0.055f;
  const float result = detail::choose(ax <= 0.0031308f, 12.92f * ax, curve);
  return x < 0 ? -result : result;
}

[[gnu::always_inline]] inline float tableSrgbDecode(float v, const SrgbCurveTables& t) {
  const float av = std::fabs(v);
  const float y = (av + 0.055f) * (1.0f / 1.055f);
  // At least 0.052 and at most 2^50 (a NaN becomes 2^50 too): unbiased exponent −5 … 50.
  const float capped = detail::choose(y < 0x1p50f, y, 0x1p50f);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(capped);
  // Biased exponent − 122 = 5·q' + r with q' = q + 1; 0 … 55.
  const std::uint32_t shifted = (bits >> 23) - 122u;
  const std::uint32_t q = detail::divideBy5(shifted);
  const std::uint32_t r = shifted - q * 5u;
  const float power = detail::chord<SrgbCurveTables::decodeStepBits>(t.decode, r, bits);
  const float curve = detail::timesPowerOfTwo(power, (q - 1u) * 12u);
  const float result = detail::choose(av <= 0.04045f, av * (1.0f / 12.92f), curve);
  return v < 0 ? -result : result;
}

} // namespace imaging
