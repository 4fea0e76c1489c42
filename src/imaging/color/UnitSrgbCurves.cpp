// The unit-range sRGB polynomials, fitted once per process to the exact powers.

#include "imaging/color/UnitSrgbCurves.hpp"

#include "imaging/color/OctavePower.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// count values through one of the curves, eight at a time (the last block padded with zeros).
IMAGING_VECTOR_CLONES
void curveValues(const float* __restrict in, float* __restrict out, int count,
                 const UnitSrgbCurves& t, bool encode) {
  for (int i = 0; i < count; i += 8) {
    float block[8] = {};
    // With count = 10 the blocks take 8 and 2 values; only n are copied in and out, so nothing
    // past the end of either array is touched.
    const int n = count - i < 8 ? count - i : 8;
    std::memcpy(block, in + i, sizeof(float) * static_cast<std::size_t>(n));
    unitcurves::Float8 x;
    std::memcpy(&x, block, sizeof x);
    if (encode) {
      unitSrgbEncode(x, t);
    } else {
      unitSrgbDecode(x, t);
    }
    std::memcpy(block, &x, sizeof x);
    std::memcpy(out + i, block, sizeof(float) * static_cast<std::size_t>(n));
  }
}

} // namespace

// Both powers are split as (2^e · m)^p = 2^(e·p) · m^p: the fitted polynomial covers m, the scale
// tables cover 2^(e·p).
const UnitSrgbCurves& unitSrgbCurves() {
  static const UnitSrgbCurves curves = [] {
    UnitSrgbCurves t{};
    const std::vector<float> encode = fitOctavePower(1 / 2.4, UnitSrgbCurves::encodeDegree);
    const std::vector<float> decode = fitOctavePower(2.4, UnitSrgbCurves::decodeDegree);
    std::copy(encode.begin(), encode.end(), t.encodePower);
    std::copy(decode.begin(), decode.end(), t.decodePower);
    // The power segment starts at 0.0031308, between 2^−9 and 2^−8, so no lower octave is needed;
    // e = 0 is there for 1. The factor 1.055 is folded into the scale.
    for (int e = -9; e <= 0; ++e) {
      t.encodeScale[e + 9] = static_cast<float>(1.055 * std::exp2(e / 2.4));
    }
    // The smallest base here is (0.04045 + 0.055) / 1.055 ≈ 0.0905, between 2^−4 and 2^−3, hence
    // five entries.
    for (int e = -4; e <= 0; ++e) {
      t.decodeScale[e + 4] = static_cast<float>(std::exp2(e * 2.4));
    }
    return t;
  }();
  return curves;
}

// The arrays must not overlap, because curveValues takes them as __restrict.
void unitSrgbEncode(const float* in, float* out, int count) {
  curveValues(in, out, count, unitSrgbCurves(), true);
}

void unitSrgbDecode(const float* in, float* out, int count) {
  curveValues(in, out, count, unitSrgbCurves(), false);
}

} // namespace imaging
