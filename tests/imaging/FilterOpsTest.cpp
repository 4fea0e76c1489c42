/*
 * Checks filters, compositing and gradients by rendering small images to linear floats and
 * comparing them with values from a formula or with the untouched input. Operations take and
 * return Image values, and renderLinear turns the result into a flat array of four floats per
 * pixel, top row first, with straight alpha. Pixel i of a single row therefore starts at i * 4.
 * Neighbourhood filters run through withEdges, so the picture's border does not disturb the
 * numbers. The expected values rely on inputs being tagged as linear or rendered the same way as
 * the result.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/composite/BlendWithMask.hpp"
#include "imaging/ops/composite/SourceOver.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/generator/LinearGradient.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace imaging;

// A linear-float image from rows of grey levels given top row first.
Image greyRows(const std::vector<std::vector<float>>& rows) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->height = static_cast<int>(rows.size());
  // The first row sets the width, so there must be at least one row and all rows must have the
  // same length.
  bitmap->width = static_cast<int>(rows[0].size());
  bitmap->format = SampleFormat::F32;
  // Tagging the data as linear keeps the grey levels as given: 0.2 put in is 0.2 when rendered,
  // with no transfer curve between.
  bitmap->encoding = Encoding::LinearSRGB;
  bitmap->data.resize(bitmap->rowBytes() * rows.size());
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const float v = rows[y][x];
      const float px[4] = {v, v, v, 1};
      // One pixel is four floats, 16 bytes, and rows follow each other without padding. In a
      // picture 20 wide, pixel 3 of row 1 goes to byte (20 + 3) * 16 = 368.
      std::memcpy(bitmap->data.data() + (y * rows[y].size() + x) * 16, px, 16);
    }
  }
  return Image::fromBitmap(bitmap);
}

// A 12 × 1 step: dark left half, bright right half.
Image step() {
  return greyRows(
      {std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f}});
}

// The order matters. Clamping first gives the filter repeated edge pixels to read instead of
// transparent ones, which would otherwise mix into the border. That makes the image endless, so
// the crop comes last and restores the original extent.
Image withEdges(const Image& image, const std::function<Image(const Image&)>& filter) {
  return cropped(filter(clampedToExtent(image)), image.extent());
}

TEST(FilterOpsTest, NeighbourhoodFiltersLeaveFlatPicturesAloneAndKeepTheExtent) {
  const auto flat = Image::fromBitmap(fixtures::makeSolidBitmap(9, 7, 0.3f, 0.5f, 0.7f));
  // In a flat picture every neighbour equals the pixel itself, so there is no detail to sharpen
  // and no noise to average. Whatever the strength, the input must come back.
  const std::vector<std::function<Image(const Image&)>> filters = {
      [](const Image& i) { return sharpenLuminance(i, 2, 1.69); },
      [](const Image& i) { return noiseReduction(i, 0.05, 0); },
      [](const Image& i) { return noiseReduction(i, 0.05, 1); },
  };
  for (const auto& filter : filters) {
    const auto image = withEdges(flat, filter);
    EXPECT_EQ(image.extent(), flat.extent());
    const auto values = fixtures::renderLinear(image, image.extent());
    for (std::size_t i = 0; i < values.size(); i += 4) {
      EXPECT_NEAR(values[i], 0.3f, 1e-6);
      EXPECT_NEAR(values[i + 1], 0.5f, 1e-6);
      EXPECT_NEAR(values[i + 2], 0.7f, 1e-6);
      EXPECT_EQ(values[i + 3], 1.0f);
    }
  }
  // A zero in the second argument must hand back the input as isSameAs understands it, which is
  // stricter than rendering to equal pixels.
  EXPECT_TRUE(sharpenLuminance(flat, 0, 1.69).isSameAs(flat));
  EXPECT_TRUE(noiseReduction(flat, 0, 0).isSameAs(flat));
}

TEST(FilterOpsTest, SharpeningOvershootsEdgesAndKeepsChroma) {
  // The picture is one row high, so rows above and below are clamped copies of it and only the
  // horizontal step between pixels 5 and 6 has an effect.
  const auto values = fixtures::renderLinear(
      withEdges(step(), [](const Image& i) { return sharpenLuminance(i, 1, 1); }), {0, 0, 12, 1});
  EXPECT_LT(values[5 * 4], 0.2f);     // dark side of the edge gets darker
  EXPECT_GT(values[6 * 4], 0.6f);     // bright side brighter
  EXPECT_NEAR(values[0], 0.2f, 1e-6); // far from the edge nothing changes
  EXPECT_NEAR(values[11 * 4], 0.6f, 1e-6);
  // The same amount is added to each channel: colour differences survive.
  const auto colour =
      Image::fromBitmap(fixtures::makeTestBitmap(16, 16, SampleFormat::F32, Encoding::LinearSRGB));
  const auto before = fixtures::renderLinear(colour, colour.extent());
  const auto after = fixtures::renderLinear(
      withEdges(colour, [](const Image& i) { return sharpenLuminance(i, 1.5, 1.69); }),
      colour.extent());
  for (std::size_t i = 0; i < before.size(); i += 4) {
    // Adding one amount d to every channel cancels in the difference: 0.5 and 0.3 with d = 0.1
    // become 0.6 and 0.4, still 0.2 apart.
    EXPECT_NEAR(after[i] - after[i + 1], before[i] - before[i + 1], 1e-5);
    EXPECT_NEAR(after[i + 2] - after[i + 1], before[i + 2] - before[i + 1], 1e-5);
  }
}

TEST(FilterOpsTest, NoiseReductionSmoothsSmallDifferencesAndKeepsEdges) {
  // The fixed seed repeats the same picture on each run, but normal_distribution may turn it into
  // other numbers in another standard library, so the checks below use limits, not exact values.
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0, 0.01f);
  std::vector<std::vector<float>> rows(20, std::vector<float>(20));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The noise has a deviation of 0.01 and the step is 0.7 high. The 0.08 given to the filter
      // lies between them, so the first should be smoothed and the second kept.
      rows[y][x] = (x < 10 ? 0.1f : 0.8f) + noise(random);
    }
  }
  const auto input = greyRows(rows);
  const auto output = fixtures::renderLinear(
      withEdges(input, [](const Image& i) { return noiseReduction(i, 0.08, 0); }), input.extent());
  // Standard deviation of the red channel over columns x0 up to but not including x1. Rows 2 to 17
  // are used, and the callers' column ranges also stay two pixels away from the border and the
  // step.
  auto spread = [&](const std::vector<float>& v, int x0, int x1) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 2; y < 18; ++y) {
      for (int x = x0; x < x1; ++x) {
        const double s = v[(y * 20 + x) * 4];
        sum += s;
        sum2 += s * s;
        ++n;
      }
    }
    // Mean of the squares minus square of the mean. For 0.09 and 0.11 that is 0.0101 − 0.01 =
    // 0.0001, whose root is 0.01.
    return std::sqrt(sum2 / n - (sum / n) * (sum / n));
  };
  const auto original = fixtures::renderLinear(input, input.extent());
  EXPECT_LT(spread(output, 2, 8), 0.7 * spread(original, 2, 8));
  EXPECT_LT(spread(output, 12, 18), 0.7 * spread(original, 12, 18));
  // Across the edge nothing leaks: each side keeps its level.
  for (int y = 0; y < 20; ++y) {
    // Columns 9 and 10 touch the step. An even mix of both sides would be near 0.45 and fail both
    // limits.
    EXPECT_LT(output[(y * 20 + 9) * 4], 0.2f);
    EXPECT_GT(output[(y * 20 + 10) * 4], 0.7f);
  }
}

TEST(FilterOpsTest, LinearGradientRampsBetweenItsPointsWithoutBounds) {
  const auto gradient = linearGradient({0, 0}, {10, 0}, {1, 1, 1, 1}, {0, 0, 0, 1});
  EXPECT_TRUE(gradient.extent().isInfinite());
  // Starts two pixels before the first point and ends two after the second, to see both flat ends.
  // Row 7 is off the line between the points, so the ramp must depend on x alone.
  const auto values = fixtures::renderLinear(gradient, {-2, 7, 14, 1});
  for (int i = 0; i < 14; ++i) {
    // Colours are taken at pixel centres: i = 2 is x = 0.5 and gives 0.95, while i = 0 is x = −1.5
    // and is clamped to 1.
    const double x = i - 2 + 0.5;
    const double expected = 1 - std::clamp(x / 10, 0.0, 1.0);
    EXPECT_NEAR(values[i * 4], expected, 1e-6) << i;
    EXPECT_EQ(values[i * 4 + 3], 1.0f);
  }
  // Equal points leave a ramp of zero length, with no direction to measure along. The second
  // colour must then be used, so green is 1.
  const auto same = linearGradient({3, 3}, {3, 3}, {1, 0, 0, 1}, {0, 1, 0, 1});
  EXPECT_EQ(fixtures::renderLinear(same, {0, 0, 1, 1})[1], 1.0f);
}

TEST(FilterOpsTest, BlendWithMaskMixesByMaskLuminance) {
  const auto background = Image::fromBitmap(fixtures::makeSolidBitmap(4, 1, 0.2f, 0.4f, 0.6f));
  const auto input = Image::fromBitmap(fixtures::makeSolidBitmap(4, 1, 1, 0.5f, 0, 1));
  const auto mask = greyRows({{1, 0, 0.5f, 0.25f}});
  const auto values = fixtures::renderLinear(blendWithMask(input, background, mask), {0, 0, 4, 1});
  const float weights[4] = {1, 0, 0.5f, 0.25f};
  const float bg[3] = {0.2f, 0.4f, 0.6f}, fg[3] = {1, 0.5f, 0};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) {
      // For the last pixel's red this is 0.2 + (1 − 0.2) * 0.25 = 0.4.
      EXPECT_NEAR(values[i * 4 + c], bg[c] + (fg[c] - bg[c]) * weights[i], 1e-6) << i;
    }
  }
  // An exposure of the background itself (or of the background's own chain) takes the shared
  // path; it must give what the formula gives from the separately rendered parts.
  const auto picture =
      Image::fromBitmap(fixtures::makeTestBitmap(6, 5, SampleFormat::U8, Encoding::SRGB, true));
  const auto ramp =
      cropped(linearGradient({0, 0}, {6, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}), picture.extent());
  const auto graded = colorControls(picture, 1.3);
  for (const auto& base : {picture, graded}) {
    const auto exposed = exposureAdjust(base, 1);
    const auto blended = fixtures::renderLinear(blendWithMask(exposed, base, ramp), base.extent());
    const auto a = fixtures::renderLinear(exposed, base.extent());
    const auto b = fixtures::renderLinear(base, base.extent());
    const auto m = fixtures::renderLinear(ramp, base.extent());
    for (std::size_t i = 0; i < blended.size(); ++i) {
      // i / 4 * 4 rounds down to the first sample of the pixel: for i = 10 that is 8, and its
      // alpha is at 11.
      const float weight = m[i / 4 * 4]; // grey mask: luminance = red
      const float alpha = blended[i / 4 * 4 + 3];
      // Compare premultiplied values (the renders above are straight).
      const float pa = i % 4 == 3 ? a[i] : a[i] * a[i / 4 * 4 + 3];
      const float pb = i % 4 == 3 ? b[i] : b[i] * b[i / 4 * 4 + 3];
      const float mine = i % 4 == 3 ? blended[i] : blended[i] * alpha;
      EXPECT_NEAR(mine, pb + (pa - pb) * weight, 1e-6) << i;
    }
  }
  // The background covers only the left half here, yet the result must still reach across the
  // whole input.
  EXPECT_EQ(blendWithMask(input, cropped(background, {0, 0, 2, 1}), mask).extent(),
            (Extent{0, 0, 4, 1}));
}

TEST(FilterOpsTest, SourceOverLaysPremultipliedColourOnTop) {
  const auto background = Image::fromBitmap(fixtures::makeSolidBitmap(4, 2, 0.2f, 0.4f, 0.6f));
  // Both images start at the origin and y points up, so this 2 × 1 patch lies over the left half
  // of the bottom row.
  const auto text = Image::fromBitmap(fixtures::makeSolidBitmap(2, 1, 1, 1, 1, 0.85f));
  const auto image = sourceOver(text, background);
  EXPECT_EQ(image.extent(), background.extent());
  const auto values = fixtures::renderLinear(image, image.extent());
  // Bottom row (rendered second), first two pixels: white at 85 % over the background.
  const float* covered = values.data() + 4 * 4;
  // Red is 0.85 + 0.03 = 0.88 and blue, below, 0.85 + 0.09 = 0.94.
  EXPECT_NEAR(covered[0], 0.85f + 0.2f * 0.15f, 1e-6);
  EXPECT_NEAR(covered[2], 0.85f + 0.6f * 0.15f, 1e-6);
  EXPECT_NEAR(covered[3], 1, 1e-6);
  // Third pixel of the bottom row, the first one the patch does not reach.
  const float* clear = values.data() + 6 * 4;
  EXPECT_NEAR(clear[0], 0.2f, 1e-7);
  EXPECT_EQ(sourceOver(text, Image()).extent(), text.extent());
}

} // namespace
