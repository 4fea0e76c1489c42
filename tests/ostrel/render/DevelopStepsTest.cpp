/*
 * Pins the develop pipeline: the names and stage order of develop::steps, the renderer's use of
 * those steps, and the engine operations and constants that the Effects settings turn into.
 * Expected pictures are built by calling the imaging operations directly, then compared sample by
 * sample with what develop::run, Renderer::adjust or Effects::apply returns. Local helpers supply
 * the shared input picture, render to floats and spell out the tone curve and detail operations.
 * Each test makes its own settings, so the tests can run in any order.
 */
#include "ostrel/render/DevelopSteps.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/Image.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/TemperatureAndTint.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/Effects.hpp"
#include "ostrel/render/Renderer.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using Band = ColorMixer::Band;
using Direction = LocalGradient::Direction;

// A textured picture whose extent does not start at the origin, as after the renderer's crop.
imaging::Image picture() {
  const auto full = imaging::Image::fromBitmap(
      fixtures::makeTestBitmap(24, 16, imaging::SampleFormat::F32, imaging::Encoding::LinearSRGB));
  return imaging::cropped(full, {2, 3, 19, 11});
}

// Renders exactly the image's own extent, four floats (RGBA) per pixel, so sample i belongs to
// pixel i / 4.
std::vector<float> pixels(const imaging::Image& image) {
  return fixtures::renderLinear(image, image.extent());
}

// Sizes are checked before the loop because both buffers are read with the same index. A failed
// ASSERT leaves only this helper, so a caller looping over cases goes on to the next one; name
// tells which case failed.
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

imaging::Image curve(const imaging::Image& image, double y1, double y2, double y3) {
  return imaging::toneCurve(image, {{{0, 0}, {0.25, y1}, {0.5, y2}, {0.75, y3}, {1, 1}}});
}

// Takes engine levels, not settings: the tests expect a noise level of 0.08 * denoise and a
// sharpening of 1.5 * sharpness. Edge pixels are repeated outward first so the filters have
// neighbours at the border, and the last crop restores the input's extent.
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

TEST(DevelopStepsTest, TheListRunsStageByStageInTheStatedOrder) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < develop::steps.size(); ++i) {
    names.emplace_back(develop::steps[i].name);
    // Neighbours may share a stage, but the stage may not fall along the list. The name is
    // appended before this check so that names.back() reports the step being compared.
    if (i > 0) {
      EXPECT_LE(develop::steps[i - 1].stage, develop::steps[i].stage) << names.back();
    }
  }
  const std::vector<std::string> stated = {"light", "frame", "reduce", "tone",   "color",
                                           "mask",  "curve", "mixer",  "detail", "vignette"};
  EXPECT_EQ(names, stated);
}

// The renderer's adjustment and the source stage are the listed steps, run in list order, with
// each step mapping its recipe fields to the engine operations it names.
TEST(DevelopStepsTest, TheRendererRunsTheListedSteps) {
  Recipe recipe;
  recipe.exposure = 0.5;
  recipe.warmth = -0.3;
  recipe.tint = 0.2;
  recipe.rotation = 1;
  recipe.setAngle(4);
  recipe.left = 0.1;
  recipe.top = 0.2;
  recipe.highlights = -0.4;
  recipe.shadows = 0.6;
  recipe.contrast = 0.3;
  recipe.saturation = -0.5;
  Effects effects;
  effects.local = LocalGradient{Direction::right, 0.2, 0.3, -1};
  effects.lights = 0.5;
  effects.mixer.setMix(Band::green, {0.2, 0.4, 0});
  effects.sharpness = 0.5;
  effects.vignette = 0.3;
  recipe.setAdjustments(effects);
  // Settings keeps pointers, so recipe and effects must outlive it. The 9 is the same size limit
  // that Renderer::adjust gets below.
  const develop::Settings settings{&recipe, &effects, 9};
  const auto image = picture();

  // Exposure comes first, then white balance. Warmth works in powers of two around 6500, so -0.3
  // gives about 5280; tint is scaled by 60, so 0.2 gives 12.
  const auto lit = imaging::temperatureAndTint(imaging::exposureAdjust(image, 0.5),
                                               {6500 * std::exp2(-0.3), 12});
  expectSamePixels(develop::run(image, settings, develop::Stage::source, develop::Stage::source),
                   lit, "source stage");

  // Starts from lit because adjust expects a picture that has already been through the source
  // stage. The steps' own frame and reduce are used here, so this checks when they run, not their
  // geometry.
  imaging::Image expected = develop::reduce(develop::frame(lit, settings), settings);
  EXPECT_EQ(expected.extent().height, 9) << "turned a quarter, cropped, reduced to the limit";
  // Shadows 0.6 lift the first point to 0.25 + 0.072 = 0.322; highlights -0.4 lower the third to
  // 0.75 - 0.048 = 0.702.
  expected = curve(expected, 0.322, 0.5, 0.702);
  // Saturation -0.5 becomes 1 - 0.5 = 0.5, while contrast counts by half: 1 + 0.3 / 2 = 1.15.
  expected = imaging::colorControls(expected, 0.5, 0, 1.15);
  expected = effects.apply(expected);
  expectSamePixels(Renderer::adjust(lit, recipe, 9), expected, "renderer");
}

