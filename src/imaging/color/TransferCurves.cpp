// Exact sRGB curves and the lookup tables built from them once per process.

#include "imaging/color/TransferCurves.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace imaging {

double srgbEncode(double linear) {
  const double a = std::fabs(linear);
  // The power needs the magnitude, since a negative base would give NaN; the sign is put back
  // afterwards.
  const double v = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
  return linear < 0 ? -v : v;
}

double srgbDecode(double encoded) {
  const double a = std::fabs(encoded);
  // The limit is the encoder's limit carried through its linear segment: 12.92 · 0.0031308 ≈
  // 0.04045.
  const double v = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return encoded < 0 ? -v : v;
}

namespace {

// Entries of a chord table for x^power over `octaves` octaves from 1 in `steps` steps each:
// the value at each step's start and the rise to the next one's.
void fillChords(float* table, int octaves, int steps, double power) {
  for (int octave = 0; octave < octaves; ++octave) {
    for (int step = 0; step < steps; ++step) {
      const double start = std::ldexp(1.0 + step / double(steps), octave);
      const double end = std::ldexp(1.0 + (step + 1) / double(steps), octave);
      const double value = std::pow(start, power);
      // Same layout as detail::chord reads: with 128 steps, octave 3 and step 64 start at 8 · 1.5
      // = 12 and lie at index (3 · 128 + 64) · 2 = 896.
      float* entry = table + (octave * steps + step) * 2;
      entry[0] = static_cast<float>(value);
      // Subtracted in double before rounding, since the rise is small beside the two values.
      entry[1] = static_cast<float>(std::pow(end, power) - value);
    }
  }
}

} // namespace

const SrgbCurveTables& srgbCurveTables() {
  // Built on the first call; the language makes other threads wait until the static is ready.
  static const SrgbCurveTables tables = [] {
    SrgbCurveTables t{};
    // 5/12 is 1/2.4 and 12/5 is 2.4. The tables hold the bare powers; tableSrgbEncode and
    // tableSrgbDecode apply the 1.055 and 0.055.
    fillChords(t.encode, SrgbCurveTables::encodeOctaves, SrgbCurveTables::encodeSteps, 5.0 / 12.0);
    fillChords(t.decode, SrgbCurveTables::decodeOctaves, SrgbCurveTables::decodeSteps, 12.0 / 5.0);
    return t;
  }();
  return tables;
}

const float* srgbDecodeTable8() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      // Codes 0 to 10 fall on the linear segment (10 / 255 ≈ 0.039), code 11 and up on the power.
      t[i] = static_cast<float>(srgbDecode(i / 255.0));
    }
    return t;
  }();
  return table.data();
}

const float* srgbDecodeTable16() {
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (int i = 0; i < 65536; ++i) {
      t[i] = static_cast<float>(srgbDecode(i / 65535.0));
    }
    return t;
  }();
  // The vector is never resized, so the pointer stays valid as long as the static lives.
  return table.data();
}

const std::uint8_t* srgbEncodeTable8() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(65536);
    for (int i = 0; i < 65536; ++i) {
      // The index covers 0 … 1, so the product stays within 0 … 255 and fits the byte: i = 32768
      // encodes to about 0.735, times 255 is 187.5, stored as 188.
      t[i] = static_cast<std::uint8_t>(std::lround(srgbEncode(i / 65535.0) * 255.0));
    }
    return t;
  }();
  return table.data();
}

} // namespace imaging
