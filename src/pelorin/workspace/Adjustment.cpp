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

// One row of the vocabulary, in the order of the enumeration.
struct Definition {
  std::string_view title;
  AdjustmentUnit unit;
  double lower;
  double upper;
};

constexpr AdjustmentUnit ev = AdjustmentUnit::ev;
constexpr AdjustmentUnit percent = AdjustmentUnit::signedFraction;
constexpr AdjustmentUnit share = AdjustmentUnit::unsignedFraction;

constexpr std::array<Definition, 24> definitions = {{
    {"曝光", ev, -5, 5},
    {"对比度", percent, -1, 1},
    {"高光", percent, -1, 1},
    {"阴影", percent, -1, 1},
    {"色温", percent, -1, 1},
    {"色调", percent, -1, 1},
    {"饱和度", percent, -1, 1},
    {"暗部", percent, -1, 1},
    {"中间调", percent, -1, 1},
    {"亮部", percent, -1, 1},
    {"色相", percent, -1, 1},
    {"饱和", percent, -1, 1},
    {"明度", percent, -1, 1},
    {"降噪", share, 0, 1},
    {"锐化", share, 0, 1},
    {"暗角", share, 0, 1},
    {"边界", percent, -1, 1},
    {"羽化", share, 0, 1},
    {"补偿", ev, -5, 5},
    {"角度", AdjustmentUnit::degrees, -45, 45},
    {"左侧", share, 0, Recipe::maxInset},
    {"右侧", share, 0, Recipe::maxInset},
    {"顶部", share, 0, Recipe::maxInset},
    {"底部", share, 0, Recipe::maxInset},
}};

const Definition& definition(Adjustment parameter) {
  return definitions[static_cast<std::size_t>(parameter)];
}

// EV and degrees are shown and rounded in their own unit, the fractions as percentages.
bool ownUnit(AdjustmentUnit unit) {
  return unit == AdjustmentUnit::ev || unit == AdjustmentUnit::degrees;
}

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

template <class Change> void changeEffects(Recipe& recipe, Change change) {
  Effects effects = recipe.adjustments();
  change(effects);
  recipe.setAdjustments(effects);
}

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
  return definition(parameter).lower;
}

double upperBound(Adjustment parameter) {
  return definition(parameter).upper;
}

AdjustmentKey key(Adjustment parameter, ColorMixer::Band band) {
  return {parameter, band};
}

double AdjustmentKey::get(const Recipe& recipe) const {
  switch (parameter) {
  case Adjustment::exposure:
    return recipe.exposure;
  case Adjustment::contrast:
    return recipe.contrast;
  case Adjustment::highlights:
    return recipe.highlights;
  case Adjustment::shadows:
    return recipe.shadows;
  case Adjustment::warmth:
    return recipe.warmth;
  case Adjustment::tint:
    return recipe.tint;
  case Adjustment::saturation:
    return recipe.saturation;
  case Adjustment::darks:
    return recipe.adjustments().darks;
  case Adjustment::midtones:
    return recipe.adjustments().midtones;
  case Adjustment::lights:
    return recipe.adjustments().lights;
  case Adjustment::hue:
    return recipe.adjustments().mixer.mix(band).hue;
  case Adjustment::intensity:
    return recipe.adjustments().mixer.mix(band).saturation;
  case Adjustment::lightness:
    return recipe.adjustments().mixer.mix(band).lightness;
  case Adjustment::denoise:
    return recipe.adjustments().denoise;
  case Adjustment::sharpness:
    return recipe.adjustments().sharpness;
  case Adjustment::vignette:
    return recipe.adjustments().vignette;
  case Adjustment::boundary:
    return recipe.adjustments().mask().boundary;
  case Adjustment::feather:
    return recipe.adjustments().mask().feather;
  case Adjustment::localEV:
    return recipe.adjustments().mask().exposure;
  case Adjustment::angle:
    return recipe.angle();
  case Adjustment::left:
    return recipe.left;
  case Adjustment::right:
    return recipe.right;
  case Adjustment::top:
    return recipe.top;
  case Adjustment::bottom:
    return recipe.bottom;
  }
  return 0;
}

