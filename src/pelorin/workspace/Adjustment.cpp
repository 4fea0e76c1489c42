/*
 * Looks up everything about a develop parameter in one constant table: its title, its unit and the
 * place of its value in a recipe. AdjustmentKey follows that place to read or write the value,
 * copying nested effects out and storing them back whole. Typed, nudged and dragged input is
 * computed separately and ends in rounded(), which clamps it and puts it on the unit's grid; the
 * caller then stores the result with a key. Panels build on the same keys to copy their members
 * between recipes, except the mixer and the mask, which are copied as whole values.
 */
#include "pelorin/workspace/Adjustment.hpp"

#include "ostrel/base/Text.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pelorin {

using ostrel::ColorMixer;
using ostrel::Effects;
using ostrel::LocalGradient;
using ostrel::Recipe;

namespace {

// Where a value lives in a recipe: one of the recipe's own fields, a field of its effects, of a
// colour-mixer band or of the graduated mask; with none of them, the straightening angle.
struct Place {
  // A table row sets at most one of these pointers. The code tests them against null, so an empty
  // Place is a meaningful value, not a missing one.
  double Recipe::*recipe = nullptr;
  double Effects::*effects = nullptr;
  double ColorMixer::Mix::*mix = nullptr;
  double LocalGradient::*mask = nullptr;
};

// One row of the vocabulary, in the order of the enumeration. The ranges are the records' own
// (their field tables).
struct Definition {
  std::string_view title;
  AdjustmentUnit unit;
  Place place;

  constexpr ostrel::Range range() const {
    if (place.recipe) {
      return ostrel::fieldRange(place.recipe);
    }
    if (place.effects) {
      return ostrel::fieldRange(place.effects);
    }
    if (place.mix) {
      return ostrel::fieldRange(place.mix);
    }
    if (place.mask) {
      return ostrel::fieldRange(place.mask);
    }
    // The angle is reached through angle() and setAngle() and has no member pointer here, so its
    // range is found by field name. The result is dereferenced unchecked: the name must stay in
    // the recipe's field table.
    return ostrel::fieldNamed<Recipe>("straighten")->range;
  }
};

constexpr AdjustmentUnit ev = AdjustmentUnit::ev;
constexpr AdjustmentUnit percent = AdjustmentUnit::signedFraction;
constexpr AdjustmentUnit share = AdjustmentUnit::unsignedFraction;

// Indexed by the enumerator's value, so row order must match the enumeration: Adjustment::angle is
// 19 and reads row 19, "角度". Titles must also stay distinct, because adjustmentNamed() returns the
// first match.
constexpr std::array<Definition, 24> definitions = {{
    {"曝光", ev, {.recipe = &Recipe::exposure}},
    {"对比度", percent, {.recipe = &Recipe::contrast}},
    {"高光", percent, {.recipe = &Recipe::highlights}},
    {"阴影", percent, {.recipe = &Recipe::shadows}},
    {"色温", percent, {.recipe = &Recipe::warmth}},
    {"色调", percent, {.recipe = &Recipe::tint}},
    {"饱和度", percent, {.recipe = &Recipe::saturation}},
    {"暗部", percent, {.effects = &Effects::darks}},
    {"中间调", percent, {.effects = &Effects::midtones}},
    {"亮部", percent, {.effects = &Effects::lights}},
    {"色相", percent, {.mix = &ColorMixer::Mix::hue}},
    {"饱和", percent, {.mix = &ColorMixer::Mix::saturation}},
    {"明度", percent, {.mix = &ColorMixer::Mix::lightness}},
    {"降噪", share, {.effects = &Effects::denoise}},
    {"锐化", share, {.effects = &Effects::sharpness}},
    {"暗角", share, {.effects = &Effects::vignette}},
    {"边界", percent, {.mask = &LocalGradient::boundary}},
    {"羽化", share, {.mask = &LocalGradient::feather}},
    {"补偿", ev, {.mask = &LocalGradient::exposure}},
    {"角度", AdjustmentUnit::degrees, {}},
    {"左侧", share, {.recipe = &Recipe::left}},
    {"右侧", share, {.recipe = &Recipe::right}},
    {"顶部", share, {.recipe = &Recipe::top}},
    {"底部", share, {.recipe = &Recipe::bottom}},
}};

const Definition& definition(Adjustment parameter) {
  return definitions[static_cast<std::size_t>(parameter)];
}

// EV and degrees are shown and rounded in their own unit, the fractions as percentages.
bool ownUnit(AdjustmentUnit unit) {
  return unit == AdjustmentUnit::ev || unit == AdjustmentUnit::degrees;
}

// Grid steps per stored unit: 100 gives steps of 0.01 EV or degree, 1000 gives steps of 0.001,
// which is a tenth of a percentage point on display.
double roundingFactor(AdjustmentUnit unit) {
  return ownUnit(unit) ? 100 : 1000;
}

double displayScale(AdjustmentUnit unit) {
  return ownUnit(unit) ? 1 : 100;
}

std::string_view suffix(AdjustmentUnit unit) {
  switch (unit) {
  case AdjustmentUnit::ev:
    return "EV";
  case AdjustmentUnit::degrees:
    return "°";
  case AdjustmentUnit::unsignedFraction:
    return "%";
  case AdjustmentUnit::signedFraction:
    break;
  }
  return {};
}

// True when `text` ends with `tail`, ASCII letters compared case-blind. No other character
// upper-cases to an ASCII letter of a unit, so this is the same as comparing upper-cased texts.
bool endsWithCaseBlind(std::string_view text, std::string_view tail) {
  // An empty tail counts as no match, so parse() strips nothing for units without a suffix.
  if (tail.empty() || text.size() < tail.size()) {
    return false;
  }
  const std::string_view end = text.substr(text.size() - tail.size());
  return std::equal(end.begin(), end.end(), tail.begin(), [](char a, char b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return upper(a) == upper(b);
  });
}

// The text with every minus sign (U+2212) as "-" and every "," as a decimal point.
std::string withPlainSigns(std::string_view text) {
  // The sign takes several bytes in UTF-8, so it is matched as a whole and skipped as a whole,
  // while other text is copied byte by byte. "−2,5" becomes "-2.5". Near the end substr() returns
  // a shorter piece, which simply fails to match.
  constexpr std::string_view minus = "\u2212";
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, minus.size()) == minus) {
      plain.push_back('-');
      at += minus.size();
      continue;
    }
    plain.push_back(text[at] == ',' ? '.' : text[at]);
    ++at;
  }
  return plain;
}