// Asks for the same image, not just equal pixels: a step with nothing to do must hand back its
// input rather than wrap it in an operation with neutral parameters.
TEST(DevelopStepsTest, SettingsThatChangeNothingReturnTheImageItself) {
  struct Case {
    const char* name;
    std::function<void(Effects&)> change;
  };
  const Case cases[] = {
      {"defaults", [](Effects&) {}},
      {"negative zero tones",
       [](Effects& e) {
         e.darks = -0.0;
         e.midtones = -0.0;
         e.lights = -0.0;
       }},
      {"gradient without exposure",
       [](Effects& e) {
         e.local = LocalGradient{Direction::bottom, 0.4, 0.5, 0};
       }},
      {"detail and vignette not above zero",
       [](Effects& e) {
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

TEST(DevelopStepsTest, EachStepRunsItsOperationWithItsParameters) {
  struct Case {
    const char* name;
    std::function<void(Effects&)> change;
    std::function<imaging::Image(const imaging::Image&)> expected;
  };
  const auto redHue = [] {
    ColorMixer mixer;
    mixer.setMix(Band::red, {1, 0, 0});
    return mixer;
  }();
  const LocalGradient gradient{Direction::left, -0.2, 0.3, 1.5};
  const Case cases[] = {
      {"lights 1", [](Effects& e) { e.lights = 1; },
       [](const imaging::Image& i) { return curve(i, 0.25, 0.5, 0.87); }},
      {"darks -1, midtones 0.5",
       [](Effects& e) {
         // Darks -1 give 0.25 - 0.12 = 0.13 and midtones 0.5 give 0.5 + 0.06 = 0.56; the untouched
         // lights leave 0.75.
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
         // Mask, curve, mixer, detail, vignette. The numbers follow from the settings: 0.5 + 0.12
         // * 0.3 = 0.536, 0.08 * 0.25 = 0.02, 1.5 * 1 = 1.5 and 2 * 0.5 = 1.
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

TEST(DevelopStepsTest, VignetteComesAfterSharpeningAndDenoiseBeforeIt) {
  // The two orders give visibly different pixels, so the order above is really pinned.
  const auto image = picture();
  Effects effects;
  effects.denoise = 1;
  effects.sharpness = 1;
  effects.vignette = 1;
  const auto result = pixels(effects.apply(image));
  const auto vignetteFirst = pixels(detail(imaging::vignette(image, 1, 2), 0.08, 1.5));
  // Written out by hand because detail() has the other order built in. The clamp and the crop
  // stay, so the swapped filters are the only difference.
  auto sharpenFirst = imaging::clampedToExtent(image);
  sharpenFirst = imaging::noiseReduction(imaging::sharpenLuminance(sharpenFirst, 1.5), 0.08, 0);
  const auto sharpenedFirst =
      pixels(imaging::vignette(imaging::cropped(sharpenFirst, image.extent()), 1, 2));
  // One sample is enough. The threshold is a hundred times the 1e-6 allowed by expectSamePixels,
  // so rounding does not pass for a different order.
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

TEST(DevelopStepsTest, DetailRepeatsTheEdgesSoAFlatPictureStaysFlat) {
  const auto flat = imaging::Image::fromBitmap(fixtures::makeSolidBitmap(9, 7, 0.3f, 0.5f, 0.2f));
  Effects effects;
  effects.denoise = 1;
  effects.sharpness = 1;
  const auto out = pixels(effects.apply(flat));
  // Steps by whole RGBA pixels. The picture is 9 wide, so pixels 0 to 8 are its first row, where
  // missing neighbours would show.
  for (std::size_t i = 0; i < out.size(); i += 4) {
    ASSERT_NEAR(out[i], 0.3f, 1e-6) << "pixel " << i / 4;
    ASSERT_NEAR(out[i + 1], 0.5f, 1e-6) << "pixel " << i / 4;
    ASSERT_NEAR(out[i + 2], 0.2f, 1e-6) << "pixel " << i / 4;
    ASSERT_NEAR(out[i + 3], 1.0f, 1e-6) << "pixel " << i / 4;
  }
}

TEST(DevelopStepsTest, EveryCombinationOfStepsKeepsTheExtent) {
  const auto image = picture();
  ColorMixer mixer;
  mixer.setMix(Band::green, {0.2, -0.5, 0.3});
  // One bit for each of six switches, 2^6 = 64 combinations; a failure at 5 = 1 + 4 means gradient
  // plus mixer. Only the extent is compared here.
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

TEST(DevelopStepsTest, TheMaskErrorEndsTheWholeApply) {
  Effects effects;
  effects.local = LocalGradient{Direction::top, 0, 0.2, 1};
  effects.vignette = 0.5;
  try {
    // Reaching the next line means nothing was thrown, which would otherwise pass unnoticed. The
    // vignette is set so that a later step is waiting when the mask fails.
    effects.apply(imaging::Image::constant({0.5f, 0.5f, 0.5f, 1}));
    ADD_FAILURE() << "no error";
  } catch (const OstrelError& error) {
    EXPECT_EQ(error.message, "无法生成渐变蒙版");
  }
}

} // namespace
