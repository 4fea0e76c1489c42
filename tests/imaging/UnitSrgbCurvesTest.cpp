#include "imaging/color/UnitSrgbCurves.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/ops/color/ColorCube.hpp"
#include "imaging/ops/color/SrgbToneCurves.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace imaging;

// Every 293rd float from 0 to 1 (3.6 million), every 16-bit code's value, and 1 itself.
std::vector<float> unitFloats() {
  std::vector<float> values;
  const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
  for (std::uint32_t bits = 0; bits < one; bits += 293) {
    values.push_back(std::bit_cast<float>(bits));
  }
  for (int code = 0; code < 65536; ++code) {
    values.push_back(static_cast<float>(code / 65535.0));
  }
  values.push_back(1.0f);
  return values;
}

TEST(UnitSrgbCurvesTest, StayWithinTheirDocumentedErrorsOfTheExactCurves) {
  const std::vector<float> in = unitFloats();
  std::vector<float> encoded(in.size()), decoded(in.size());
  unitSrgbEncode(in.data(), encoded.data(), static_cast<int>(in.size()));
  unitSrgbDecode(in.data(), decoded.data(), static_cast<int>(in.size()));
  double worstEncode = 0, worstDecode = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    worstEncode = std::max(worstEncode, std::fabs(encoded[i] - srgbEncode(in[i])));
    const double exact = srgbDecode(in[i]);
    worstDecode = std::max(worstDecode, std::fabs(decoded[i] - exact) / std::max(exact, 1e-30));
  }
  EXPECT_LE(worstEncode, UnitSrgbCurves::encodeError);
  EXPECT_LE(worstDecode, UnitSrgbCurves::decodeRelativeError);
  // Black and white exactly; outside 0 … 1 clamped, NaN to black.
  const float edges[] = {0.0f,
                         1.0f,
                         -0.5f,
                         7.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::infinity()};
  const float expected[] = {0, 1, 0, 1, 0, 0};
  float out[6];
  unitSrgbEncode(edges, out, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(out[i], expected[i], 1e-7) << i;
  }
  unitSrgbDecode(edges, out, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(out[i], expected[i], 1e-7) << i;
  }
}

using Entry = std::array<float, 4>;

// 256 × 256 linear pixels in which every 16-bit code appears in every channel (the channels
// walk the codes in different orders), and their renders through a cube both ways.
struct CubeRenders {
  std::vector<float> fused, threeSteps;
};

CubeRenders renderBothWays(int n, const std::shared_ptr<const std::vector<float>>& cube) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 256;
  bitmap->height = 256;
  bitmap->format = SampleFormat::F32;
  bitmap->encoding = Encoding::LinearSRGB;
  bitmap->data.resize(bitmap->rowBytes() * 256);
  for (std::uint32_t k = 0; k < 65536; ++k) {
    const float pixel[4] = {static_cast<float>(srgbDecode(k / 65535.0)),
                            static_cast<float>(srgbDecode(((k * 7919u) & 0xffffu) / 65535.0)),
                            static_cast<float>(srgbDecode(((k * 104729u) & 0xffffu) / 65535.0)),
                            1.0f};
    std::memcpy(bitmap->data.data() + k * 16, pixel, 16);
  }
  const Image input = Image::fromBitmap(bitmap);
  const Extent all{0, 0, 256, 256};
  return {fixtures::renderLinear(encodedColorCube(input, n, cube), all),
          fixtures::renderLinear(
              srgbToLinearToneCurve(colorCube(linearToSrgbToneCurve(input), n, cube)), all)};
}

// Against the three operations (table curves around the cube), as an output codes it: within
// the documented change in encoded units; a 16-bit output moves by well under half a step, an
// 8-bit one only where a value lay that close to a rounding boundary, and then by one code.
TEST(UnitSrgbCurvesTest, EncodedCubeChangesOutputsWithinItsDocumentedBound) {
  const auto mixing = [](float r, float g, float b) {
    return Entry{(r + g * g) / 2, std::sqrt(b * g), 1 - (1 - r) * (1 - b), 1};
  };
  const auto identity = [](float r, float g, float b) { return Entry{r, g, b, 1}; };
  for (const auto& [n, f] :
       {std::pair{33, +mixing}, std::pair{33, +identity}, std::pair{5, +mixing}}) {
    const CubeRenders renders = renderBothWays(n, fixtures::makeColourCube(n, f));
    double worst = 0;
    long changed8 = 0, worst8 = 0;
    for (std::size_t i = 0; i < renders.fused.size(); ++i) {
      if (i % 4 == 3) {
        EXPECT_EQ(renders.fused[i], renders.threeSteps[i]);
        continue;
      }
      const double a = srgbEncode(renders.fused[i]), b = srgbEncode(renders.threeSteps[i]);
      worst = std::max(worst, std::fabs(a - b));
      const long codeA = std::lround(a * 255), codeB = std::lround(b * 255);
      worst8 = std::max(worst8, std::labs(codeA - codeB));
      changed8 += codeA != codeB;
    }
    EXPECT_LE(worst, encodedCubeChange) << n;
    EXPECT_LT(worst * 65535, 0.5) << n;
    EXPECT_LE(worst8, 1) << n;
    EXPECT_LE(changed8, 65536 * 3 / 1000) << n;
  }
}

TEST(UnitSrgbCurvesTest, OtherCubesTakeTheThreeOperations) {
  const auto beyond = [](float r, float g, float b) { return Entry{r * 1.5f, g, b, 1}; };
  const auto translucent = [](float r, float g, float b) { return Entry{r, g, b, 0.5f}; };
  for (const auto f : {+beyond, +translucent}) {
    const CubeRenders renders = renderBothWays(9, fixtures::makeColourCube(9, f));
    EXPECT_EQ(renders.fused, renders.threeSteps);
  }
}

} // namespace
