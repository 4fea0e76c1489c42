#include "imaging/ops/color/Vignette.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/color/OctavePower.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace imaging;

// Every pixel of a picture against the formula in double precision: the polynomial (radius 1,
// intensities down to −2 and brightening ones) within a millionth of the exact factor; the fast
// power where the polynomial does not reach (radius 0.5, whose corners reach 1 + d² = 5;
// intensity 3, a power beyond the fits) within what it always gave.
TEST(VignetteTest, FactorsFollowTheFormulaOverEveryPixel) {
  const int width = 601, height = 401;
  const auto input = Image::fromBitmap(fixtures::makeSolidBitmap(width, height, 1, 1, 1));
  const double halfDiagonal = 0.5 * std::hypot(width, height);
  struct Case {
    double radius, intensity, tolerance;
  };
  const Case cases[] = {{1, -1, 1e-6},      {1, -0.4, 1e-6},  {1, 0.2, 1e-6},  {1, 0.6, 1e-6},
                        {1, 1, 1e-6},       {1, 1.4, 1e-6},   {1, 2, 1e-6},    {1, 3, 2.5e-6},
                        {0.5, 0.6, 2.5e-6}, {0.5, 2, 2.5e-6}, {0.5, 3, 2.5e-6}};
  for (const Case& c : cases) {
    const auto values =
        fixtures::renderLinear(vignette(input, c.radius, c.intensity), input.extent());
    double worst = 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const double dx = col + 0.5 - width / 2.0, dy = (height - 1 - row) + 0.5 - height / 2.0;
        const double d2 = (dx * dx + dy * dy) / (halfDiagonal * halfDiagonal * c.radius * c.radius);
        const double expected = std::pow(1 + d2, -2 * c.intensity);
        const float got = values[(static_cast<std::size_t>(row) * width + col) * 4];
        worst = std::max(worst, std::fabs(got - expected) / expected);
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.radius << " " << c.intensity;
  }
}

// The fits the vignette relies on: within the stated error by degree 12 for intensities up to
// 1.8 (powers 0 to −3.6; the develop screen's reach 2, whose strongest take the fast power).
TEST(VignetteTest, PolynomialsReachTheirErrorForPowersDownToMinusThreePointSix) {
  for (double p = -3.6; p < 0; p += 0.1) {
    bool fitted = false;
    for (int degree = 4; degree <= VignettePolynomial::largestDegree && !fitted; ++degree) {
      fitted = octavePowerError(fitOctavePower(p, degree), p) <= VignettePolynomial::error;
    }
    EXPECT_TRUE(fitted) << p;
  }
}

} // namespace