void AdjustmentKey::set(Recipe& recipe, double value) const {
  switch (parameter) {
  case Adjustment::exposure:
    recipe.exposure = value;
    return;
  case Adjustment::contrast:
    recipe.contrast = value;
    return;
  case Adjustment::highlights:
    recipe.highlights = value;
    return;
  case Adjustment::shadows:
    recipe.shadows = value;
    return;
  case Adjustment::warmth:
    recipe.warmth = value;
    return;
  case Adjustment::tint:
    recipe.tint = value;
    return;
  case Adjustment::saturation:
    recipe.saturation = value;
    return;
  case Adjustment::darks:
    return changeEffects(recipe, [&](Effects& effects) { effects.darks = value; });
  case Adjustment::midtones:
    return changeEffects(recipe, [&](Effects& effects) { effects.midtones = value; });
  case Adjustment::lights:
    return changeEffects(recipe, [&](Effects& effects) { effects.lights = value; });
  case Adjustment::hue:
    return changeMix(recipe, band, [&](ColorMixer::Mix& mix) { mix.hue = value; });
  case Adjustment::intensity:
    return changeMix(recipe, band, [&](ColorMixer::Mix& mix) { mix.saturation = value; });
  case Adjustment::lightness:
    return changeMix(recipe, band, [&](ColorMixer::Mix& mix) { mix.lightness = value; });
  case Adjustment::denoise:
    return changeEffects(recipe, [&](Effects& effects) { effects.denoise = value; });
  case Adjustment::sharpness:
    return changeEffects(recipe, [&](Effects& effects) { effects.sharpness = value; });
  case Adjustment::vignette:
    return changeEffects(recipe, [&](Effects& effects) { effects.vignette = value; });
  case Adjustment::boundary:
    return changeMask(recipe, [&](LocalGradient& mask) { mask.boundary = value; });
  case Adjustment::feather:
    return changeMask(recipe, [&](LocalGradient& mask) { mask.feather = value; });
  case Adjustment::localEV:
    return changeMask(recipe, [&](LocalGradient& mask) { mask.exposure = value; });
  case Adjustment::angle:
    recipe.setAngle(value);
    return;
  case Adjustment::left:
    recipe.left = value;
    return;
  case Adjustment::right:
    recipe.right = value;
    return;
  case Adjustment::top:
    recipe.top = value;
    return;
  case Adjustment::bottom:
    recipe.bottom = value;
    return;
  }
}

double rounded(Adjustment parameter, double value) {
  const Definition& row = definition(parameter);
  if (std::isnan(value)) {
    value = row.lower;
  }
  value = std::min(std::max(value, row.lower), row.upper);
  const double factor = roundingFactor(row.unit);
  const double steps = std::round(value * factor);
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
  const int precision = std::fmod(tenths, 10) == 0 ? 0 : 1;
  return NumberText::fixed(scaled, precision) + std::string(suffix(kind));
}

std::optional<double> parse(Adjustment parameter, std::string_view typed) {
  const AdjustmentUnit kind = unit(parameter);
  std::string text = withPlainSigns(ostrel::Text::trimmed(ostrel::Text::widthFolded(typed)));
  const std::string_view unitText = suffix(kind);
  if (endsWithCaseBlind(text, unitText)) {
    text.resize(text.size() - unitText.size());
    text = ostrel::Text::trimmed(text);
  }
  const std::optional<double> number = NumberText::decimal(text);
  if (!number) {
    return std::nullopt;
  }
  return rounded(parameter, *number / displayScale(kind));
}

double nudged(Adjustment parameter, double value, int steps, StepModifiers modifiers) {
  const double base = ownUnit(unit(parameter)) ? 0.1 : 0.01;
  const double factor = modifiers.option ? 0.1 : (modifiers.shift ? 10 : 1);
  return rounded(parameter, value + static_cast<double>(steps) * base * factor);
}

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
    const AdjustmentKey path = key(member);
    path.set(target, path.get(source));
  }
  if (group == AdjustmentGroup::crop) {
    target.rotation = source.rotation;
  }
}

void write(ostrel::JsonWriter& out, AdjustmentGroup group) {
  write(out, rawValue(group));
}

void read(ostrel::JsonValue in, AdjustmentGroup& group) {
  const std::optional<AdjustmentGroup> named = adjustmentGroupNamed(in.asStringView());
  if (!named) {
    throw ostrel::JsonError("unknown adjustment group");
  }
  group = *named;
}

} // namespace pelorin
