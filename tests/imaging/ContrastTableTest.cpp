#include "imaging/color/ContrastTable.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/ops/color/ColorControls.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace imaging;

double exactContrast(double x, double c) {
  return srgbDecode((srgbEncode(x) - 0.5) * c + 0.5);
}

// Contrasts across the develop screen's range (1 + contrast / 2 for contrast −1 … 1, in steps
// of 0.04).
std::vector<float> contrasts() {
  std::vector<float> all;
  for (int step = -100; step <= 100; step += 4) {
    all.push_back(static_cast<float>(1 + 0.5 * (step / 100.0)));
  }
  return all;
}

TEST(ContrastTableTest, StaysWithinItsDocumentedErrorOfTheExactCurves) {
  constexpr std::uint32_t top = std::bit_cast<std::uint32_t>(ContrastTable::limit);
  for (const float c : {0.05f, 0.25f, 0.5f, 0.8f, 0.995f, 1.005f, 1.2f, 1.5f}) {
    const auto table = contrastTable(c);
    double worst = 0;
    for (std::uint32_t bits = 0; bits < top; bits += 4999) {
      const float magnitude = std::bit_cast<float>(bits);
      for (const float x : {magnitude, -magnitude}) {
        const double exact = srgbEncode(exactContrast(x, c));
        const double error = std::fabs(srgbEncode(tableContrast(x, *table)) - exact);
        worst = std::max(worst, error / std::max(1.0, std::fabs(exact)));
      }
    }
    EXPECT_LE(worst, ContrastTable::error) << c;
  }
}

// What the table changes against the long way (the table curves around the stretch): every
// 16-bit code as the input, for every contrast the develop screen makes, the output coded in
// 16 and in 8 bits. At most a third of a 16-bit step (0.0013 of an 8-bit step), so an 8-bit
// code changes only where the value lay that close to a rounding boundary, and then by one.
TEST(ContrastTableTest, ChangesOutputsByAThirdOfASixteenBitStepAtMost) {
  const SrgbCurveTables& curves = srgbCurveTables();
  double worst16 = 0;
  long worst8 = 0, changed8 = 0, codes = 0;
  for (const float c : contrasts()) {
    const auto table = contrastTable(c);
    for (int code = 0; code < 65536; ++code) {
      const auto x = static_cast<float>(srgbDecode(code / 65535.0));
      const double byTable = srgbEncode(tableContrast(x, *table));
      const double longWay = srgbEncode(curvesContrast(x, c, curves));
      worst16 = std::max(worst16, std::fabs(byTable - longWay) * 65535);
      const auto to8 = [](double v) { return std::lround(std::clamp(v, 0.0, 1.0) * 255); };
      worst8 = std::max(worst8, std::labs(to8(byTable) - to8(longWay)));
      changed8 += to8(byTable) != to8(longWay);
      ++codes;
    }
  }
  EXPECT_LE(worst16, 0.34);
  EXPECT_LE(worst8, 1);
  EXPECT_LE(changed8, codes / 10000);
}

TEST(ContrastTableTest, ValuesBeyondTheTableGoTheLongWay) {
  const SrgbCurveTables& curves = srgbCurveTables();
  const float c = 1.3f;
  // A row of values the table covers and of values it does not, through the stage.
  const std::vector<float> values = {0.2f,    300.0f, -1e6f, 0.0f,  -0.0f,   1e-30f, 0.5f,
                                     255.99f, 256.0f, 1.0f,  -2.0f, 0.0031f, 7.0f,   1e20f};
  const int width = static_cast<int>(values.size());
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = width;
  bitmap->height = 1;
  bitmap->format = SampleFormat::F32;
  bitmap->encoding = Encoding::LinearSRGB;
  bitmap->data.resize(bitmap->rowBytes());
  for (int i = 0; i < width; ++i) {
    const float v = values[static_cast<std::size_t>(i)];
    const float pixel[4] = {v, v, v, 1};
    std::memcpy(bitmap->data.data() + i * 16, pixel, sizeof pixel);
  }
  const Image input = Image::fromBitmap(bitmap);
  const std::vector<float> out =
      fixtures::renderLinear(colorControls(input, 1, 0, c), {0, 0, double(width), 1});
  const auto table = contrastTable(c);
  for (int i = 0; i < width; ++i) {
    // What the saturation stage before the contrast makes of a grey at saturation 1.
    const float grey = values[static_cast<std::size_t>(i)];
    const float y = 0.2126f * grey + 0.7152f * grey + 0.0722f * grey;
    const float v = y + 1.0f * (grey - y) + 0.0f;
    const float expected = std::fabs(v) < ContrastTable::limit ? tableContrast(v, *table)
                                                               : curvesContrast(v, c, curves);
    EXPECT_EQ(out[static_cast<std::size_t>(i) * 4], expected) << grey;
  }
}

TEST(ContrastTableTest, TablesAreSharedByContrast) {
  EXPECT_EQ(contrastTable(1.25f), contrastTable(1.25f));
  EXPECT_NE(contrastTable(1.25f), contrastTable(1.3f));
}

} // namespace
