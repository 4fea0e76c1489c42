#include "imaging/color/TransferCurves.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace imaging;

TEST(TransferCurvesTest, FastCurvesStayWithinOnePartPerMillionOfTheExactOnes) {
  // A logarithmic sweep over the extended range, both signs; far above white (where the power
  // itself is large) the error may reach 3e-6.
  for (double magnitude = 1e-6; magnitude < 64; magnitude *= 1.0137) {
    const double tolerance = magnitude <= 16 ? 1e-6 : 3e-6;
    for (double x : {magnitude, -magnitude}) {
      const double encoded = srgbEncode(x);
      EXPECT_NEAR(fastSrgbEncode(static_cast<float>(x)), encoded,
                  tolerance * std::fabs(encoded) + 1e-9)
          << x;
      const double decoded = srgbDecode(x);
      EXPECT_NEAR(fastSrgbDecode(static_cast<float>(x)), decoded,
                  tolerance * std::fabs(decoded) + 1e-9)
          << x;
    }
  }
  EXPECT_EQ(fastSrgbEncode(0), 0);
  EXPECT_EQ(fastSrgbDecode(0), 0);
  EXPECT_NEAR(fastPow(2, 10), 1024, 1024e-6);
  EXPECT_NEAR(fastPow(0.5f, -2.4f), std::pow(0.5, -2.4), 1e-6 * std::pow(0.5, -2.4));
}

// The table curves against the exact ones: relative errors within the documented bounds over
// a sweep of the whole float range (every 997th float, both signs), and in encoded steps over
// every 16-bit code, where the working form meets the outputs.
TEST(TransferCurvesTest, TableCurvesStayWithinTheirDocumentedErrors) {
  const SrgbCurveTables& t = srgbCurveTables();
  const std::uint32_t top = std::bit_cast<std::uint32_t>(0x1p50f);
  for (std::uint32_t bits = 0; bits <= top; bits += 997) {
    const float magnitude = std::bit_cast<float>(bits);
    for (const float x : {magnitude, -magnitude}) {
      const double encoded = srgbEncode(x);
      const double power = std::fabs(encoded) + 0.055;
      const double encodeTolerance = std::fabs(x) <= 0.0031308
                                         ? 1e-6 * std::fabs(encoded) + 1e-40
                                         : SrgbCurveTables::encodeRelativeError * power;
      ASSERT_NEAR(tableSrgbEncode(x, t), encoded, encodeTolerance) << x;
      const double decoded = srgbDecode(x);
      const double decodeTolerance =
          std::fabs(x) <= 0.04045 ? 1e-6 * std::fabs(decoded) + 1e-40
                                  : SrgbCurveTables::decodeRelativeError * std::fabs(decoded);
      ASSERT_NEAR(tableSrgbDecode(x, t), decoded, decodeTolerance) << x;
    }
  }
  // Far above any picture the decode saturates, finite.
  EXPECT_EQ(tableSrgbDecode(0x1p60f, t), 0x1p120f);
  EXPECT_EQ(tableSrgbDecode(-0x1p60f, t), -0x1p120f);
  // Every 16-bit code: the linear value it stands for encodes back within 0.11 of a step, and
  // its decode lands within 0.1 of a step of it when encoded exactly.
  double worstEncode = 0, worstDecode = 0;
  for (int code = 0; code < 65536; ++code) {
    const double v = code / 65535.0;
    const double linear = srgbDecode(v);
    worstEncode = std::max(worstEncode, std::fabs(tableSrgbEncode(float(linear), t) - v));
    worstDecode = std::max(worstDecode, std::fabs(srgbEncode(tableSrgbDecode(float(v), t)) - v));
  }
  EXPECT_LE(worstEncode * 65535, 0.11);
  EXPECT_LE(worstDecode * 65535, 0.1);
  EXPECT_LE(worstEncode, SrgbCurveTables::encodeError);
  // So every 8-bit code survives a decode and an encode by table exactly.
  for (int code = 0; code < 256; ++code) {
    const float there = tableSrgbDecode(code / 255.0f, t);
    EXPECT_EQ(std::lround(tableSrgbEncode(there, t) * 255), code);
  }
}

TEST(TransferCurvesTest, TablesAgreeWithTheExactCurves) {
  const float* decode8 = srgbDecodeTable8();
  const float* decode16 = srgbDecodeTable16();
  for (int i = 0; i < 256; ++i) {
    EXPECT_FLOAT_EQ(decode8[i], static_cast<float>(srgbDecode(i / 255.0)));
  }
  for (int i = 0; i < 65536; i += 257) {
    EXPECT_FLOAT_EQ(decode16[i], static_cast<float>(srgbDecode(i / 65535.0)));
  }
  // Each 8-bit code decodes to a linear value whose table index encodes back to that code.
  const std::uint8_t* encode8 = srgbEncodeTable8();
  for (int code = 0; code < 256; ++code) {
    const int index = static_cast<int>(std::lround(decode8[code] * 65535.0));
    EXPECT_EQ(encode8[index], code);
  }
  EXPECT_EQ(encode8[static_cast<int>(0.5 * 65535 + 0.5)], 188);
}

} // namespace
