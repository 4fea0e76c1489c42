// The stored JSON form of the develop records, pinned to the byte. Every catalog row holds a
// recipe, so the writer must go on producing exactly these texts (key order, number spelling,
// absent optionals) and the reader must take them back to equal records. The texts were
// captured from the catalog format as it shipped; a change here breaks existing catalogs.

#include "ostrel/model/Models.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

using namespace ostrel;
using Band = ColorMixer::Band;
using Direction = LocalGradient::Direction;

const std::string mixerText = R"({"values":{"cyan":{"hue":0.0,"saturation":0.0,"lightness":-0.75},)"
                              R"("magenta":{"hue":0.1,"saturation":-0.2,"lightness":0.3},)"
                              R"("red":{"hue":-1.0,"saturation":1.0,"lightness":0.0}}})";
const std::string effectsText =
    R"({"darks":0.25,"midtones":-0.5,"lights":0.000025,"denoise":1.0,"sharpness":0.3,)"
    R"("vignette":0.7,"mixer":)" +
    mixerText + R"(,"local":{"direction":"bottom","boundary":-0.4,"feather":0.35,"exposure":4.5}})";
const std::string recipeText =
    R"({"version":1,"exposure":0.30000000000000007,"warmth":-0.3333333333333333,"tint":1.0,)"
    R"("highlights":-0.0,"shadows":1e-300,"contrast":-1.0,"saturation":0.999999999999,)"
    R"("effects":)" +
    effectsText +
    R"(,"rotation":3,"straighten":-12.75,"left":0.125,"right":0.5,"top":0.98,"bottom":0.0})";

// A recipe with every field away from its default, the optionals present.
Recipe everyField() {
  Recipe recipe;
  recipe.exposure = 0.1 + 0.2;
  recipe.warmth = -1.0 / 3;
  recipe.tint = 1;
  recipe.highlights = -0.0;
  recipe.shadows = 1e-300;
  recipe.contrast = -1;
  recipe.saturation = 0.999999999999;
  recipe.rotation = 3;
  recipe.left = 0.125;
  recipe.right = 0.5;
  recipe.top = 0.98;
  recipe.bottom = 0;
  recipe.setAngle(-12.75);
  Effects effects;
  effects.darks = 0.25;
  effects.midtones = -0.5;
  effects.lights = 2.5e-5;
  effects.denoise = 1;
  effects.sharpness = 0.3;
  effects.vignette = 0.7;
  effects.mixer.setMix(Band::magenta, {0.1, -0.2, 0.3});
  effects.mixer.setMix(Band::red, {-1, 1, 0});
  effects.mixer.setMix(Band::cyan, {0, 0, -0.75});
  effects.local = LocalGradient{Direction::bottom, -0.4, 0.35, 4.5};
  recipe.setAdjustments(effects);
  return recipe;
}

// Writing gives the text, reading the text gives an equal record, and that writes the text again.
template <class T> void expectStoredForm(const T& value, const std::string& text) {
  EXPECT_EQ(toJson(value), text);
  const T back = fromJson<T>(text);
  EXPECT_EQ(back, value) << text;
  EXPECT_EQ(toJson(back), text);
}

TEST(StoredFormTest, RecipesWriteTheCatalogFormByteForByte) {
  expectStoredForm(Recipe(), R"({"version":1,"exposure":0.0,"warmth":0.0,"tint":0.0,)"
                             R"("highlights":0.0,"shadows":0.0,"contrast":0.0,"saturation":0.0,)"
                             R"("rotation":0,"left":0.0,"right":0.0,"top":0.0,"bottom":0.0})");
  expectStoredForm(everyField(), recipeText);
}

