/*
 * Checks the colour operations against values worked out by hand or from a formula. Most tests
 * wrap a small solid bitmap in an Image, apply an operation, render it to linear floats and
 * compare channels; the curve and white balance tests also call the underlying maths directly.
 * Tolerances follow the source of the error: tiny for plain arithmetic, wider where table-based
 * sRGB curves take part. The cases also pin down edges such as neutral settings, values outside 0
 * to 1, alpha and invalid cubes.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/Error.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ColorCube.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/SrgbToneCurves.hpp"
#include "imaging/ops/color/TemperatureAndTint.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace imaging;

using Rgba = std::array<float, 4>;

Image pixel(const Rgba& c) {
  return Image::fromBitmap(fixtures::makeSolidBitmap(1, 1, c[0], c[1], c[2], c[3]));
}

Rgba render(const Image& image) {
  // The rectangle covers the single pixel that pixel() makes, so the first four floats are the
  // whole result.
  const auto v = fixtures::renderLinear(image, {0, 0, 1, 1});
  return {v[0], v[1], v[2], v[3]};
}

void expectNear(const Rgba& actual, const Rgba& expected, float tolerance, const char* what) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
  }
}

// Each point has y equal to x, so this curve changes nothing and counts as neutral.
const std::array<CurvePoint, 5> defaultCurve{
    {{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}}};

TEST(ColorOpsTest, NeutralSettingsReturnTheInputItself) {
  const auto input =
      Image::fromBitmap(fixtures::makeTestBitmap(8, 8, SampleFormat::U8, Encoding::SRGB, true));
  EXPECT_TRUE(exposureAdjust(input, 0).isSameAs(input));
  // -0.0 equals 0 but has a different bit pattern, so neutrality has to be decided by value.
  EXPECT_TRUE(exposureAdjust(input, -0.0).isSameAs(input));
  EXPECT_TRUE(temperatureAndTint(input, {6500, 0}).isSameAs(input));
  EXPECT_TRUE(toneCurve(input, defaultCurve).isSameAs(input));
  EXPECT_TRUE(colorControls(input, 1, 0, 1).isSameAs(input));
  EXPECT_TRUE(vignette(input, 1, 0).isSameAs(input));
}

TEST(ColorOpsTest, KnownValues) {
  struct Case {
    const char* what;
    Image image;
    Rgba expected;
    float tolerance;
  };
  const Rgba grey{0.2f, 0.2f, 0.2f, 1};
  // About 0.214 in linear light, the value whose sRGB encoding is 0.5.
  const float midGrey = static_cast<float>(srgbDecode(0.5));
  // The luminance of the colour used in the saturation cases: 0.17008 + 0.28608 + 0.00722 =
  // 0.46338.
  const float y = 0.2126f * 0.8f + 0.7152f * 0.4f + 0.0722f * 0.1f;
  // The encoded stages use the table curves, within their documented errors of the exact ones
  // (TransferCurves.hpp); a decode multiplies an error of its input by at most 2.3 up to white.
  const auto encodeError = static_cast<float>(SrgbCurveTables::encodeError);
  const auto decodeError = static_cast<float>(SrgbCurveTables::decodeRelativeError);
  // Exposure scales colour by a power of two and leaves alpha alone: -2 turns 0.4 into 0.1.
  // Saturation s gives y + s * (c - y), so 2 yields 2c - y, unclamped: red 1.13662, blue -0.26338.
  // Contrast works around the encoded 0.5, so 0.75 becomes 0.5 + 2 * 0.25 = 1 and 0.25 becomes 0.
  // Its tolerance doubles the encode error for the contrast, then applies the 2.3 of the decode.
  // "To linear" expects negative input mirrored and scales the relative error by its largest
  // value, about 4.95.
  const Case cases[] = {
      {"exposure +1",
       exposureAdjust(pixel({0.1f, 0.2f, 0.3f, 1}), 1),
       {0.2f, 0.4f, 0.6f, 1},
       1e-7f},
      {"exposure -2 on half alpha",
       exposureAdjust(pixel({0.4f, 0.8f, 1, 0.5f}), -2),
       {0.1f, 0.2f, 0.25f, 0.5f},
       1e-7f},
      {"lights curve",
       toneCurve(pixel({0.75f, 0.5f, 1, 1}),
                 {{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.87}, {1, 1}}}),
       {0.87f, 0.5f, 1, 1},
       1e-6f},
      {"saturation 0", colorControls(pixel({0.8f, 0.4f, 0.1f, 1}), 0), {y, y, y, 1}, 1e-6f},
      {"saturation 2",
       colorControls(pixel({0.8f, 0.4f, 0.1f, 1}), 2),
       {2 * 0.8f - y, 2 * 0.4f - y, 2 * 0.1f - y, 1},
       1e-6f},
      {"brightness", colorControls(pixel(grey), 1, 0.1), {0.3f, 0.3f, 0.3f, 1}, 1e-6f},
      {"contrast keeps the encoded middle",
       colorControls(pixel({midGrey, midGrey, midGrey, 1}), 1, 0, 2),
       {midGrey, midGrey, midGrey, 1},
       1e-6f},
      {"contrast 2 doubles encoded distance",
       colorControls(pixel({float(srgbDecode(0.75)), float(srgbDecode(0.25)), midGrey, 1}), 1, 0,
                     2),
       {1, 0, midGrey, 1},
       2.3f * 2 * encodeError + decodeError},
      {"to sRGB",
       linearToSrgbToneCurve(pixel({0.5f, 0, 1, 1})),
       {float(srgbEncode(0.5)), 0, 1, 1},
       1e-6f},
      {"to linear",
       srgbToLinearToneCurve(pixel({0.5f, -0.5f, 2, 1})),
       {midGrey, -midGrey, float(srgbDecode(2)), 1},
       float(srgbDecode(2)) * decodeError},
      {"sRGB round trip",
       srgbToLinearToneCurve(linearToSrgbToneCurve(pixel({0.01f, 0.3f, 0.9f, 1}))),
       {0.01f, 0.3f, 0.9f, 1},
       2.3f * encodeError + decodeError},
  };
  for (const auto& c : cases) {
    expectNear(render(c.image), c.expected, c.tolerance, c.what);
  }
}

TEST(ColorOpsTest, ToneCurvePassesThroughItsPointsMonotonicallyAndExtendsLinearly) {
  const std::array<CurvePoint, 5> curve{{{0, 0}, {0.25, 0.37}, {0.5, 0.62}, {0.75, 0.8}, {1, 1}}};
  // The curve must hit its control points, not just pass near them.
  for (const auto& p : curve) {
    EXPECT_NEAR(toneCurveValue(curve, p.x), p.y, 1e-12);
  }
  // Starts below any expected value, so the first sample passes. Equal neighbours are allowed,
  // since the curve may be flat but may not fall.
  double previous = -1;
  for (int i = 0; i <= 100; ++i) {
    const double v = toneCurveValue(curve, i / 100.0);
    EXPECT_GE(v, previous);
    previous = v;
  }
  // Beyond the end points the curve follows the end tangents.
  const double slope = toneCurveValue(curve, 1.1) - toneCurveValue(curve, 1.0);
  // Two equal steps of 0.1 past the end must rise by the same amount, which holds only on a
  // straight line.
  EXPECT_NEAR(toneCurveValue(curve, 1.2) - toneCurveValue(curve, 1.1), slope, 1e-12);
  // The curve starts at 0 and rises, so its extension to the left goes negative instead of
  // stopping at 0.
  EXPECT_LT(toneCurveValue(curve, -0.1), 0);
  // A flat stretch stays flat (no overshoot).
  const std::array<CurvePoint, 5> plateau{{{0, 0}, {0.25, 0.5}, {0.5, 0.5}, {0.75, 0.5}, {1, 1}}};
  // The steep segments on both sides would make an ordinary smooth spline bulge between these
  // equal points.
  EXPECT_DOUBLE_EQ(toneCurveValue(plateau, 0.4), 0.5);
}

TEST(ColorOpsTest, WhiteBalanceMovesTheNeutralToTheTarget) {
  const auto identity = whiteBalanceMatrix({5000, 10}, {5000, 10});
  for (int i = 0; i < 9; ++i) {
    // The nine entries form a 3 by 3 matrix, whose diagonal is at indexes 0, 4 and 8.
    EXPECT_NEAR(identity[i], i % 4 == 0 ? 1 : 0, 1e-12);
  }
  // There and back again.
  const auto there = whiteBalanceMatrix({4000, 0}, {6500, 0});
  const auto back = whiteBalanceMatrix({6500, 0}, {4000, 0});
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) {
        // Entry (i, j) of the row-major product; opposite conversions must cancel to the identity,
        // with a looser tolerance for the rounding of two matrices.
        sum += there[i * 3 + k] * back[k * 3 + j];
      }
      EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-9);
    }
  }
  // The channels start equal, so any difference after rendering comes from the operation.
  const Rgba grey{0.5f, 0.5f, 0.5f, 1};
  // A bluer assumed light (higher neutral temperature) warms the picture, a redder one cools it.
  const Rgba warmer = render(temperatureAndTint(pixel(grey), {13000, 0}));
  // The factor 1.2 demands a clear shift, so rounding alone cannot satisfy the test.
  EXPECT_GT(warmer[0], warmer[2] * 1.2f);
  const Rgba cooler = render(temperatureAndTint(pixel(grey), {3250, 0}));
  EXPECT_LT(cooler[0] * 1.2f, cooler[2]);
  // A positive neutral tint removes green (the picture turns magenta).
  const Rgba magenta = render(temperatureAndTint(pixel(grey), {6500, 60}));
  EXPECT_LT(magenta[1], magenta[0]);
  EXPECT_LT(magenta[1], magenta[2]);
  EXPECT_EQ(magenta[3], 1);
}

TEST(ColorOpsTest, ColourCubeInterpolatesTrilinearlyAndClampsItsInput) {
  // These lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  const auto identity = [](float r, float g, float b) { return Rgba{r, g, b, 1}; };
  const auto rotate = [](float r, float g, float b) { return Rgba{g, b, r, 1}; };
  const auto halfAlpha = [](float r, float g, float b) { return Rgba{r, g, b, 0.5f}; };
  struct Case {
    const char* what;
    int n;
    Rgba (*f)(float, float, float);
    Rgba input;
    Rgba expected;
  };
  // Trilinear interpolation reproduces linear functions, so the identity and rotation cubes must
  // be right between grid points at any size, even with the two samples per axis of size 2. In the
  // clamped case -0.5 becomes 0 and 1.5 becomes 1. In the alpha case the cube's 0.5 multiplies the
  // input's 0.5 to give 0.25, while the colour stays as it was.
  const Case cases[] = {
      {"identity 2", 2, identity, {0.3f, 0.6f, 0.9f, 1}, {0.3f, 0.6f, 0.9f, 1}},
      {"identity 33", 33, identity, {0.123f, 0.456f, 0.789f, 1}, {0.123f, 0.456f, 0.789f, 1}},
      {"rotation", 17, rotate, {0.1f, 0.2f, 0.7f, 1}, {0.2f, 0.7f, 0.1f, 1}},
      {"clamped", 5, identity, {-0.5f, 1.5f, 0.5f, 1}, {0, 1, 0.5f, 1}},
      {"alpha", 3, halfAlpha, {0.25f, 0.5f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, 0.25f}},
  };
  for (const auto& c : cases) {
    expectNear(render(colorCube(pixel(c.input), c.n, fixtures::makeColourCube(c.n, c.f))),
               c.expected, 2e-6f, c.what);
  }
  const auto input = pixel({0, 0, 0, 1});
  // A cube with one sample per axis has no interval to interpolate in.
  EXPECT_THROW(colorCube(input, 1, fixtures::makeColourCube(1, identity)), ImagingError);
  // The data holds 3 * 3 * 3 = 27 entries where size 4 needs 64.
  EXPECT_THROW(colorCube(input, 4, fixtures::makeColourCube(3, identity)), ImagingError);
  EXPECT_THROW(colorCube(input, 2, nullptr), ImagingError);
}

TEST(ColorOpsTest, VignetteFollowsTheCosineFourthLawFromTheCentre) {
  // Odd sizes put the image centre, (20.5, 10.5), exactly on the centre of the pixel at column 20,
  // row 10.
  const auto input = Image::fromBitmap(fixtures::makeSolidBitmap(41, 21, 0.5f, 0.5f, 0.5f));
  const auto image = vignette(input, 1, 1);
  EXPECT_EQ(image.extent(), input.extent());
  const auto values = fixtures::renderLinear(image, image.extent());
  // Distances are measured in units of this length, about 23.03 pixels.
  const double halfDiagonal = 0.5 * std::hypot(41.0, 21.0);
  for (auto [col, row] :
       {std::pair{20, 10}, std::pair{0, 0}, std::pair{40, 20}, std::pair{5, 17}}) {
    // Rows count from the top while y points up, hence 20 - row. Column 5, row 17 gives dx = -15
    // and dy = -7.
    const double dx = col + 0.5 - 20.5, dy = (20 - row) + 0.5 - 10.5;
    const double d2 = (dx * dx + dy * dy) / (halfDiagonal * halfDiagonal);
    // With d as the tangent of the angle, cos² is 1 / (1 + d2), so cos⁴ is its square. For column
    // 5, row 17, d2 = 274 / 530.5, about 0.5165, and the expected value is about 0.217.
    const double expected = 0.5 * std::pow(1 + d2, -2.0);
    const std::size_t i = (static_cast<std::size_t>(row) * 41 + col) * 4;
    EXPECT_NEAR(values[i], expected, 1e-6) << col << "," << row;
    // Only colour darkens; alpha must stay exactly 1.
    EXPECT_EQ(values[i + 3], 1.0f);
  }
}

} // namespace
