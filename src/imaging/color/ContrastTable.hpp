#pragma once

// Contrast about the encoded middle grey as one function of a straight linear value:
//   f(x) = decode((encode(x) − 0.5)·c + 0.5)
// with the exact sRGB curves (TransferCurves.hpp), read from a table instead of encoding,
// stretching and decoding every value: the table curves cost a power each way, and a contrast
// stage between two linear stages would pay both for every colour value.
//
// The table holds chords in float-bit order, as the table curves do: for |x| from 2^−24 up to
// 2^8, 32 octaves of 128 equal steps each, the value at each step's start and the rise to the
// next, once for positive and once for negative x (the sign bit set, −0 too; f is not odd: the
// stretch pivots on 0.5).
// Between entries the chord (linear interpolation on the float's mantissa); below 2^−24 the
// first entry's value. Values at or above 2^8 in magnitude (and NaN) are not in the table:
// the caller works them out the long way.
//
// The error, measured over floats from 0 to 2^8 of either sign against f with the exact
// curves, in encoded units (so as an output shows it), is at most `error` times the larger of
// 1 and the encoded value, for 0 < c ≤ `largestContrast` (the develop screen's contrast
// reaches 0.5 … 1.5): at most a quarter of a 16-bit step for values up to white, about what
// the table curves' own encode and decode give. Steeper contrasts have chords that bend more than
// that, and are worked out the long way.

#include "imaging/color/TransferCurves.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace imaging {

struct ContrastTable {
  static constexpr int stepBits = 7; // 128 steps per octave
  static constexpr int steps = 1 << stepBits;
  static constexpr int lowestOctave = -24;
  static constexpr int octaves = 32;
  static constexpr float limit = 0x1p8f; // |x| from here on is not in the table
  static constexpr double error = 3.5e-6;
  static constexpr double largestContrast = 1.5;
  static constexpr int entriesPerSign = octaves * steps * 2;

  float contrast = 1;
  // [sign][octave][step]: value and rise; sign 1 for negative x.
  float entries[2 * entriesPerSign];
};

// The table for contrast c (0 < c ≤ largestContrast), shared: the last few asked for are kept,
// since a drag or an export of many photos asks for the same contrast again and again.
std::shared_ptr<const ContrastTable> contrastTable(float contrast);

// f(x) by table, for |x| below ContrastTable::limit (any other value gives some finite value).
[[gnu::always_inline]] inline float tableContrast(float x, const ContrastTable& t) {
  constexpr std::uint32_t lowest = std::bit_cast<std::uint32_t>(0x1p-24f);
  constexpr std::uint32_t highest = std::bit_cast<std::uint32_t>(ContrastTable::limit) - 1u;
  // Branch-free (selects on integers and shifts), so that the lookup stays vector code.
  const std::uint32_t raw = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t magnitude = raw & 0x7fffffffu;
  const std::uint32_t raised = magnitude < lowest ? lowest : magnitude;
  const std::uint32_t bits = raised > highest ? highest : raised;
  // Octave from 2^−24 (0 … 31), the negative half's octaves after the positive half's.
  constexpr auto bias = static_cast<std::uint32_t>(127 + ContrastTable::lowestOctave);
  const std::uint32_t octave =
      (bits >> 23) - bias + (raw >> 31) * static_cast<std::uint32_t>(ContrastTable::octaves);
  return detail::chord<ContrastTable::stepBits>(t.entries, octave, bits);
}

// f(x) the long way, by the table curves: what a contrast stage computes on encoded values.
[[gnu::always_inline]] inline float curvesContrast(float x, float contrast,
                                                   const SrgbCurveTables& curves) {
  const float v = tableSrgbEncode(x, curves);
  return tableSrgbDecode((v - 0.5f) * contrast + 0.5f, curves);
}

} // namespace imaging