TEST(StoredFormTest, EffectsAndTheirPartsWriteTheCatalogFormByteForByte) {
  const Effects effects = everyField().adjustments();
  expectStoredForm(effects, effectsText);
  expectStoredForm(effects.mixer, mixerText);
  expectStoredForm(ColorMixer(), R"({"values":{}})");
  expectStoredForm(ColorMixer::Mix{-0.0, 0.5, -1},
                   R"({"hue":-0.0,"saturation":0.5,"lightness":-1.0})");
  expectStoredForm(LocalGradient(),
                   R"({"direction":"top","boundary":0.0,"feather":0.0,"exposure":0.0})");
  const std::pair<Direction, const char*> gradients[] = {
      {Direction::top, R"({"direction":"top","boundary":1.0,"feather":0.0,"exposure":-5.0})"},
      {Direction::bottom, R"({"direction":"bottom","boundary":1.0,"feather":0.0,"exposure":-5.0})"},
      {Direction::left, R"({"direction":"left","boundary":1.0,"feather":0.0,"exposure":-5.0})"},
      {Direction::right, R"({"direction":"right","boundary":1.0,"feather":0.0,"exposure":-5.0})"},
  };
  for (const auto& [direction, text] : gradients) {
    expectStoredForm(LocalGradient{direction, 1, 0, -5}, text);
  }
  Effects onlyMixer;
  onlyMixer.mixer.setMix(Band::yellow, {0, 0.5, 0});
  expectStoredForm(onlyMixer, R"({"darks":0.0,"midtones":0.0,"lights":0.0,"denoise":0.0,)"
                              R"("sharpness":0.0,"vignette":0.0,"mixer":{"values":{"yellow":)"
                              R"({"hue":0.0,"saturation":0.5,"lightness":0.0}}}})");
}

// The reader keeps stored forms the accessors never make (default effects, an angle of 0, a
// later version, a band that is not one of the eight); they write back unchanged.
TEST(StoredFormTest, UnusualStoredFormsWriteBackUnchanged) {
  const std::string texts[] = {
      R"({"version":2,"exposure":9.0,"warmth":0.0,"tint":0.0,"highlights":0.0,"shadows":0.0,)"
      R"("contrast":0.0,"saturation":0.0,"effects":{"darks":0.0,"midtones":0.0,"lights":0.0,)"
      R"("denoise":0.0,"sharpness":0.0,"vignette":0.0,"mixer":{"values":{"Pink":{"hue":0.0,)"
      R"("saturation":0.0,"lightness":0.0}}},"local":{"direction":"top","boundary":0.0,)"
      R"("feather":0.0,"exposure":0.0}},"rotation":7,"straighten":0.0,"left":0.0,"right":0.0,)"
      R"("top":0.0,"bottom":0.0})",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(toJson(fromJson<Recipe>(text)), text);
  }
}

TEST(StoredFormTest, PhotoRecordsWriteTheCatalogFormByteForByte) {
  Photo photo;
  photo.id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  photo.path = "/photos/2024/夏天/IMG_0001.CR3";
  photo.source = "Lightroom · Catalog.lrcat";
  photo.stamp = Stamp{123456789, Date{787654321.123456789}};
  photo.capture = CaptureMetadata("Acme X1", "50mm", "2024-01-02 03:04:05");
  photo.recipe = everyField();
  photo.rating = 4;
  photo.flag = -1;
  photo.color = "Green";
  photo.keywords = {"夏天", "b"};
  photo.collections = {"c"};
  photo.editedFields = {"rating", "color"};
  expectStoredForm(
      photo, R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
             R"("path":"/photos/2024/夏天/IMG_0001.CR3","source":"Lightroom · Catalog.lrcat",)"
             R"("stamp":{"bytes":123456789,"date":787654321.1234568},)"
             R"("capture":{"camera":"Acme X1","lens":"50mm",)"
             R"("captured":"2024-01-02 03:04:05"},"recipe":)" +
                 recipeText +
                 R"(,"rating":4,"flag":-1,"color":"Green","keywords":["夏天","b"],)"
                 R"("collections":["c"],"editedFields":["color","rating"]})");
}

} // namespace