// Changes a copy and stores it back through setAdjustments(), so the recipe gets the chance to
// normalize the result. Editing the effects in any other way would bypass that step.
template <class Change> void changeEffects(Recipe& recipe, Change change) {
  Effects effects = recipe.adjustments();
  change(effects);
  recipe.setAdjustments(effects);
}

// Nests the same copy, change and store cycle one level deeper: the band goes back through
// setMix() before the effects go back into the recipe.
template <class Change> void changeMix(Recipe& recipe, ColorMixer::Band band, Change change) {
  changeEffects(recipe, [&](Effects& effects) {
    ColorMixer::Mix mix = effects.mixer.mix(band);
    change(mix);
    effects.mixer.setMix(band, mix);
  });
}

template <class Change> void changeMask(Recipe& recipe, Change change) {
  changeEffects(recipe, [&](Effects& effects) {
    LocalGradient mask = effects.mask();
    change(mask);
    effects.setMask(mask);
  });
}

// members() hands out spans over these arrays, so they need static storage; their order is the
// order of the sliders.
constexpr std::array<Adjustment, 4> lightMembers = {Adjustment::exposure, Adjustment::contrast,
                                                    Adjustment::highlights, Adjustment::shadows};
constexpr std::array<Adjustment, 3> colorMembers = {Adjustment::warmth, Adjustment::tint,
                                                    Adjustment::saturation};
constexpr std::array<Adjustment, 5> cropMembers = {
    Adjustment::angle, Adjustment::left, Adjustment::right, Adjustment::top, Adjustment::bottom};
constexpr std::array<Adjustment, 3> curveMembers = {Adjustment::darks, Adjustment::midtones,
                                                    Adjustment::lights};
constexpr std::array<Adjustment, 3> detailMembers = {Adjustment::denoise, Adjustment::sharpness,
                                                     Adjustment::vignette};

// Indexed by the group's enumerator value, so the order must match. These titles are also the
// stored form: renaming one makes data saved under the old title fail in read().
constexpr std::array<std::string_view, 7> groupTitles = {
    "光线", "色彩", "裁切与旋转", "色调曲线", "混色器", "细节与暗角", "渐变蒙版"};

} // namespace

std::string_view rawValue(Adjustment parameter) {
  return definition(parameter).title;
}

