/*
 * Checks Effects::apply on its own, with no recipe, renderer or step list involved. One group of
 * tests requires that neutral settings return the input image and that active ones match the same
 * imaging operations called by hand; the others cover step order, picture borders, the extent and
 * the error from the gradient mask. The helpers and the expected constants are also present in
 * DevelopStepsTest.cpp, so a changed scale factor has to be updated in both places.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/Image.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "ostrel/model/Effects.hpp"
#include "ostrel/base/Error.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ostrel;
using Band = ColorMixer::Band;
using Direction = LocalGradient::Direction;

// A textured picture whose extent does not start at the origin, as after the renderer's crop.
imaging::Image picture() {
  // Float samples in linear light, the same space the results are rendered in, so the 1e-6
  // comparisons are not blurred by 8-bit steps.
  const auto full = imaging::Image::fromBitmap(
      fixtures::makeTestBitmap(24, 16, imaging::SampleFormat::F32, imaging::Encoding::LinearSRGB));
  return imaging::cropped(full, {2, 3, 19, 11});
}

std::vector<float> pixels(const imaging::Image& image) {
  return fixtures::renderLinear(image, image.extent());
}

// Returns void because the gtest ASSERT macros need it. Comparing extents first also catches a
// picture with the right pixels at a shifted position.
void expectSamePixels(const imaging::Image& actual, const imaging::Image& expected,
                      const std::string& name) {
  ASSERT_EQ(actual.extent(), expected.extent()) << name;
  const auto a = pixels(actual);
  const auto e = pixels(expected);
  ASSERT_EQ(a.size(), e.size()) << name;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(a[i], e[i], 1e-6) << name << " sample " << i;
  }
}

// Only the three inner points move. For example, lights 1 puts y3 at 0.75 + 0.12 = 0.87 and leaves
// y1 and y2 on the straight line.
imaging::Image curve(const imaging::Image& image, double y1, double y2, double y3) {
  return imaging::toneCurve(image, {{{0, 0}, {0.25, y1}, {0.5, y2}, {0.75, y3}, {1, 1}}});
}

// The order is fixed as denoise, then sharpen, and a level of 0 leaves its filter out. Cropping to
// image.extent() at the end is needed because clamping extends the picture past its own edges.
imaging::Image detail(const imaging::Image& image, double noiseLevel, double sharpness) {
  auto result = imaging::clampedToExtent(image);
  if (noiseLevel > 0) {
    result = imaging::noiseReduction(result, noiseLevel, 0);
  }
  if (sharpness > 0) {
    result = imaging::sharpenLuminance(result, sharpness);
  }
  return imaging::cropped(result, image.extent());
}

TEST(EffectsRenderTest, SettingsThatChangeNothingReturnTheImageItself) {
  struct Case {
    const char* name;
    std::function<void(Effects&)> change;
  };
  const Case cases[] = {
      {"defaults", [](Effects&) {}},
      {"negative zero tones",
       [](Effects& e) {
         // Negative zero compares equal to 0.0, so it has to count as unchanged even though its
         // sign bit is set.
         e.darks = -0.0;
         e.midtones = -0.0;
         e.lights = -0.0;
       }},
      {"gradient without exposure",
       [](Effects& e) {
         // Boundary and feather are set on purpose: with an exposure of 0 they must not cause any
         // work.
         e.local = LocalGradient{Direction::bottom, 0.4, 0.5, 0};
       }},
      {"detail and vignette not above zero",
       [](Effects& e) {
         // Negative amounts mean off for these three, not a reversed effect.
         e.denoise = -0.5;
         e.sharpness = -1;
         e.vignette = -0.2;
       }},
  };
  const auto image = picture();
  for (const auto& c : cases) {
    Effects effects;
    c.change(effects);
    EXPECT_TRUE(effects.apply(image).isSameAs(image)) << c.name;
  }
}

TEST(EffectsRenderTest, EachStepRunsItsOperationWithItsParameters) {
  struct Case {
    const char* name;
    std::function<void(Effects&)> change;
    std::function<imaging::Image(const imaging::Image&)> expected;
  };
  // The lambdas below capture redHue and gradient by reference, which holds because they are run
  // before this test returns.
  const auto redHue = [] {
    ColorMixer mixer;
    mixer.setMix(Band::red, {1, 0, 0});
    return mixer;
  }();
  const LocalGradient gradient{Direction::left, -0.2, 0.3, 1.5};
  // Each case pairs a change to default Effects with the engine calls it should equal. Scales in
  // use: denoise 0.5 * 0.08 = 0.04, sharpness 0.4 * 1.5 = 0.6, vignette 0.25 * 2 = 0.5.
  const Case cases[] = {
      {"lights 1", [](Effects& e) { e.lights = 1; },
       [](const imaging::Image& i) { return curve(i, 0.25, 0.5, 0.87); }},
      {"darks -1, midtones 0.5",
       [](Effects& e) {
         e.darks = -1;
         e.midtones = 0.5;
       },
       [](const imaging::Image& i) { return curve(i, 0.13, 0.56, 0.75); }},
      {"denoise 0.5", [](Effects& e) { e.denoise = 0.5; },
       [](const imaging::Image& i) { return detail(i, 0.04, 0); }},
      {"sharpness 0.4", [](Effects& e) { e.sharpness = 0.4; },
       [](const imaging::Image& i) { return detail(i, 0, 0.6); }},
      {"vignette 0.25", [](Effects& e) { e.vignette = 0.25; },
       [](const imaging::Image& i) { return imaging::vignette(i, 1, 0.5); }},
      {"mixer", [&](Effects& e) { e.mixer = redHue; },
       [&](const imaging::Image& i) { return redHue.apply(i); }},
      {"gradient", [&](Effects& e) { e.local = gradient; },
       [&](const imaging::Image& i) { return gradient.apply(i); }},
      {"all, in order",
       [&](Effects& e) {
         e.local = gradient;
         e.midtones = 0.3;
         e.mixer = redHue;
         e.denoise = 0.25;
         e.sharpness = 1;
         e.vignette = 0.5;
       },
       [&](const imaging::Image& i) {
         // Each result feeds the next, so a step moved inside apply changes the samples and fails
         // the comparison.
         const auto masked = gradient.apply(i);
         const auto toned = curve(masked, 0.25, 0.536, 0.75);
         const auto mixed = redHue.apply(toned);
         return imaging::vignette(detail(mixed, 0.02, 1.5), 1, 1);
       }},
  };
  const auto image = picture();
  for (const auto& c : cases) {
    Effects effects;
    c.change(effects);
    expectSamePixels(effects.apply(image), c.expected(image), c.name);
  }
}

TEST(EffectsRenderTest, VignetteComesAfterSharpeningAndDenoiseBeforeIt) {
  // The two orders give visibly different pixels, so the order above is really pinned.
  const auto image = picture();
  Effects effects;
  effects.denoise = 1;
  effects.sharpness = 1;
  effects.vignette = 1;
  const auto result = pixels(effects.apply(image));
  // Full settings of 1 become 0.08, 1.5 and 2. Here the vignette is applied before the detail
  // filters instead of after them.
  const auto vignetteFirst = pixels(detail(imaging::vignette(image, 1, 2), 0.08, 1.5));
  auto sharpenFirst = imaging::clampedToExtent(image);
  sharpenFirst = imaging::noiseReduction(imaging::sharpenLuminance(sharpenFirst, 1.5), 0.08, 0);
  const auto sharpenedFirst =
      pixels(imaging::vignette(imaging::cropped(sharpenFirst, image.extent()), 1, 2));
  // Captures result and stops at the first sample that is clearly different; false means that the
  // two orders could not be told apart.
  const auto differs = [&](const std::vector<float>& other) {
    for (std::size_t i = 0; i < result.size(); ++i) {
      if (std::fabs(result[i] - other[i]) > 1e-4) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(differs(vignetteFirst));
  EXPECT_TRUE(differs(sharpenedFirst));
}

TEST(EffectsRenderTest, DetailRepeatsTheEdgesSoAFlatPictureStaysFlat) {
  // In a flat picture a sample and its neighbours are equal, so denoising and sharpening have
  // nothing to change unless something from outside the border gets in.
  const auto flat = imaging::Image::fromBitmap(fixtures::makeSolidBitmap(9, 7, 0.3f, 0.5f, 0.2f));
  Effects effects;
  effects.denoise = 1;
  effects.sharpness = 1;
  const auto out = pixels(effects.apply(flat));
  for (std::size_t i = 0; i < out.size(); i += 4) {
    ASSERT_NEAR(out[i], 0.3f, 1e-6) << "pixel " << i / 4;
    ASSERT_NEAR(out[i + 1], 0.5f, 1e-6) << "pixel " << i / 4;
    ASSERT_NEAR(out[i + 2], 0.2f, 1e-6) << "pixel " << i / 4;
    ASSERT_NEAR(out[i + 3], 1.0f, 1e-6) << "pixel " << i / 4;
  }
}

TEST(EffectsRenderTest, EveryCombinationOfStepsKeepsTheExtent) {
  const auto image = picture();
  ColorMixer mixer;
  mixer.setMix(Band::green, {0.2, -0.5, 0.3});
  // Counts through the on/off patterns of six settings, from 0 (none) to 63 (all). The picture
  // starts at (2, 3), so a step that moves its output to the origin fails too.
  for (int steps = 0; steps < 64; ++steps) {
    Effects effects;
    if (steps & 1) {
      effects.local = LocalGradient{Direction::bottom, 0.1, 0.2, -1};
    }
    if (steps & 2) {
      effects.darks = 0.4;
    }
    if (steps & 4) {
      effects.mixer = mixer;
    }
    if (steps & 8) {
      effects.denoise = 0.7;
    }
    if (steps & 16) {
      effects.sharpness = 0.7;
    }
    if (steps & 32) {
      effects.vignette = 0.7;
    }
    EXPECT_EQ(effects.apply(image).extent(), image.extent()) << "steps " << steps;
  }
}

TEST(EffectsRenderTest, TheMaskErrorEndsTheWholeApply) {
  Effects effects;
  // The exposure must not be 0, or the gradient would be skipped and no mask would be made.
  effects.local = LocalGradient{Direction::top, 0, 0.2, 1};
  effects.vignette = 0.5;
  try {
    effects.apply(imaging::Image::constant({0.5f, 0.5f, 0.5f, 1}));
    ADD_FAILURE() << "no error";
  } catch (const OstrelError& error) {
    // The text is compared exactly, so rewording the message means changing this line as well.
    EXPECT_EQ(error.message, "无法生成渐变蒙版");
  }
}

} // namespace
