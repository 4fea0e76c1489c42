/*
 * Covers the Effects value: range checks, the colour mixer, the local gradient, the derived curve,
 * hashing and JSON. Fields can be written directly without a check, and isValid() judges the
 * result afterwards; setMix and setMask additionally drop values equal to the default. Decoding is
 * strict about structure but leaves ranges and band names to isValid(), so data read from JSON
 * needs both steps.
 */
#include "ostrel/model/Effects.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <unordered_set>

namespace {

using namespace ostrel;
using Band = ColorMixer::Band;
using Direction = LocalGradient::Direction;

// NaN makes every ordered comparison false, so a check written as "below minimum or above maximum"
// would let it pass; the NaN cases guard against that.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EffectsTest, ValidityTable) {
  struct Case {
    const char* name;
    std::function<void(Effects&)> change;
    bool valid;
  };
  // Bounds are inclusive. Tones run from -1 to 1, while denoise already fails just below 0, and
  // gradient exposure reaches 5 either way. Band keys are case-sensitive, so "Red" is as invalid
  // as "pink".
  const Case cases[] = {
      {"defaults", [](Effects&) {}, true},
      {"tone at bounds",
       [](Effects& e) {
         e.darks = -1;
         e.midtones = 1;
         e.lights = -1;
       },
       true},
      {"detail and vignette at bounds",
       [](Effects& e) {
         e.denoise = 1;
         e.sharpness = 0;
         e.vignette = 1;
       },
       true},
      {"gradient exposure +5",
       [](Effects& e) {
         e.local = LocalGradient{Direction::left, 1, 1, 5};
       },
       true},
      {"gradient exposure -5",
       [](Effects& e) {
         e.local = LocalGradient{Direction::right, -1, 0, -5};
       },
       true},
      {"denoise -0.01", [](Effects& e) { e.denoise = -0.01; }, false},
      {"darks 1.0001", [](Effects& e) { e.darks = 1.0001; }, false},
      {"NaN amount", [](Effects& e) { e.vignette = nan; }, false},
      {"gradient exposure 5.5",
       [](Effects& e) {
         e.local = LocalGradient{Direction::top, 0, 0, 5.5};
       },
       false},
      {"gradient feather -0.1",
       [](Effects& e) {
         e.local = LocalGradient{Direction::top, 0, -0.1, 1};
       },
       false},
      {"gradient boundary NaN",
       [](Effects& e) {
         e.local = LocalGradient{Direction::top, nan, 0, 1};
       },
       false},
      {"mixer saturation 1.5",
       [](Effects& e) {
         e.mixer.values["red"] = {0, 1.5, 0};
       },
       false},
      {"mixer key Red",
       [](Effects& e) {
         e.mixer.values["Red"] = {0, 0.5, 0};
       },
       false},
      {"mixer key of no band",
       [](Effects& e) {
         e.mixer.values["pink"] = {0, 0.5, 0};
       },
       false},
      {"mixer hue NaN",
       [](Effects& e) {
         e.mixer.values["blue"] = {nan, 0, 0};
       },
       false},
      {"mixer at bounds",
       [](Effects& e) {
         e.mixer.values["magenta"] = {-1, 1, -1};
       },
       true},
  };
  for (const Case& c : cases) {
    // A fresh value for each case, so a change from one row cannot spoil the next.
    Effects effects;
    c.change(effects);
    EXPECT_EQ(effects.isValid(), c.valid) << c.name;
  }
  EXPECT_TRUE(ColorMixer{}.isValid());
}

TEST(EffectsTest, MixerBandsRemoveTheirKeyWhenReset) {
  ColorMixer mixer;
  // Asking for a band without an entry yields the zero mix and does not need a key.
  EXPECT_EQ(mixer.mix(Band::cyan), ColorMixer::Mix{});
  mixer.setMix(Band::red, {0, 0.2, 0});
  EXPECT_EQ(mixer.values.size(), 1u);
  EXPECT_EQ(mixer.values.at("red"), (ColorMixer::Mix{0, 0.2, 0}));
  EXPECT_EQ(mixer.mix(Band::red).saturation, 0.2);
  // Negative zero equals zero, so this counts as a reset and removes the key. Otherwise a mixer
  // set back by hand would differ from an untouched one.
  mixer.setMix(Band::red, {-0.0, 0, -0.0});
  EXPECT_TRUE(mixer.values.empty());
  EXPECT_EQ(mixer, ColorMixer{});

  // An explicit zero mix read from JSON is kept, and differs from no key.
  ColorMixer explicitZero;
  // Writing to values directly bypasses that clean-up, and equality compares the stored keys.
  explicitZero.values["red"] = {};
  EXPECT_NE(explicitZero, ColorMixer{});

  for (Band band : ColorMixer::bands) {
    EXPECT_EQ(bandNamed(rawValue(band)), band);
  }
  EXPECT_EQ(rawValue(Band::magenta), "magenta");
  EXPECT_FALSE(bandNamed("Red"));
}

TEST(EffectsTest, MaskStoresOnlyANonDefaultGradient) {
  Effects effects;
  EXPECT_EQ(effects.mask(), LocalGradient{});
  // The default gradient points to the top with zeros elsewhere, so this equals it and nothing is
  // stored.
  effects.setMask({Direction::top, -0.0, 0, -0.0});
  EXPECT_FALSE(effects.local);
  // The direction alone differs from the default, and that is enough for the gradient to be kept.
  effects.setMask({Direction::bottom, 0, 0, 0});
  ASSERT_TRUE(effects.local);
  EXPECT_EQ(effects.mask().direction, Direction::bottom);
  effects.setMask({});
  EXPECT_FALSE(effects.local);
}