std::optional<Adjustment> adjustmentNamed(std::string_view title) {
  for (const Adjustment parameter : allAdjustments) {
    if (rawValue(parameter) == title) {
      return parameter;
    }
  }
  return std::nullopt;
}

AdjustmentUnit unit(Adjustment parameter) {
  return definition(parameter).unit;
}

double lowerBound(Adjustment parameter) {
  return definition(parameter).range().lowest;
}

double upperBound(Adjustment parameter) {
  return definition(parameter).range().highest;
}

AdjustmentKey key(Adjustment parameter, ColorMixer::Band band) {
  return {parameter, band};
}

// Each write goes through the recipe's normalizing places: effects, mixer bands and masks back
// at their defaults are stored as absent, an angle of 0 as no straightening.
double AdjustmentKey::get(const Recipe& recipe) const {
  const Place& place = definition(parameter).place;
  if (place.recipe) {
    return recipe.*place.recipe;
  }
  // Handled before the effects are fetched, since the angle lives directly in the recipe. Past
  // this point one of the three nested pointers is set.
  if (!place.effects && !place.mix && !place.mask) {
    return recipe.angle();
  }
  const Effects effects = recipe.adjustments();
  if (place.effects) {
    return effects.*place.effects;
  }
  if (place.mix) {
    return effects.mixer.mix(band).*place.mix;
  }
  return effects.mask().*place.mask;
}

// Stores the value as given, with no clamping or rounding of its own; input has to pass through
// rounded() first. The branches test the same pointers as get(), so a key reads back from the
// place it wrote to.
void AdjustmentKey::set(Recipe& recipe, double value) const {
  const Place& place = definition(parameter).place;
  if (place.recipe) {
    recipe.*place.recipe = value;
  } else if (place.effects) {
    changeEffects(recipe, [&](Effects& effects) { effects.*place.effects = value; });
  } else if (place.mix) {
    changeMix(recipe, band, [&](ColorMixer::Mix& mix) { mix.*place.mix = value; });
  } else if (place.mask) {
    changeMask(recipe, [&](LocalGradient& mask) { mask.*place.mask = value; });
  } else {
    recipe.setAngle(value);
  }
}

double rounded(Adjustment parameter, double value) {
  const Definition& row = definition(parameter);
  const ostrel::Range range = row.range();
  // NaN must be replaced before the clamp: comparisons with NaN are false, so max() and min()
  // would let it through.
  if (std::isnan(value)) {
    value = range.lowest;
  }
  value = std::min(std::max(value, range.lowest), range.highest);
  const double factor = roundingFactor(row.unit);
  const double steps = std::round(value * factor);
  // Also catches -0: for a fraction, -0.0004 * 1000 = -0.4 rounds to -0, which equals 0 and leaves
  // as plain 0. An exposure of 1.234 becomes 123 steps and returns 1.23.
  if (steps == 0) {
    return 0.0;
  }
  return steps / factor;
}

std::string format(Adjustment parameter, double value) {
  const AdjustmentUnit kind = unit(parameter);
  const double scaled = value * displayScale(kind);
  switch (kind) {
  case AdjustmentUnit::ev:
    return NumberText::fixed(scaled, 2) + " EV";
  case AdjustmentUnit::degrees:
    return NumberText::fixed(scaled, 2) + "°";
  case AdjustmentUnit::signedFraction:
  case AdjustmentUnit::unsignedFraction:
    break;
  }
  // Whole percentages show without a decimal, all others with one.
  const double tenths = std::round(scaled * 10);
  // Decided on the value rounded to tenths, not on the raw one: 25.04 gives 250 tenths and shows
  // as "25" instead of "25.0", while 25.5 gives 255 and keeps its decimal.
  const int precision = std::fmod(tenths, 10) == 0 ? 0 : 1;
  return NumberText::fixed(scaled, precision) + std::string(suffix(kind));
}

