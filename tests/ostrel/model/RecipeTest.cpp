/*
 * Pins down the rules of an edit recipe: which values are valid, how the optional angle and
 * effects are stored, when two recipes are equal, and how they are written and read as JSON. The
 * setters turn a default value into an absent one, so a recipe edited and then reset equals an
 * untouched one. Reading does no such tidying and no range check; isValid is a separate step. That
 * split runs through the tests: malformed text throws, while well-formed text with values out of
 * range gives a recipe that is merely invalid.
 */
#include "ostrel/model/Models.hpp"

#include "ostrel/base/JsonCursor.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <unordered_set>

namespace {

using namespace ostrel;

// NaN fails each ordered comparison, so a check that looks for values below or above a range would
// let it pass. The validity table therefore tries it on several fields.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Straighten and effects are missing because their defaults are stored as absent. Version and
// rotation are integers and have no decimal point, while the other numbers keep theirs even at
// zero.
const char* defaultJson = R"({"version":1,"exposure":0.0,"warmth":0.0,"tint":0.0,"highlights":0.0,)"
                          R"("shadows":0.0,"contrast":0.0,"saturation":0.0,"rotation":0,)"
                          R"("left":0.0,"right":0.0,"top":0.0,"bottom":0.0})";

TEST(RecipeTest, ValidityTable) {
  struct Case {
    const char* name;
    std::function<void(Recipe&)> change;
    bool valid;
  };
  // Both ends of a range belong to it: 5.0 is valid and 5.0001 is not.
  const Case cases[] = {
      {"unedited", [](Recipe&) {}, true},
      {"version 2", [](Recipe& r) { r.version = 2; }, false},
      {"rotation 3", [](Recipe& r) { r.rotation = 3; }, true},
      {"rotation 4", [](Recipe& r) { r.rotation = 4; }, false},
      {"rotation -1", [](Recipe& r) { r.rotation = -1; }, false},
      {"exposure 5", [](Recipe& r) { r.exposure = 5.0; }, true},
      {"exposure -5", [](Recipe& r) { r.exposure = -5.0; }, true},
      {"exposure 5.0001", [](Recipe& r) { r.exposure = 5.0001; }, false},
      {"exposure NaN", [](Recipe& r) { r.exposure = nan; }, false},
      {"warmth -1", [](Recipe& r) { r.warmth = -1; }, true},
      {"tint 1.01", [](Recipe& r) { r.tint = 1.01; }, false},
      {"highlights -1.5", [](Recipe& r) { r.highlights = -1.5; }, false},
      {"shadows NaN", [](Recipe& r) { r.shadows = nan; }, false},
      {"contrast 2", [](Recipe& r) { r.contrast = 2; }, false},
      {"saturation -1", [](Recipe& r) { r.saturation = -1; }, true},
      {"straighten 45", [](Recipe& r) { r.setAngle(45); }, true},
      {"straighten -45", [](Recipe& r) { r.setAngle(-45); }, true},
      {"straighten 45.5", [](Recipe& r) { r.setAngle(45.5); }, false},
      {"straighten NaN", [](Recipe& r) { r.setAngle(nan); }, false},
      {"insets 0.49 and 0.49",
       [](Recipe& r) {
         r.left = 0.49;
         r.right = 0.49;
       },
       true},
      {"insets 0.5 and 0.48",
       [](Recipe& r) {
         r.top = 0.5;
         r.bottom = 0.48;
       },
       true},
      {"insets 0.5 and 0.49",
       [](Recipe& r) {
         // Opposite insets are judged together as well as singly. Both 0.5 and 0.49 pass in the
         // cases above, but here they add up to 0.99 and leave too little of the picture, while
         // 0.98 is still accepted.
         r.left = 0.5;
         r.right = 0.49;
       },
       false},
      {"single inset 0.99", [](Recipe& r) { r.bottom = 0.99; }, false},
      {"negative inset", [](Recipe& r) { r.top = -0.01; }, false},
      {"inset NaN", [](Recipe& r) { r.right = nan; }, false},
      {"invalid effects",
       [](Recipe& r) {
         Effects effects;
         // The range of denoise ends at 1. The recipe's own numbers are all fine, so this shows
         // that validity reaches into the stored effects.
         effects.denoise = 2;
         r.setAdjustments(effects);
       },
       false},
      {"valid effects",
       [](Recipe& r) {
         Effects effects;
         effects.denoise = 1;
         r.setAdjustments(effects);
       },
       true},
  };
  for (const Case& c : cases) {
    Recipe recipe;
    c.change(recipe);
    EXPECT_EQ(recipe.isValid(), c.valid) << c.name;
  }
}

TEST(RecipeTest, AccessorsStoreDefaultsAsAbsent) {
  Recipe recipe;
  recipe.setAngle(3);
  EXPECT_EQ(recipe.storedStraighten(), 3.0);
  recipe.setAngle(0);
  EXPECT_EQ(recipe, Recipe());
  // Minus zero equals zero, so the setter drops it too and no sign is left behind to be written
  // out.
  recipe.setAngle(-0.0);
  EXPECT_FALSE(recipe.storedStraighten());

  // With nothing stored, adjustments gives default effects. The changes are made on this local
  // copy and reach the recipe only through setAdjustments.
  Effects effects = recipe.adjustments();
  effects.mixer.setMix(ColorMixer::Band::blue, {0.1, 0, 0});
  recipe.setAdjustments(effects);
  ASSERT_TRUE(recipe.storedEffects());
  EXPECT_NE(recipe, Recipe());
  effects = recipe.adjustments();
  // Putting the one changed band back makes the whole effects value default again, so
  // setAdjustments removes it and the recipe equals an unedited one.
  effects.mixer.setMix(ColorMixer::Band::blue, {});
  recipe.setAdjustments(effects);
  EXPECT_FALSE(recipe.storedEffects());
  EXPECT_EQ(recipe, Recipe());
}

TEST(RecipeTest, EqualityAndHashing) {
  Recipe nanRecipe;
  nanRecipe.exposure = nan;
  // Equality follows the numbers, so a recipe holding NaN differs even from itself.
  EXPECT_NE(nanRecipe, nanRecipe);
  EXPECT_FALSE(nanRecipe.isValid());

  Recipe positive;
  positive.contrast = 0.0;
  positive.setAngle(2);
  Recipe negative = positive;
  // The two zeros have different bits but compare equal, so the hash must not be taken from the
  // raw bits; equal keys with unequal hashes would break the set below.
  negative.contrast = -0.0;
  EXPECT_EQ(positive, negative);
  EXPECT_EQ(std::hash<Recipe>{}(positive), std::hash<Recipe>{}(negative));

  Recipe other = positive;
  other.left = 0.1;
  const std::unordered_set<Recipe> set = {positive, negative, other, Recipe()};
  // Four recipes go in and three remain, since `positive` and `negative` are the same key.
  EXPECT_EQ(set.size(), 3u);
}

TEST(RecipeTest, JsonFormRoundTripsBitExactly) {
  EXPECT_EQ(toJson(Recipe()), defaultJson);
  EXPECT_EQ(fromJson<Recipe>(defaultJson), Recipe());

  Recipe recipe;
  // The values are picked to be hard to write: a third has no finite decimal form, 5e-324 is the
  // smallest positive double, and others need nearly all their digits.
  recipe.exposure = -1.0 / 3;
  recipe.warmth = 0.1 + 0.2;
  recipe.tint = 5e-324;
  recipe.highlights = -0.0;
  recipe.shadows = 0.7;
  recipe.contrast = 1e-12;
  recipe.saturation = -0.999999999999999;
  recipe.rotation = 3;
  recipe.setAngle(-12.345678901234567);
  recipe.left = 0.1;
  recipe.right = 0.2;
  recipe.top = 0.3;
  recipe.bottom = 0.4;
  Effects effects;
  effects.lights = 0.25;
  effects.setMask({LocalGradient::Direction::bottom, 0.3, 0.2, 1.5});
  recipe.setAdjustments(effects);
  const std::string text = toJson(recipe);
  const Recipe back = fromJson<Recipe>(text);
  EXPECT_EQ(back, recipe);
  EXPECT_EQ(toJson(back), text);
  // Equality cannot tell -0.0 from 0.0, so the sign is checked by itself.
  EXPECT_TRUE(std::signbit(back.highlights));
  EXPECT_LT(text.find("\"effects\""), text.find("\"rotation\""));
  EXPECT_LT(text.find("\"rotation\""), text.find("\"straighten\""));
  EXPECT_LT(text.find("\"straighten\""), text.find("\"left\""));

  // JSON has no form for infinity or NaN, so writing has to throw instead of producing text that
  // could not be read back.
  Recipe notFinite;
  notFinite.exposure = std::numeric_limits<double>::infinity();
  EXPECT_THROW(toJson(notFinite), JsonError);
  notFinite.exposure = nan;
  EXPECT_THROW(toJson(notFinite), JsonError);
}

TEST(RecipeTest, RecipesReadAlikeShareTheirEffectsUntilOneChanges) {
  Recipe recipe;
  Effects effects;
  effects.darks = 0.2;
  effects.mixer.setMix(ColorMixer::Band::red, {0.1, 0, -0.1});
  recipe.setAdjustments(effects);
  const std::string text = toJson(recipe);
  Recipe a, b;
  ASSERT_TRUE(scanJson(text, a));
  ASSERT_TRUE(scanJson(text, b));
  EXPECT_EQ(a, recipe);
  // Compares addresses, not values: two separate readings of the same text refer to one effects
  // object.
  EXPECT_EQ(&*a.storedEffects(), &*b.storedEffects());

  effects.darks = 0.3;
  // Since the object is shared, the setter must give `b` its own and not write into the common
  // one, or `a` would change to 0.3 as well.
  b.setAdjustments(effects);
  EXPECT_EQ(a.adjustments().darks, 0.2);
  EXPECT_EQ(b.adjustments().darks, 0.3);
  EXPECT_EQ(toJson(a), text);
  b.setAdjustments(Effects{});
  EXPECT_EQ(a, recipe);
  EXPECT_FALSE(b.storedEffects());
}

TEST(RecipeTest, ReadingKeepsWhatItReads) {
  // Version 2, exposure 9 and rotation 7 are out of range but well formed. The explicit zero angle
  // and all-default effects are something the setters would not store.
  const std::string text = R"({"version":2,"exposure":9,"warmth":0,"tint":0,"highlights":0,
      "shadows":0,"contrast":0,"saturation":0,"rotation":7,"left":0,"right":0,"top":0,"bottom":0,
      "straighten":0,"effects":{"darks":0,"midtones":0,"lights":0,"denoise":0,"sharpness":0,
      "vignette":0,"mixer":{"values":{}}},"future":"ignored"})";
  Recipe recipe = fromJson<Recipe>(text);
  EXPECT_EQ(recipe.version, 2);
  EXPECT_EQ(recipe.rotation, 7);
  EXPECT_FALSE(recipe.isValid());
  EXPECT_TRUE(recipe.storedEffects());
  EXPECT_EQ(recipe.storedStraighten(), 0.0);

  recipe.version = 1;
  recipe.exposure = 0;
  recipe.rotation = 0;
  // The numbers are back at their defaults, yet the stored zero angle and default effects still
  // count as a difference. Passing each through its setter turns it into an absent value.
  EXPECT_NE(recipe, Recipe());
  recipe.setAdjustments(recipe.adjustments());
  recipe.setAngle(recipe.angle());
  EXPECT_EQ(recipe, Recipe());
}

TEST(RecipeTest, RefusesMalformedJson) {
  const std::string base = defaultJson;
  auto replaced = [&base](const std::string& from, const std::string& to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Integer fields refuse 1.0 as well as 1.5, so the written form decides and not the value.
  // Effects may be left out entirely, but once present they need their own fields, so an empty
  // object is refused.
  const std::string cases[] = {
      replaced(R"("version":1,)", ""),
      replaced(R"("version":1)", R"("version":1.5)"),
      replaced(R"("version":1)", R"("version":1.0)"),
      replaced(R"("rotation":0)", R"("rotation":null)"),
      replaced(R"("exposure":0.0)", R"("exposure":"0")"),
      replaced(R"("bottom":0.0)", R"("bottom":null)"),
      replaced(R"("rotation":0)", R"("rotation":0,"straighten":"1")"),
      replaced(R"("rotation":0)", R"("rotation":0,"effects":{})"),
  };
  for (const std::string& text : cases) {
    EXPECT_THROW(fromJson<Recipe>(text), JsonError) << text;
  }
}

} // namespace