TEST(EffectsTest, CurveAndGradientPositions) {
  Effects effects;
  effects.darks = 1;
  effects.midtones = -0.5;
  effects.lights = -1;
  // The end points stay at 0 and 1, and each tone moves its quarter point by up to 0.12: midtones
  // at -0.5 give 0.5 - 0.06. The values are written as sums because the comparison is exact and a
  // rounded literal could differ in the last bit.
  const std::array<double, 5> expected = {0, 0.25 + 0.12, 0.5 - 0.06, 0.75 - 0.12, 1};
  EXPECT_EQ(effects.curve(), expected);

  const LocalGradient hard{Direction::top, 0.5, 0, 1};
  // Boundary runs from -1 to 1 and is mapped to 0 to 1: (0.5 + 1) / 2 = 0.75.
  EXPECT_DOUBLE_EQ(hard.center(), 0.75);
  // A feather of 0 still leaves a tiny width, so start and end do not coincide.
  EXPECT_NEAR(hard.end() - hard.start(), 0.00001, 1e-15);
  const LocalGradient soft{Direction::left, -1, 0.4, 1};
  // The centre is 0 and the feather of 0.4 is split evenly around it; start may lie outside the
  // image and is not clamped.
  EXPECT_DOUBLE_EQ(soft.start(), -0.2);
  EXPECT_DOUBLE_EQ(soft.end(), 0.2);

  EXPECT_TRUE(vertical(Direction::top) && vertical(Direction::bottom));
  EXPECT_FALSE(vertical(Direction::left) || vertical(Direction::right));
  EXPECT_TRUE(reversed(Direction::bottom) && reversed(Direction::right));
  EXPECT_FALSE(reversed(Direction::top) || reversed(Direction::left));
}

TEST(EffectsTest, EqualValuesHashAlikeAlsoWithNegativeZero) {
  Effects a;
  a.vignette = 0.0;
  a.mixer.values["green"] = {0.0, 0.3, 0};
  a.local = LocalGradient{Direction::right, 0.0, 0.5, 1};
  Effects b = a;
  // 0.0 and -0.0 compare equal but have different bits, so hashing the raw bits would break the
  // rule that equal keys hash alike. The sign is flipped at the top level, in the mixer and in the
  // gradient to cover the nested hashes as well.
  b.vignette = -0.0;
  b.mixer.values["green"].hue = -0.0;
  b.local->boundary = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Effects>{}(a), std::hash<Effects>{}(b));

  Effects withoutLocal = a;
  withoutLocal.local.reset();
  EXPECT_NE(a, withoutLocal);
  std::unordered_set<Effects> set = {a, b, withoutLocal, Effects{}};
  // Four values go in, but a and b are equal and take one place.
  EXPECT_EQ(set.size(), 3u);
}

TEST(EffectsTest, JsonFormRoundTripsAndIsStrict) {
  // An unset gradient is left out of the text, whereas an empty mixer is still written.
  EXPECT_EQ(toJson(Effects{}), R"({"darks":0.0,"midtones":0.0,"lights":0.0,"denoise":0.0,)"
                               R"("sharpness":0.0,"vignette":0.0,"mixer":{"values":{}}})");
  Effects full;
  full.darks = 0.1;
  // One third has no exact decimal form, so this and the tiny sharpness below show that enough
  // digits are written for the exact equality check after reading.
  full.midtones = -1.0 / 3;
  full.lights = 1;
  full.denoise = 0.25;
  full.sharpness = 1e-17;
  full.vignette = 0.999999999999;
  full.mixer.values = {{"red", {0.5, -0.25, 0.125}}, {"blue", {-1, 1, 0.3}}};
  full.local = LocalGradient{Direction::left, -0.3, 0.7, -4.5};
  const std::string text = toJson(full);
  EXPECT_NE(text.find(R"("local":{"direction":"left","boundary":-0.3,"feather":0.7,)"
                      R"("exposure":-4.5})"),
            std::string::npos);
  EXPECT_EQ(fromJson<Effects>(text), full);

  // Reading accepts whole numbers for doubles, and a null gradient means none.
  const std::string defaults = R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,
                                   "vignette":0,"mixer":{"values":{}},"local":null})";
  EXPECT_EQ(fromJson<Effects>(defaults), Effects{});

  // In order: no vignette, no mixer, a number given as a string, a mixer without values, a mix
  // without lightness, an unknown direction, and a gradient without exposure. No default stands in
  // for an absent field; the gradient as a whole is the optional part.
  const char* bad[] = {
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"mixer":{"values":{}}})",
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"vignette":0})",
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"vignette":"0",
          "mixer":{"values":{}}})",
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"vignette":0,
          "mixer":{}})",
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"vignette":0,
          "mixer":{"values":{"red":{"hue":0,"saturation":0}}}})",
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"vignette":0,
          "mixer":{"values":{}},"local":{"direction":"up","boundary":0,"feather":0,"exposure":0}})",
      R"({"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,"vignette":0,
          "mixer":{"values":{}},"local":{"direction":"top","boundary":0,"feather":0}})",
  };
  for (const char* text : bad) {
    EXPECT_THROW(fromJson<Effects>(text), JsonError) << text;
  }

  // Unknown band names decode and are refused by validity instead.
  const auto odd = fromJson<ColorMixer>(R"({"values":{"pink":{"hue":0,"saturation":2,
                                                              "lightness":0}}})");
  EXPECT_EQ(odd.values.count("pink"), 1u);
  EXPECT_FALSE(odd.isValid());
}

} // namespace