std::optional<double> parse(Adjustment parameter, std::string_view typed) {
  const AdjustmentUnit kind = unit(parameter);
  // Folding comes first so that full-width spaces, signs and units are already ASCII when they are
  // trimmed and compared. A comma is a decimal point, not a thousands separator: "1,234" typed for
  // exposure means 1.234 and ends as 1.23.
  std::string text = withPlainSigns(ostrel::Text::trimmed(ostrel::Text::widthFolded(typed)));
  const std::string_view unitText = suffix(kind);
  if (endsWithCaseBlind(text, unitText)) {
    text.resize(text.size() - unitText.size());
    // Trimmed again because a space may stand before the unit: "1.25 ev" leaves "1.25 " once the
    // unit is cut off.
    text = ostrel::Text::trimmed(text);
  }
  const std::optional<double> number = NumberText::decimal(text);
  if (!number) {
    return std::nullopt;
  }
  // Converts back to the stored scale before clamping, as the range is in stored units: "120%" for
  // the vignette becomes 1.2 and then 1.
  return rounded(parameter, *number / displayScale(kind));
}

// With Option a step is 0.01 EV or degree, or 0.001 of a fraction, exactly one grid step of
// rounded(), so the smallest move is not rounded away. Two Shift steps from a contrast of 0.25 add
// 2 * 0.01 * 10 and give 0.45. Negative steps lower the value.
double nudged(Adjustment parameter, double value, int steps, StepModifiers modifiers) {
  const double base = ownUnit(unit(parameter)) ? 0.1 : 0.01;
  const double factor = modifiers.option ? 0.1 : (modifiers.shift ? 10 : 1);
  return rounded(parameter, value + static_cast<double>(steps) * base * factor);
}

// A normal drag rounds the distance, not the target, so a start value between hundredths keeps its
// offset. Over contrast's span of 2, a fraction of 0.1234 is 0.2468 and moves by 0.25; a fine drag
// moves by 0.02468, which from 0 lands on 0.025, since the result still goes through rounded().
double dragged(Adjustment parameter, double from, double fraction, bool fine) {
  const double span = upperBound(parameter) - lowerBound(parameter);
  double delta = fraction * span;
  if (fine) {
    delta = delta / 10;
  } else {
    delta = std::round(delta * 100) / 100;
  }
  return rounded(parameter, from + delta);
}

std::string_view rawValue(AdjustmentGroup group) {
  return groupTitles[static_cast<std::size_t>(group)];
}

std::optional<AdjustmentGroup> adjustmentGroupNamed(std::string_view title) {
  for (const AdjustmentGroup group : allAdjustmentGroups) {
    if (rawValue(group) == title) {
      return group;
    }
  }
  return std::nullopt;
}

std::span<const Adjustment> members(AdjustmentGroup group) {
  switch (group) {
  case AdjustmentGroup::light:
    return lightMembers;
  case AdjustmentGroup::color:
    return colorMembers;
  case AdjustmentGroup::crop:
    return cropMembers;
  case AdjustmentGroup::curve:
    return curveMembers;
  case AdjustmentGroup::detail:
    return detailMembers;
  case AdjustmentGroup::mixer:
  case AdjustmentGroup::mask:
    break;
  }
  return {};
}

// The mixer and the mask replace one part of the target's effects and keep the others. They cannot
// go through the loop below, because members() is empty for them.
void apply(AdjustmentGroup group, const Recipe& source, Recipe& target) {
  switch (group) {
  case AdjustmentGroup::mixer:
    return changeEffects(target,
                         [&](Effects& effects) { effects.mixer = source.adjustments().mixer; });
  case AdjustmentGroup::mask:
    return changeEffects(target,
                         [&](Effects& effects) { effects.setMask(source.adjustments().mask()); });
  case AdjustmentGroup::light:
  case AdjustmentGroup::color:
  case AdjustmentGroup::crop:
  case AdjustmentGroup::curve:
  case AdjustmentGroup::detail:
    break;
  }
  for (const Adjustment member : members(group)) {
    // The default band is harmless here: no group with members contains a mixer parameter. Values
    // are copied as they stand, without rounding.
    const AdjustmentKey path = key(member);
    path.set(target, path.get(source));
  }
  // The quarter turns are no Adjustment, so the loop does not reach them and they are copied
  // separately.
  if (group == AdjustmentGroup::crop) {
    target.rotation = source.rotation;
  }
}

void write(ostrel::JsonWriter& out, AdjustmentGroup group) {
  write(out, rawValue(group));
}

void read(ostrel::JsonValue in, AdjustmentGroup& group) {
  const std::optional<AdjustmentGroup> named = adjustmentGroupNamed(in.asStringView());
  // Thrown before the assignment, so `group` keeps its earlier value when the title is unknown.
  if (!named) {
    throw ostrel::JsonError("unknown adjustment group");
  }
  group = *named;
}

} // namespace pelorin
