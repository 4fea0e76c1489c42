#include "imaging/color/TransferCurves.hpp"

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
