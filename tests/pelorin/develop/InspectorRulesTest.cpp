/*
 * Checks the rules behind the inspector as plain function calls, without opening a window. The
 * layout and the collapse set follow from the screen height and from whether a crop is open; the
 * edited rules take a recipe and say whether a panel's reset would change something. Tests with
 * many inputs keep them in a table and loop over it, naming the case when a check fails. Recipes
 * start from the default one and get a single change.
 */
#include "pelorin/develop/InspectorRules.hpp"

#include <gtest/gtest.h>

namespace {

using ostrel::ColorMixer;
using ostrel::LocalGradient;
using ostrel::Recipe;
using pelorin::AdjustmentGroup;

using Groups = std::set<AdjustmentGroup>;

// The layout is compact below 610 points without a crop and below 850 with one. The separate crop
// set needs both a crop and a height below 720, so from 720 up to 850 a crop has the compact
// layout with the normal set. The histogram ignores cropping: it gets the height minus 555, held
// between 52 and 110.
TEST(InspectorRulesTest, ScreenHeightsPickTheLayoutTheCollapseSetAndTheHistogramHeight) {
  struct Case {
    double height;
    bool cropping;
    bool compact;
    bool cropSet;
    int histogram;
  };
  const Case cases[] = {
      {600, false, true, false, 52},  // 600 − 555 = 45, raised to 52
      {609, false, true, false, 54},  // just below 610
      {610, false, false, false, 55}, // from 610 on, the normal layout
      {700, true, true, true, 110},   // a crop on a low screen: compact, own set
      {719, true, true, true, 110},   // just below 720: the compact crop set
      {720, true, true, false, 110},  // the normal set again, still compact
      {800, true, true, false, 110},  // compact (below 850), normal set
      {849, true, true, false, 110},    {850, true, false, false, 110},
      {700, false, false, false, 110},  // without a crop neither applies
      {1000, false, false, false, 110}, // 1000 − 555 = 445, limited to 110
      {1000, true, false, false, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << (c.cropping ? " cropping" : ""));
    EXPECT_EQ(pelorin::compactLayout(c.height, c.cropping), c.compact);
    EXPECT_EQ(pelorin::compactCropSetInForce(c.height, c.cropping), c.cropSet);
    EXPECT_EQ(pelorin::histogramHeight(c.height), c.histogram);
  }
  // 640 − 555 = 85 lies between the two limits, so neither applies.
  EXPECT_EQ(pelorin::histogramHeight(640), 85);
}

TEST(InspectorRulesTest, TheSetInForceIsTheOnlyOneAToggleChanges) {
  pelorin::InspectorState state;
  EXPECT_EQ(state.collapsed, (Groups{AdjustmentGroup::curve, AdjustmentGroup::mixer,
                                     AdjustmentGroup::detail, AdjustmentGroup::mask}));
  EXPECT_EQ(state.compactCropCollapsed.size(), 7u);
  EXPECT_FALSE(state.showMask);
  EXPECT_EQ(state.band, ColorMixer::Band::red);

  // collapseSet hands back the set itself, not a copy, so the erase changes the state. At 700 with
  // a crop that is the compact crop set; at 800 with a crop it is the normal one, since 800 is
  // past the limit of 720.
  pelorin::collapseSet(state, 700, true).erase(AdjustmentGroup::light);
  EXPECT_FALSE(state.compactCropCollapsed.contains(AdjustmentGroup::light));
  EXPECT_EQ(state.collapsed, pelorin::InspectorState().collapsed);
  pelorin::collapseSet(state, 800, true).erase(AdjustmentGroup::mask);
  EXPECT_FALSE(state.collapsed.contains(AdjustmentGroup::mask));
  EXPECT_TRUE(state.compactCropCollapsed.contains(AdjustmentGroup::mask));
}

TEST(InspectorRulesTest, APanelIsEditedWhenItsResetHasSomethingToUndo) {
  const auto with = [](const std::function<void(Recipe&)>& change) {
    Recipe recipe;
    change(recipe);
    return recipe;
  };
  // The effects are copied out, changed and stored again; without setAdjustments the change would
  // stay in the local copy.
  const auto effects = [&](const std::function<void(ostrel::Effects&)>& change) {
    return with([&](Recipe& recipe) {
      ostrel::Effects made = recipe.adjustments();
      change(made);
      recipe.setAdjustments(made);
    });
  };
  // The default direction is top, so this mask differs from the default one in its direction
  // alone.
  LocalGradient downward;
  downward.direction = LocalGradient::Direction::bottom;
  ColorMixer blueOnly;
  blueOnly.setMix(ColorMixer::Band::blue, {0, 0, 0.2});

  struct Case {
    const char* what;
    Recipe recipe;
    Groups edited;
  };
  const Case cases[] = {
      {"unedited", Recipe(), {}},
      {"exposure", with([](Recipe& r) { r.exposure = 0.5; }), {AdjustmentGroup::light}},
      {"tint", with([](Recipe& r) { r.tint = -0.1; }), {AdjustmentGroup::color}},
      {"lights", effects([](ostrel::Effects& e) { e.lights = 1; }), {AdjustmentGroup::curve}},
      {"vignette",
       effects([](ostrel::Effects& e) { e.vignette = 0.3; }),
       {AdjustmentGroup::detail}},
      {"a mixer set only in blue",
       effects([&](ostrel::Effects& e) { e.mixer = blueOnly; }),
       {AdjustmentGroup::mixer}},
      {"a mask that only points down",
       effects([&](ostrel::Effects& e) { e.setMask(downward); }),
       {AdjustmentGroup::mask}},
      {"mask exposure",
       with([](Recipe& r) { pelorin::key(pelorin::Adjustment::localEV).set(r, 1); }),
       {AdjustmentGroup::mask}},
      // The crop panel is never a section: its tool has a rule of its own.
      {"crop insets", with([](Recipe& r) { r.left = 0.1; }), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All groups are asked for each case, so an edit has to mark its own section and leave the
    // others unmarked. Where the expected set is empty, as for the crop insets, no group may
    // answer true.
    for (const AdjustmentGroup group : pelorin::allAdjustmentGroups) {
      EXPECT_EQ(pelorin::sectionEdited(group, c.recipe), c.edited.contains(group))
          << pelorin::rawValue(group);
    }
  }
}

TEST(InspectorRulesTest, TheCropResetWatchesTurnsAngleAndInsets) {
  const std::pair<const char*, std::function<void(Recipe&)>> cases[] = {
      {"one quarter turn", [](Recipe& r) { r.rotation = 1; }},
      {"straightened", [](Recipe& r) { r.setAngle(-2.5); }},
      {"left", [](Recipe& r) { r.left = 0.01; }},
      {"right", [](Recipe& r) { r.right = 0.01; }},
      {"top", [](Recipe& r) { r.top = 0.01; }},
      {"bottom", [](Recipe& r) { r.bottom = 0.01; }},
  };
  EXPECT_FALSE(pelorin::cropEdited(Recipe()));
  Recipe exposed;
  exposed.exposure = 2;
  EXPECT_FALSE(pelorin::cropEdited(exposed));
  // Each case changes one value of a default recipe, so a value dropped from the rule fails under
  // its own name.
  for (const auto& [what, change] : cases) {
    Recipe recipe;
    change(recipe);
    EXPECT_TRUE(pelorin::cropEdited(recipe)) << what;
  }
}

TEST(InspectorRulesTest, SectionsListTheirRowsAndTheDirectionIsWrittenThroughTheMask) {
  using pelorin::Adjustment;
  // Copied into a vector so that the comparison covers the order of the rows as well as their
  // presence.
  const auto rows = [](AdjustmentGroup group) {
    const auto made = pelorin::sectionRows(group);
    return std::vector<Adjustment>(made.begin(), made.end());
  };
  EXPECT_EQ(rows(AdjustmentGroup::light),
            (std::vector{Adjustment::exposure, Adjustment::contrast, Adjustment::highlights,
                         Adjustment::shadows}));
  EXPECT_EQ(rows(AdjustmentGroup::mixer),
            (std::vector{Adjustment::hue, Adjustment::intensity, Adjustment::lightness}));
  EXPECT_EQ(rows(AdjustmentGroup::mask),
            (std::vector{Adjustment::boundary, Adjustment::feather, Adjustment::localEV}));
  EXPECT_TRUE(rows(AdjustmentGroup::crop).empty());
  EXPECT_EQ(pelorin::groupTitle(AdjustmentGroup::detail), QStringLiteral("细节与暗角"));

  const Recipe left = pelorin::withMaskDirection(Recipe(), LocalGradient::Direction::left);
  EXPECT_EQ(left.adjustments().mask().direction, LocalGradient::Direction::left);
  // Back to the default direction with nothing else set stores no mask at all.
  EXPECT_EQ(pelorin::withMaskDirection(left, LocalGradient::Direction::top), Recipe());
}

} // namespace
