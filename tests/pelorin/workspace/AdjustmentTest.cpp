/*
 * Checks how an adjustment's value is named, rounded, shown, typed, stepped and dragged, and how
 * it gets into a recipe and out again. Most tests run a table of cases through one function and
 * compare doubles exactly, which works because results are brought to the parameter's grid by the
 * same rounding. Keys write single values into a recipe, and `apply` copies a whole group from one
 * recipe to another. The last tests join the parts: every grid value is formatted and parsed back,
 * also under a locale with a decimal comma, and random text is parsed to see that no value leaves
 * its range.
 */
#include "pelorin/workspace/Adjustment.hpp"

#include "fixtures/CommaLocale.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ostrel::ColorMixer;
using ostrel::Effects;
using ostrel::LocalGradient;
using ostrel::Recipe;
using pelorin::Adjustment;
using pelorin::AdjustmentGroup;
using Band = ColorMixer::Band;

// Stands in the rounding table as an input that compares false with both bounds, so a plain clamp
// could let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AdjustmentTest, TitlesMapBothWays) {
  const std::vector<std::string> titles = {"曝光",   "对比度", "高光",   "阴影", "色温", "色调",
                                           "饱和度", "暗部",   "中间调", "亮部", "色相", "饱和",
                                           "明度",   "降噪",   "锐化",   "暗角", "边界", "羽化",
                                           "补偿",   "角度",   "左侧",   "右侧", "顶部", "底部"};
  // ASSERT, because the loop uses one index for both lists and must not run past the shorter one.
  // The titles are in the order of `allAdjustments`, so reordering that list fails here too.
  ASSERT_EQ(pelorin::allAdjustments.size(), titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(pelorin::rawValue(pelorin::allAdjustments[i]), titles[i]);
    EXPECT_EQ(pelorin::adjustmentNamed(titles[i]), pelorin::allAdjustments[i]);
  }
  EXPECT_EQ(pelorin::adjustmentNamed("补偿"), Adjustment::localEV);
  // Only the title is a name; the enumerator's spelling is not accepted.
  EXPECT_EQ(pelorin::adjustmentNamed("localEV"), std::nullopt);

  const std::vector<std::string> groups = {"光线",   "色彩",       "裁切与旋转", "色调曲线",
                                           "混色器", "细节与暗角", "渐变蒙版"};
  ASSERT_EQ(pelorin::allAdjustmentGroups.size(), groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(pelorin::rawValue(pelorin::allAdjustmentGroups[i]), groups[i]);
  }
}

// The title is the stored form, so changing one changes what can be read back. The enumerator's
// spelling and a number are both refused with a JsonError.
TEST(AdjustmentTest, GroupIsStoredAsItsTitle) {
  EXPECT_EQ(ostrel::toJson(AdjustmentGroup::light), "\"光线\"");
  EXPECT_EQ(ostrel::fromJson<AdjustmentGroup>("\"渐变蒙版\""), AdjustmentGroup::mask);
  EXPECT_THROW(ostrel::fromJson<AdjustmentGroup>("\"mask\""), ostrel::JsonError);
  EXPECT_THROW(ostrel::fromJson<AdjustmentGroup>("3"), ostrel::JsonError);
  const std::vector<AdjustmentGroup> all(pelorin::allAdjustmentGroups.begin(),
                                         pelorin::allAdjustmentGroups.end());
  EXPECT_EQ(ostrel::fromJson<std::vector<AdjustmentGroup>>(ostrel::toJson(all)), all);
}

