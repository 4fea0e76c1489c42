#include "imaging/Half.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace imaging;

TEST(HalfTest, EveryHalfSurvivesARoundTrip) {
  for (std::uint32_t bits = 0; bits < 65536; ++bits) {
    const auto half = static_cast<std::uint16_t>(bits);
    const float value = halfToFloat(half);
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(value))));
      continue;
    }
    ASSERT_EQ(floatToHalf(value), half) << bits;
  }
}

TEST(HalfTest, RoundsToNearestEvenAndSaturatesToInfinity) {
  struct Case {
    float value;
    std::uint16_t half;
  };
  const Case cases[] = {
      {1.0f, 0x3c00},
      {-2.0f, 0xc000},
      {1.0f + 1.0f / 2048, 0x3c00}, // tie: stays even
      {1.0f + 3.0f / 2048, 0x3c02}, // tie: rounds up to even
      {65504.0f, 0x7bff},           // largest finite
      {65520.0f, 0x7c00},           // rounds to infinity
      {std::numeric_limits<float>::infinity(), 0x7c00},
      {5.9604645e-08f, 0x0001}, // smallest subnormal
      {2.9802322e-08f, 0x0000}, // half of it: tie to even (zero)
      {0.5f, 0x3800},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
  }
}

} // namespace
