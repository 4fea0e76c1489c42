/*
 * Answers the inspector's layout and edit questions from its arguments alone, keeping no state
 * between calls. The height rules feed one another: compactCropSetInForce decides which set
 * collapseSet hands out. The edit rules read parameters through their keys, with sectionRows
 * deciding which ones belong to a section.
 */
#include "pelorin/develop/InspectorRules.hpp"

#include <algorithm>
#include <array>

namespace pelorin {

using ostrel::Recipe;

bool compactLayout(double height, bool cropping) {
  // At a height of 700 the layout is compact during a crop (700 < 850) but not otherwise (700 ≥
  // 610).
  return height < (cropping ? compactCropHeight : compactHeight);
}

bool compactCropSetInForce(double height, bool cropping) {
  return cropping && height < compactCropSetHeight;
}

// Returns a reference into `state`, so a toggle changes only the set in force and the other one is
// intact when the crop closes.
std::set<AdjustmentGroup>& collapseSet(InspectorState& state, double height, bool cropping) {
  return compactCropSetInForce(height, cropping) ? state.compactCropCollapsed : state.collapsed;
}

const std::set<AdjustmentGroup>& collapseSet(const InspectorState& state, double height,
                                             bool cropping) {
  return compactCropSetInForce(height, cropping) ? state.compactCropCollapsed : state.collapsed;
}

int histogramHeight(double height) {
  // A height of 640 gives 85; 600 gives 45, raised to 52; 700 gives 145, cut to 110.
  return static_cast<int>(std::clamp(height - 555, 52.0, 110.0));
}

std::span<const Adjustment> sectionRows(AdjustmentGroup group) {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array mixer{Adjustment::hue, Adjustment::intensity, Adjustment::lightness};
  static constexpr std::array mask{Adjustment::boundary, Adjustment::feather, Adjustment::localEV};
  switch (group) {
  case AdjustmentGroup::mixer:
    return mixer;
  case AdjustmentGroup::mask:
    return mask;
  case AdjustmentGroup::crop:
    return {};
  default:
    return members(group);
  }
}

QString groupTitle(AdjustmentGroup group) {
  const std::string_view title = rawValue(group);
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

bool sectionEdited(AdjustmentGroup group, const Recipe& recipe) {
  const bool anySet = std::ranges::any_of(
      sectionRows(group), [&](Adjustment parameter) { return key(parameter).get(recipe) != 0; });
  if (anySet) {
    return true;
  }
  switch (group) {
  case AdjustmentGroup::mixer:
    // The rows above are read without naming a band, so a change in another band is found only by
    // comparing the whole mixer.
    return recipe.adjustments().mixer != ostrel::ColorMixer{};
  case AdjustmentGroup::mask:
    return recipe.adjustments().mask() != ostrel::LocalGradient{};
  default:
    return false;
  }
}

bool cropEdited(const Recipe& recipe) {
  return recipe.rotation != 0 ||
         std::ranges::any_of(members(AdjustmentGroup::crop),
                             [&](Adjustment parameter) { return key(parameter).get(recipe) != 0; });
}

Recipe withMaskDirection(Recipe recipe, ostrel::LocalGradient::Direction direction) {
  // Effects and mask are copies, so each has to be written back for the change to reach the
  // recipe.
  ostrel::Effects effects = recipe.adjustments();
  ostrel::LocalGradient mask = effects.mask();
  mask.direction = direction;
  effects.setMask(mask);
  recipe.setAdjustments(effects);
  return recipe;
}

} // namespace pelorin