// Exposure and angle keep hundredths, contrast and boundary thousandths: 0.0005 is half a step and
// goes up to 0.001, and its negative goes down to -0.001. Values outside the range end at the
// nearer bound, so an angle of 46 gives 45. NaN gives the lower bound, -5 for exposure and 0 for
// feather.
TEST(AdjustmentTest, RoundedClampsAndRoundsHalvesAwayFromZero) {
  const struct {
    Adjustment parameter;
    double value;
    double expected;
  } cases[] = {
      {Adjustment::exposure, 5.004, 5},      {Adjustment::exposure, -0.004, 0},
      {Adjustment::contrast, 0.0005, 0.001}, {Adjustment::contrast, -0.0005, -0.001},
      {Adjustment::angle, 46, 45},           {Adjustment::angle, -45.004, -45},
      {Adjustment::left, 0.99, 0.98},        {Adjustment::vignette, -0.2, 0},
      {Adjustment::exposure, nan, -5},       {Adjustment::feather, nan, 0},
      {Adjustment::localEV, -INFINITY, -5},  {Adjustment::boundary, 0.1234, 0.123},
  };
  for (const auto& test : cases) {
    const double result = pelorin::rounded(test.parameter, test.value);
    EXPECT_EQ(result, test.expected) << pelorin::rawValue(test.parameter) << " " << test.value;
    // -0.0 equals 0 in a comparison, so the sign has to be checked by itself. An exposure of
    // -0.004 is a case that rounds to zero from below.
    EXPECT_FALSE(std::signbit(result) && result == 0) << "never -0";
  }
}

