/*
 * Checks the picture effects on small synthetic images, from the arithmetic of one colour to whole
 * rendered pictures. Colour mixing is first tested as a plain function, and that function then
 * gives the expected entry for the lookup cube built from the same settings. Effects are compared
 * with filter chains put together by hand, rendered through the same helper so that the pixels can
 * be compared directly. Settings that amount to zero must hand back the input image itself, and
 * active ones must keep its extent. The gradient is measured as a brightness gain over flat grey,
 * where its mask can be read off row by row.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "ostrel/Effects.hpp"
#include "ostrel/Error.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace ostrel;
using imaging::Image;
using Band = ColorMixer::Band;
using Mixes = std::array<ColorMixer::Mix, 8>;

// Builds eight neutral mixes and replaces one. The braces zero the array, so the other seven bands
// leave colours alone.
Mixes only(Band band, ColorMixer::Mix mix) {
  Mixes mixes{};
  mixes[static_cast<std::size_t>(band)] = mix;
  return mixes;
}

void expectColour(const std::array<double, 3>& actual, const std::array<double, 3>& expected,
                  const char* what) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(actual[c], expected[c], 1e-12) << what << " channel " << c;
  }
}

// Expected values follow from hue geometry. Pure red with hue +1 turns 30 degrees to {1, 0.5, 0}.
// A colour between two bands takes part of the shift: {1, 0.25, 0} lies at 15 degrees, halfway
// from red to orange, so it moves 15 degrees and also ends at {1, 0.5, 0}. Grey has no hue and
// must stay as it is, even with lightness +1.
TEST(EffectsRenderTest, MixerFormulaCases) {
  struct Case {
    const char* what;
    std::array<double, 3> input;
    Mixes mixes;
    std::array<double, 3> expected;
  };
  const Case cases[] = {
      {"red hue +1", {1, 0, 0}, only(Band::red, {1, 0, 0}), {1, 0.5, 0}},
      {"red saturation -1", {1, 0, 0}, only(Band::red, {0, -1, 0}), {0.5, 0.5, 0.5}},
      {"15 degrees: halfway to orange", {1, 0.25, 0}, only(Band::red, {1, 0, 0}), {1, 0.5, 0}},
      {"330 degrees: halfway from magenta", {1, 0, 0.5}, only(Band::red, {1, 0, 0}), {1, 0, 0.25}},
      {"grey", {0.3, 0.3, 0.3}, only(Band::red, {1, 1, 1}), {0.3, 0.3, 0.3}},
      {"neighbours zero", {0, 0, 1}, only(Band::yellow, {1, 1, 1}), {0, 0, 1}},
      {"green lightness +1 on half green", {0, 0.5, 0}, only(Band::green, {0, 0, 1}), {0, 1, 0}},
  };
  for (const auto& c : cases) {
    expectColour(ColorMixer::adjust(c.input[0], c.input[1], c.input[2], c.mixes), c.expected,
                 c.what);
  }
}

TEST(EffectsRenderTest, CubeLayoutIdentityAndCache) {
  ColorMixer zeros;
  zeros.values["red"] = {};
  // Negative zero must count as neutral, just like a band that is absent from the map.
  zeros.values["blue"] = {0, -0.0, 0};
  const auto identity = zeros.cube();
  // 33 × 33 × 33 entries of four floats give 143748.
  ASSERT_EQ(identity->size(), 143748u);
  for (int b = 0; b < 33; b += 8) {
    for (int g = 0; g < 33; g += 4) {
      for (int r = 0; r < 33; ++r) {
        // Red runs fastest, then green, then blue. One green step is 33 entries or 132 floats, so
        // r = 0, g = 4, b = 0 starts at float 528.
        const std::size_t i = ((static_cast<std::size_t>(b) * 33 + g) * 33 + r) * 4;
        EXPECT_EQ((*identity)[i], static_cast<float>(r / 32.0));
        EXPECT_EQ((*identity)[i + 1], static_cast<float>(g / 32.0));
        EXPECT_EQ((*identity)[i + 2], static_cast<float>(b / 32.0));
        EXPECT_EQ((*identity)[i + 3], 1.0f);
      }
    }
  }
  ColorMixer mixer;
  mixer.setMix(Band::red, {0.5, 0, 0});
  const auto first = mixer.cube();
  const auto expected = ColorMixer::adjust(1, 0, 0, only(Band::red, {0.5, 0, 0}));
  // Entry r = 32, g = 0, b = 0 is pure red, and + 1 picks its green channel, the one a hue shift
  // towards orange raises.
  EXPECT_EQ((*first)[32 * 4 + 1], static_cast<float>(expected[1]));
  EXPECT_EQ(mixer.cube(), first); // the same cached cube
  ColorMixer same = mixer;
  EXPECT_EQ(same.cube(), first);
  // Twelve other settings push the first one out; it is made again, equal.
  for (int i = 1; i <= 12; ++i) {
    ColorMixer other;
    other.setMix(Band::blue, {i / 20.0, 0, 0});
    other.cube();
  }
  const auto again = mixer.cube();
  // The old cube is still held by `first`, so a rebuilt one cannot take over its address. The
  // handles must differ while the contents match.
  EXPECT_NE(again, first);
  EXPECT_EQ(*again, *first);
}

// The picture is moved away from the origin, so its extent starts at neither x = 0 nor y = 0. An
// effect that assumed a zero origin would show up in the extent and pixel checks.
Image testImage(double x = 3, double y = 5) {
  const auto picture = Image::fromBitmap(fixtures::makeTestBitmap(
      40, 30, imaging::SampleFormat::U8, imaging::Encoding::SRGB, false, 11));
  return imaging::transformed(picture, imaging::AffineTransform::translation(x, y));
}

std::vector<float> render(const Image& image) {
  return fixtures::renderLinear(image, image.extent());
}

TEST(EffectsRenderTest, DefaultEffectsAddNothingAndExtentsAreKept) {
  const Image input = testImage();
  // Checks identity rather than equal pixels: no operation may be added for neutral settings.
  EXPECT_TRUE(Effects{}.apply(input).isSameAs(input));
  Effects zeroes;
  zeroes.darks = -0.0;
  zeroes.local = LocalGradient{LocalGradient::Direction::left, 0.3, 0.5, 0};
  EXPECT_TRUE(zeroes.apply(input).isSameAs(input));

  ColorMixer mixer;
  mixer.setMix(Band::orange, {0.3, -0.2, 0.1});
  // The five mask bits run through the on/off combinations of five settings, and the gradient
  // amount follows the lowest bit. Mask 5, for example, turns on lights, the gradient and denoise.
  for (int mask = 0; mask < 32; ++mask) {
    Effects e;
    e.lights = (mask & 1) ? 1 : 0;
    e.mixer = (mask & 2) ? mixer : ColorMixer{};
    e.denoise = (mask & 4) ? 0.5 : 0;
    e.sharpness = (mask & 8) ? 0.7 : 0;
    e.vignette = (mask & 16) ? 0.25 : 0;
    e.local = LocalGradient{LocalGradient::Direction::bottom, 0.2, 0.3, (mask & 1) ? 1.0 : 0.0};
    EXPECT_EQ(e.apply(input).extent(), input.extent()) << mask;
  }
}

TEST(EffectsRenderTest, StepsUseTheirFiltersWithTheirValues) {
  const Image input = testImage();
  const imaging::Rect e = input.extent();
  struct Case {
    const char* what;
    Effects effects;
    Image expected;
  };
  Effects lights, denoise, sharpen, vignette;
  lights.lights = 1;
  denoise.denoise = 0.5;
  sharpen.sharpness = 0.4;
  vignette.vignette = 0.25;
  // Filters that read neighbouring pixels get a picture whose edges are extended outwards, so the
  // border does not blend with emptiness. The result is then cropped back to the original extent.
  const Case cases[] = {
      {"curve", lights,
       imaging::toneCurve(input, {{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.87}, {1, 1}}})},
      {"denoise", denoise,
       imaging::cropped(imaging::noiseReduction(imaging::clampedToExtent(input), 0.04, 0), e)},
      {"sharpen", sharpen,
       imaging::cropped(imaging::sharpenLuminance(imaging::clampedToExtent(input), 0.6 * 1.0), e)},
      {"vignette", vignette, imaging::vignette(input, 1, 0.5)},
  };
  for (const auto& c : cases) {
    // Floats are compared exactly, so a filter value that is slightly off fails here.
    EXPECT_EQ(render(c.effects.apply(input)), render(c.expected)) << c.what;
  }
}

// The shift each row gets from a gradient over a flat grey picture of 10 × 100, top row first.
std::vector<double> rowGains(const LocalGradient& gradient) {
  const auto flat = Image::fromBitmap(fixtures::makeSolidBitmap(10, 100, 0.1f, 0.1f, 0.1f));
  const auto values = render(gradient.apply(flat));
  std::vector<double> gains;
  for (int row = 0; row < 100; ++row) {
    // Reads the first channel of the first pixel in the row; a row is 10 pixels of four floats, so
    // row 2 starts at 80. Dividing by the grey level leaves the gain, 1 where the gradient does
    // nothing.
    gains.push_back(values[static_cast<std::size_t>(row) * 10 * 4] / 0.1);
  }
  return gains;
}

TEST(EffectsRenderTest, GradientGeometry) {
  using Direction = LocalGradient::Direction;
  const auto top = rowGains({Direction::top, 0, 0.2, 1});
  const auto bottom = rowGains({Direction::bottom, 0, 0.2, 1});
  for (int row = 0; row < 100; ++row) {
    const double y = row + 0.5; // from the top
    // With boundary 0 and feather 0.2 the ramp spans 20 rows centred on row 50: full above 40,
    // none below 60. Row 45 has its centre at 45.5, so m = 14.5 / 20 = 0.725 and the gain from the
    // top is 1.725.
    const double m = std::clamp((60 - y) / 20, 0.0, 1.0);
    EXPECT_NEAR(top[row], 1 + m, 1e-5) << row;
    EXPECT_NEAR(bottom[row], 2 - m, 1e-5) << row;
  }
  // Boundary -1: only the top 10 % band, from half strength at the edge to none.
  const auto edge = rowGains({Direction::top, -1, 0.2, 1});
  EXPECT_NEAR(edge[0], 1 + (10 - 0.5) / 20, 1e-5);
  EXPECT_NEAR(edge[9], 1 + 0.5 / 20, 1e-5);
  EXPECT_NEAR(edge[10], 1, 1e-6);
  // Left quarter, hard edge (columns of a 100 × 10 picture).
  const auto wide = Image::fromBitmap(fixtures::makeSolidBitmap(100, 10, 0.1f, 0.1f, 0.1f));
  // Boundary -0.5 lies a quarter of the way across, and feather 0 makes a step: column 24 is
  // doubled and column 25 is untouched.
  const auto values = render(LocalGradient{Direction::left, -0.5, 0, 1}.apply(wide));
  EXPECT_NEAR(values[24 * 4], 0.2, 1e-6);
  EXPECT_NEAR(values[25 * 4], 0.1, 1e-6);

  const Image input = testImage();
  const LocalGradient none{Direction::right, 0.7, 0.1, -0.0};
  EXPECT_TRUE(none.apply(input).isSameAs(input));
  const LocalGradient some{Direction::right, 0.7, 0.1, 2};
  EXPECT_EQ(some.apply(input).extent(), input.extent());
  try {
    some.apply(Image());
    FAIL() << "an empty image has no mask";
  } catch (const OstrelError& error) {
    EXPECT_EQ(error.message, "无法生成渐变蒙版");
  }
}

} // namespace