// EV and degrees have two decimals always. The others are shown times 100, with one decimal only
// when it is needed: 0.25 becomes "25" and 0.255 becomes "25.5". Some of them, such as vignette
// and the insets, carry a percent sign, and contrast and hue do not.
TEST(AdjustmentTest, FormatShowsEachFamilyInItsUnit) {
  const struct {
    Adjustment parameter;
    double value;
    std::string text;
  } cases[] = {
      {Adjustment::exposure, 0, "0.00 EV"},  {Adjustment::localEV, -1.25, "-1.25 EV"},
      {Adjustment::angle, -2.5, "-2.50°"},   {Adjustment::contrast, 0.25, "25"},
      {Adjustment::contrast, 0.255, "25.5"}, {Adjustment::contrast, -0.3, "-30"},
      {Adjustment::hue, -0.001, "-0.1"},     {Adjustment::vignette, 0.5, "50%"},
      {Adjustment::left, 0.001, "0.1%"},     {Adjustment::bottom, 0.98, "98%"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(pelorin::format(test.parameter, test.value), test.text)
        << pelorin::rawValue(test.parameter) << " " << test.value;
  }
}

// Text is read in the unit it is shown in, then rounded and clamped. For contrast "12,345" means
// 12.345, which is 0.12345 and rounds to 0.123, while "200" means 2 and is held at 1. A unit may
// be left out, but one that does not belong to the parameter makes the text invalid, as "25%" does
// for contrast.
TEST(AdjustmentTest, ParseReadsTypedText) {
  const struct {
    Adjustment parameter;
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {Adjustment::vignette, "１２，５％", 0.125}, // full width
      {Adjustment::exposure, "\u22120.5 ev", -0.5},
      {Adjustment::exposure, "\u22120.5ev", -0.5},
      {Adjustment::exposure, "1.5EV", 1.5},
      {Adjustment::exposure, " 1.5 Ev\n", 1.5},
      {Adjustment::exposure, "1.5", 1.5},
      {Adjustment::exposure, "1.5 EV EV", std::nullopt}, // the unit comes off once
      {Adjustment::exposure, "9", 5},
      {Adjustment::contrast, "25%", std::nullopt},
      {Adjustment::contrast, "1e2", std::nullopt},
      {Adjustment::contrast, "", std::nullopt},
      {Adjustment::contrast, "+5", 0.05},
      {Adjustment::contrast, "200", 1},
      {Adjustment::contrast, "12,345", 0.123},
      {Adjustment::contrast, "1,000", 0.01}, // "," is a decimal point, never grouping
      {Adjustment::contrast, "1.000,5", std::nullopt},
      {Adjustment::contrast, "inf", std::nullopt},
      {Adjustment::contrast, "nan", std::nullopt},
      {Adjustment::contrast, "-", std::nullopt},
      {Adjustment::contrast, "5-", std::nullopt},
      {Adjustment::angle, "5 °", 5},
      {Adjustment::angle, "-45.678°", -45},
      {Adjustment::feather, "%", std::nullopt},
      {Adjustment::feather, "\u300050 %\u3000", 0.5}, // ideographic spaces
      {Adjustment::left, "99", 0.98},
      {Adjustment::left, "-3", 0},
  };
  // The comparison is between optionals, so refused text and a parsed 0 are different results.
  for (const auto& test : cases) {
    EXPECT_EQ(pelorin::parse(test.parameter, test.text), test.value)
        << pelorin::rawValue(test.parameter) << " [" << test.text << "]";
  }
}

TEST(AdjustmentTest, NudgedStepsByKey) {
  const pelorin::StepModifiers plain;
  // The first member is option, the second shift.
  const pelorin::StepModifiers shift{false, true};
  const pelorin::StepModifiers option{true, false};
  const pelorin::StepModifiers both{true, true};
  // A plain step of exposure is 0.1, with shift 1 and with option 0.01; for contrast the steps are
  // 0.01, 0.1 and 0.001. Option wins when both are held. The step is added to the value as it
  // stands and does not snap to a multiple: 0.95 goes to 1.05, not to 1. The result is clamped, so
  // 4.99 with shift stops at 5.
  const struct {
    Adjustment parameter;
    double value;
    int steps;
    pelorin::StepModifiers modifiers;
    double expected;
  } cases[] = {
      {Adjustment::exposure, 0.95, 1, plain, 1.05},  {Adjustment::exposure, 0.95, 1, shift, 1.95},
      {Adjustment::exposure, 0.95, 1, option, 0.96}, {Adjustment::exposure, 0.95, 1, both, 0.96},
      {Adjustment::contrast, 0.5, 1, plain, 0.51},   {Adjustment::contrast, 0.5, 1, shift, 0.6},
      {Adjustment::contrast, 0.5, 1, option, 0.501}, {Adjustment::exposure, 4.99, 1, shift, 5},
      {Adjustment::angle, 0, -1, plain, -0.1},       {Adjustment::left, 0, -1, plain, 0},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(pelorin::nudged(test.parameter, test.value, test.steps, test.modifiers),
              test.expected)
        << pelorin::rawValue(test.parameter) << " " << test.value;
  }
}

TEST(AdjustmentTest, DraggedSpansTheRangeOverTheWidth) {
  // The fraction is multiplied by the whole range. Contrast runs from -1 to 1, so a quarter of the
  // width moves it 0.25 × 2 = 0.5, and a fine drag a tenth of that, 0.05. Exposure spans 10, so
  // 0.1234 gives 1.234, rounded to 1.23. A drag beyond the range stops at its bound.
  const struct {
    Adjustment parameter;
    double from;
    double fraction;
    bool fine;
    double expected;
  } cases[] = {
      {Adjustment::contrast, 0, 0.25, false, 0.5},    {Adjustment::contrast, 0, 0.25, true, 0.05},
      {Adjustment::exposure, 0, 0.1234, false, 1.23}, {Adjustment::exposure, 0, 0.1234, true, 0.12},
      {Adjustment::angle, 0, -0.5, false, -45},       {Adjustment::left, 0, 1, false, 0.98},
      {Adjustment::vignette, 0.5, -2, false, 0},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(pelorin::dragged(test.parameter, test.from, test.fraction, test.fine), test.expected)
        << pelorin::rawValue(test.parameter) << " " << test.fraction;
  }
}

// Every parameter reads back what was written through its key, and writing 0 again leaves a
// recipe equal to one that never had it.
TEST(AdjustmentTest, KeysWriteThroughTheNormalizingPlaces) {
  for (const Adjustment parameter : pelorin::allAdjustments) {
    // Each parameter is tried with each band, though only the mixer's parameters depend on it.
    for (const Band band : ColorMixer::bands) {
      const pelorin::AdjustmentKey path = pelorin::key(parameter, band);
      Recipe recipe;
      // 0.25 lies inside the range of every parameter, so one value serves them all.
      path.set(recipe, 0.25);
      EXPECT_EQ(path.get(recipe), 0.25) << pelorin::rawValue(parameter);
      EXPECT_NE(recipe, Recipe()) << pelorin::rawValue(parameter);
      path.set(recipe, 0);
      EXPECT_EQ(recipe, Recipe()) << pelorin::rawValue(parameter);
      // Effects that are back to zero must not stay behind as a stored but empty set.
      EXPECT_FALSE(recipe.storedEffects().has_value());
    }
  }
  Recipe recipe;
  // A band's value stays in its band: red still reads 0 after cyan was set. A parameter outside
  // the mixer takes a band too and reads the same as without one.
  pelorin::key(Adjustment::hue, Band::cyan).set(recipe, 0.5);
  EXPECT_EQ(recipe.adjustments().mixer.mix(Band::cyan).hue, 0.5);
  EXPECT_EQ(pelorin::key(Adjustment::hue, Band::red).get(recipe), 0);
  EXPECT_EQ(pelorin::key(Adjustment::exposure, Band::cyan).get(recipe), 0);
  pelorin::key(Adjustment::localEV).set(recipe, -1);
  // The recipe had no gradient before; writing one of its values creates it, with the direction at
  // top.
  EXPECT_EQ(recipe.adjustments().local->exposure, -1);
  EXPECT_EQ(recipe.adjustments().local->direction, LocalGradient::Direction::top);
}

TEST(AdjustmentTest, EachKeyReachesItsOwnPlace) {
  using Read = double (*)(const Recipe&);
  // These readers go to the recipe's fields without using `key`. A key that wrote and read the
  // same wrong place would pass a test of its own round trip, but not this one. The mixer's
  // readers look at purple, the band written below.
  const std::pair<Adjustment, Read> places[] = {
      {Adjustment::exposure, [](const Recipe& r) { return r.exposure; }},
      {Adjustment::contrast, [](const Recipe& r) { return r.contrast; }},
      {Adjustment::highlights, [](const Recipe& r) { return r.highlights; }},
      {Adjustment::shadows, [](const Recipe& r) { return r.shadows; }},
      {Adjustment::warmth, [](const Recipe& r) { return r.warmth; }},
      {Adjustment::tint, [](const Recipe& r) { return r.tint; }},
      {Adjustment::saturation, [](const Recipe& r) { return r.saturation; }},
      {Adjustment::darks, [](const Recipe& r) { return r.adjustments().darks; }},
      {Adjustment::midtones, [](const Recipe& r) { return r.adjustments().midtones; }},
      {Adjustment::lights, [](const Recipe& r) { return r.adjustments().lights; }},
      {Adjustment::hue,
       [](const Recipe& r) { return r.adjustments().mixer.mix(Band::purple).hue; }},
      {Adjustment::intensity,
       [](const Recipe& r) { return r.adjustments().mixer.mix(Band::purple).saturation; }},
      {Adjustment::lightness,
       [](const Recipe& r) { return r.adjustments().mixer.mix(Band::purple).lightness; }},
      {Adjustment::denoise, [](const Recipe& r) { return r.adjustments().denoise; }},
      {Adjustment::sharpness, [](const Recipe& r) { return r.adjustments().sharpness; }},
      {Adjustment::vignette, [](const Recipe& r) { return r.adjustments().vignette; }},
      {Adjustment::boundary, [](const Recipe& r) { return r.adjustments().mask().boundary; }},
      {Adjustment::feather, [](const Recipe& r) { return r.adjustments().mask().feather; }},
      {Adjustment::localEV, [](const Recipe& r) { return r.adjustments().mask().exposure; }},
      {Adjustment::angle, [](const Recipe& r) { return r.angle(); }},
      {Adjustment::left, [](const Recipe& r) { return r.left; }},
      {Adjustment::right, [](const Recipe& r) { return r.right; }},
      {Adjustment::top, [](const Recipe& r) { return r.top; }},
      {Adjustment::bottom, [](const Recipe& r) { return r.bottom; }},
  };
  // A new adjustment without a reader here fails at this line and does not go untested.
  ASSERT_EQ(std::size(places), pelorin::allAdjustments.size());
  for (const auto& [parameter, read] : places) {
    Recipe recipe;
    pelorin::key(parameter, Band::purple).set(recipe, 0.375);
    EXPECT_EQ(read(recipe), 0.375) << pelorin::rawValue(parameter);
    // All other places must still read 0. This includes the gradient's values through `mask()`,
    // which can be read even when the recipe holds no gradient.
    for (const auto& [other, otherRead] : places) {
      if (other != parameter) {
        EXPECT_EQ(otherRead(recipe), 0)
            << pelorin::rawValue(parameter) << " moved " << pelorin::rawValue(other);
      }
    }
  }
}

// A recipe with values in the light and colour fields, the crop, the curve, the mixer, the
// vignette and the gradient, so that a copy that reaches too far or not far enough changes
// something visible.
Recipe sample() {
  Recipe recipe;
  recipe.exposure = 1.2;
  recipe.contrast = -0.3;
  recipe.warmth = 0.4;
  recipe.rotation = 3;
  recipe.setAngle(-7.5);
  recipe.left = 0.1;
  recipe.bottom = 0.2;
  Effects effects;
  effects.darks = 0.1;
  effects.vignette = 0.6;
  effects.mixer.setMix(Band::blue, {0.1, 0, 0});
  effects.mixer.setMix(Band::green, {0, 0.2, 0});
  effects.setMask({LocalGradient::Direction::left, 0.3, 0.2, 1.5});
  // The effects are filled in first and then handed to the recipe as a whole.
  recipe.setAdjustments(effects);
  return recipe;
}

TEST(AdjustmentTest, ApplyCopiesOnlyItsPanel) {
  const Recipe target = sample();

  // Only some of the crop's values are set here; the rest stay 0 and are copied as well.
  Recipe source;
  source.rotation = 1;
  source.setAngle(3);
  source.top = 0.3;
  Recipe cropped = target;
  pelorin::apply(AdjustmentGroup::crop, source, cropped);
  Recipe expected = target;
  expected.rotation = 1;
  expected.setAngle(3);
  // The target's left inset of 0.1 and bottom inset of 0.2 are overwritten by the source's zeros,
  // not merged with them.
  expected.left = 0;
  expected.top = 0.3;
  expected.bottom = 0;
  EXPECT_EQ(cropped, expected);

  Recipe red;
  Effects redOnly;
  redOnly.mixer.setMix(Band::red, {0.5, 0, 0});
  red.setAdjustments(redOnly);
  Recipe mixed = target;
  pelorin::apply(AdjustmentGroup::mixer, red, mixed);
  // The mixer is replaced as a whole: the target's blue and green are gone and only red is left,
  // while the vignette, another effect, keeps its 0.6.
  EXPECT_EQ(mixed.adjustments().mixer, redOnly.mixer);
  EXPECT_EQ(mixed.adjustments().vignette, 0.6);

  Recipe unmasked = target;
  pelorin::apply(AdjustmentGroup::mask, Recipe(), unmasked);
  // Applying a recipe without a gradient removes the target's gradient and does not leave one full
  // of zeros.
  EXPECT_FALSE(unmasked.adjustments().local.has_value());
  EXPECT_EQ(unmasked.adjustments().darks, 0.1);

  // Midtones is the only effect here, so clearing the curve must leave the recipe with no stored
  // effects.
  Recipe curveOnly;
  pelorin::key(Adjustment::midtones).set(curveOnly, 0.4);
  pelorin::apply(AdjustmentGroup::curve, Recipe(), curveOnly);
  EXPECT_FALSE(curveOnly.storedEffects().has_value());

  Recipe reset = target;
  pelorin::apply(AdjustmentGroup::light, Recipe(), reset);
  Recipe lightless = target;
  // Of the sample's values only these two belong to the light group; its warmth, for one, must
  // survive.
  lightless.exposure = 0;
  lightless.contrast = 0;
  EXPECT_EQ(reset, lightless);

  // For each group the target's values go into an empty recipe, are cleared from a copy of the
  // target and are then put back. A field that is cleared but not carried over, or the other way
  // round, would make the result differ from the target.
  for (const AdjustmentGroup group : pelorin::allAdjustmentGroups) {
    Recipe copy = Recipe();
    pelorin::apply(group, target, copy);
    Recipe back = target;
    pelorin::apply(group, Recipe(), back);
    pelorin::apply(group, copy, back);
    EXPECT_EQ(back, target) << pelorin::rawValue(group);
  }
}

// All values a parameter can hold: the multiples of its rounding step within its range.
std::vector<double> grid(Adjustment parameter) {
  // The number of grid steps in 1: EV and degrees are rounded to hundredths, the rest to
  // thousandths. It has to agree with what `rounded` does.
  const double factor = pelorin::unit(parameter) == pelorin::AdjustmentUnit::ev ||
                                pelorin::unit(parameter) == pelorin::AdjustmentUnit::degrees
                            ? 100
                            : 1000;
  std::vector<double> values;
  // `lround` takes out the binary error of a product such as 0.98 × 1000. Counting in whole steps
  // then keeps error from building up along the loop.
  const long first = std::lround(pelorin::lowerBound(parameter) * factor);
  const long last = std::lround(pelorin::upperBound(parameter) * factor);
  for (long step = first; step <= last; ++step) {
    // Passing through `rounded` gives the exact double that parsing will return, so the round trip
    // can be compared with `==`.
    values.push_back(pelorin::rounded(parameter, static_cast<double>(step) / factor));
  }
  return values;
}

void expectRoundTripsOnWholeGrid() {
  std::size_t checked = 0;
  for (const Adjustment parameter : pelorin::allAdjustments) {
    for (const double value : grid(parameter)) {
      const std::string text = pelorin::format(parameter, value);
      const std::optional<double> back = pelorin::parse(parameter, text);
      ASSERT_TRUE(back.has_value()) << pelorin::rawValue(parameter) << " " << text;
      ASSERT_EQ(*back, value) << pelorin::rawValue(parameter) << " " << text;
      // Rounding a value that is already on the grid must not change it.
      ASSERT_EQ(pelorin::rounded(parameter, value), value);
      ++checked;
    }
  }
  // The number of values follows from the ranges, as both ends count: -5 to 5 in hundredths is
  // 1001, -45 to 45 is 9001, -1 to 1 in thousandths is 2001, 0 to 1 is 1001 and 0 to 0.98 is 981.
  // A changed range or a new parameter has to be entered here.
  EXPECT_EQ(checked, 2u * 1001 + 9001 + 13u * 2001 + 4u * 1001 + 4u * 981);
}

TEST(AdjustmentTest, FormatThenParseGivesTheValueOnEveryGridPoint) {
  expectRoundTripsOnWholeGrid();
}

TEST(AdjustmentTest, FormatThenParseHoldsUnderACommaDecimalLocale) {
  // The locale object is held until the end of the test, so all conversions below run under it.
  fixtures::CommaLocale german;
  if (!german.active()) {
    GTEST_SKIP() << german.problem();
  }
  // Shown text keeps the point whatever the locale; a conversion that followed the locale would
  // write "25,5".
  EXPECT_EQ(pelorin::format(Adjustment::contrast, 0.255), "25.5");
  EXPECT_EQ(pelorin::format(Adjustment::exposure, -1.5), "-1.50 EV");
  expectRoundTripsOnWholeGrid();
}

// Whatever is typed, a parameter's value stays in its range, so a recipe changed through the
// keys stays valid (insets apart: their pairs are limited by the crop session).
TEST(AdjustmentTest, RandomTypedTextNeverLeavesTheRange) {
  // Pieces of valid input are mixed with ones that rarely fit together: signs, units, full-width
  // forms and a long run of zeros.
  const std::vector<std::string> pieces = {
      "0",  "1",  "5", "9", ".",      ",",  "-",  "+",  " ",      "%",
      "EV", "ev", "°", "e", "\u2212", "１", "，", "％", "\u3000", "00000000000000000000"};
  // The seed is fixed, so a failure comes back on the next run.
  std::mt19937 random(2701);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 8);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The length is drawn once per text and may be 0, so empty text is tried as well.
    for (int i = length(random); i > 0; --i) {
      text += pieces[pick(random)];
    }
    // Takes the parameters in turn, so each of the 24 gets about 833 texts.
    const Adjustment parameter = pelorin::allAdjustments[round % pelorin::allAdjustments.size()];
    const std::optional<double> value = pelorin::parse(parameter, text);
    if (!value) {
      continue;
    }
    ++accepted;
    // A value that rounding leaves alone is both inside the range and on the grid, so one
    // comparison checks the two.
    ASSERT_EQ(pelorin::rounded(parameter, *value), *value) << text;
    // This relies on the order of the enumerators: the insets have to come from `left` onwards,
    // after all other parameters.
    if (parameter < Adjustment::left) {
      // The sample already has other values set, so the parsed one is judged in a full recipe and
      // not in an empty one.
      Recipe recipe = sample();
      pelorin::key(parameter, Band::purple).set(recipe, *value);
      ASSERT_TRUE(recipe.isValid()) << pelorin::rawValue(parameter) << " [" << text << "]";
    }
  }
  // If nearly all texts were refused, the checks in the loop would hardly run and the test would
  // pass without proving much.
  EXPECT_GT(accepted, 1000);
}

} // namespace
