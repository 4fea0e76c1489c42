/*
 * Checks how a photo's state becomes the identity of its cached images, in two forms: the key text
 * with the file name made for it, and the in-memory ImageKey with its hash. The tests start from
 * one pinned photo and alter copies of it, so a difference in the result comes from the altered
 * field. The first test compares literal strings; the others only ask whether two results are
 * equal.
 */
#include "pelorin/previews/ImageKey.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using ostrel::Date;
using ostrel::Photo;
using ostrel::Recipe;
using ostrel::Stamp;
using pelorin::ImageKey;
using pelorin::ImageKeyHash;

// The literal strings below depend on each value set here, so changing one means working them out
// again. The path has a space and non-ASCII characters, which the key text keeps as they are,
// while the lower-case id appears there in capitals.
Photo pinnedPhoto() {
  Photo photo;
  photo.id = *ostrel::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  photo.path = "/home/ming/照片/DSC 0001.jpg";
  photo.stamp = Stamp{123456, Date::fromUnix(1700000000.0)};
  return photo;
}

// The unedited recipe as compact JSON with sorted keys, in Base64.
constexpr const char* uneditedRecipe =
    "eyJib3R0b20iOjAuMCwiY29udHJhc3QiOjAuMCwiZXhwb3N1cmUiOjAuMCwiaGlnaGxpZ2h0cyI6MC4wLCJsZWZ0Ijow"
    "LjAsInJpZ2h0IjowLjAsInJvdGF0aW9uIjowLCJzYXR1cmF0aW9uIjowLjAsInNoYWRvd3MiOjAuMCwidGludCI6MC4w"
    "LCJ0b3AiOjAuMCwidmVyc2lvbiI6MSwid2FybXRoIjowLjB9";

// The key text joins id, path, stamp date, stamp bytes and encoded recipe with hyphens, in that
// order. A change to this format gives photos new file names, so previews already on disk would no
// longer be found.
TEST(ImageKeyTest, KeyTextAndFileNameArePinned) {
  const Photo photo = pinnedPhoto();
  // Whole seconds since 1970 end in ".0".
  EXPECT_EQ(pelorin::previewKeyText(photo),
            std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F-/home/ming/照片/DSC 0001.jpg-"
                        "1700000000.0-123456-") +
                uneditedRecipe);
  EXPECT_EQ(pelorin::previewFileName(photo),
            "1268fe2be73f48f9b1045c0461b5f7b050ffbe06d311355e421d4db3b74a5efd.jpg");

  // Without a stamp both stamp parts are zero.
  Photo unstamped = photo;
  unstamped.stamp.reset();
  EXPECT_EQ(
      pelorin::previewKeyText(unstamped),
      std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F-/home/ming/照片/DSC 0001.jpg-0.0-0-") +
          uneditedRecipe);
  EXPECT_EQ(pelorin::previewFileName(unstamped),
            "b920571b7f1bd9484bea9629c21812b61ce68f7cd75876dcfc23cf29068aed21.jpg");

  // A fractional date keeps its fraction; the optional straighten angle joins the sorted keys.
  Photo edited = photo;
  // 0.25, 0.5 and 2.5 are exact in binary, so their decimal text has no rounding tail that could
  // vary.
  edited.stamp->date = Date::fromUnix(1700000000.25);
  edited.recipe.exposure = 0.5;
  edited.recipe.setAngle(2.5);
  EXPECT_EQ(
      pelorin::previewKeyText(edited),
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5F-/home/ming/照片/DSC 0001.jpg-1700000000.25-123456-"
      "eyJib3R0b20iOjAuMCwiY29udHJhc3QiOjAuMCwiZXhwb3N1cmUiOjAuNSwiaGlnaGxpZ2h0cyI6MC4wLCJsZWZ0"
      "IjowLjAsInJpZ2h0IjowLjAsInJvdGF0aW9uIjowLCJzYXR1cmF0aW9uIjowLjAsInNoYWRvd3MiOjAuMCwic3Ry"
      "YWlnaHRlbiI6Mi41LCJ0aW50IjowLjAsInRvcCI6MC4wLCJ2ZXJzaW9uIjoxLCJ3YXJtdGgiOjAuMH0=");
  EXPECT_EQ(pelorin::previewFileName(edited),
            "8743f22a7338159ac108f6e20f1fe5d66440c28178c996f6b1d1112ab83e7ec9.jpg");
}

TEST(ImageKeyTest, EveryPartOfThePhotosStateGivesANewName) {
  using Change = std::function<void(Photo&)>;
  // Each entry changes one part of a fresh copy. A new field that alters the picture needs an
  // entry here, or nothing shows that it reaches the name.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"version", [](Photo& p) { p.recipe.version = 2; }},
      {"exposure", [](Photo& p) { p.recipe.exposure = 0.1; }},
      {"warmth", [](Photo& p) { p.recipe.warmth = 0.1; }},
      {"tint", [](Photo& p) { p.recipe.tint = 0.1; }},
      {"highlights", [](Photo& p) { p.recipe.highlights = 0.1; }},
      {"shadows", [](Photo& p) { p.recipe.shadows = 0.1; }},
      {"contrast", [](Photo& p) { p.recipe.contrast = 0.1; }},
      {"saturation", [](Photo& p) { p.recipe.saturation = 0.1; }},
      {"rotation", [](Photo& p) { p.recipe.rotation = 1; }},
      {"straighten", [](Photo& p) { p.recipe.setAngle(0.1); }},
      {"left", [](Photo& p) { p.recipe.left = 0.1; }},
      {"right", [](Photo& p) { p.recipe.right = 0.1; }},
      {"top", [](Photo& p) { p.recipe.top = 0.1; }},
      {"bottom", [](Photo& p) { p.recipe.bottom = 0.1; }},
      {"effects",
       [](Photo& p) {
         ostrel::Effects effects;
         effects.darks = 0.1;
         p.recipe.setAdjustments(effects);
       }},
      {"mixer",
       [](Photo& p) {
         ostrel::Effects effects;
         // The mixer sits inside the effects, so this checks that values nested one level deeper
         // reach the name as well.
         effects.mixer.setMix(ostrel::ColorMixer::Band::blue, {0.1, 0, 0});
         p.recipe.setAdjustments(effects);
       }},
      {"stamp date", [](Photo& p) { p.stamp->date.seconds += 1; }},
      {"stamp bytes", [](Photo& p) { p.stamp->bytes += 1; }},
      {"path", [](Photo& p) { p.path += "x"; }},
      {"id", [](Photo& p) { p.id = ostrel::Uuid::random(); }},
  };
  const Photo base = pinnedPhoto();
  std::set<std::string> names = {pelorin::previewFileName(base)};
  for (const auto& [field, change] : changes) {
    Photo changed = base;
    change(changed);
    // The set holds the names of the base and of the changes tried so far, so insert also fails
    // when two different changes give the same name.
    EXPECT_TRUE(names.insert(pelorin::previewFileName(changed)).second) << field;
    // Equal photos always give the same name.
    EXPECT_EQ(pelorin::previewFileName(changed), pelorin::previewFileName(Photo(changed)));
  }
  // Fields outside the key (rating, keywords …) keep the name.
  Photo rated = base;
  rated.rate(4);
  rated.keywords = {"海"};
  EXPECT_EQ(pelorin::previewFileName(rated), pelorin::previewFileName(base));
}

// The five parts are id, path, stamp, recipe and the optional number given with the photo. Each is
// varied alone.
TEST(ImageKeyTest, KeysAreEqualOnlyWhenAllFivePartsAre) {
  const Photo photo = pinnedPhoto();
  const ImageKey key(photo);
  EXPECT_EQ(key, ImageKey(photo));
  EXPECT_EQ(ImageKey(photo, 2048), ImageKey(photo, 2048));
  // A key without the number is a key of its own and matches none that has one.
  EXPECT_NE(key, ImageKey(photo, 2048));
  EXPECT_NE(ImageKey(photo, 1024), ImageKey(photo, 2048));

  Photo later = photo;
  // Half a second is enough: comparing whole seconds would miss this change.
  later.stamp->date.seconds += 0.5;
  Photo unstamped = photo;
  unstamped.stamp.reset();
  Photo moved = photo;
  moved.path = "/media/ming/Card/DSC 0001.jpg";
  Photo edited = photo;
  edited.recipe.contrast = 0.2;
  for (const Photo& other : {later, unstamped, moved, edited}) {
    EXPECT_NE(key, ImageKey(other));
    // All states of one photo share a hash; equality tells them apart.
    EXPECT_EQ(ImageKeyHash{}(key), ImageKeyHash{}(ImageKey(other)));
  }
  // For another id only inequality is checked. Hashes of different photos may collide, so nothing
  // is asked of them.
  Photo another = photo;
  another.id = ostrel::Uuid::random();
  EXPECT_NE(key, ImageKey(another));

  // Photo fields outside the key do not matter.
  Photo flagged = photo;
  flagged.mark(1);
  EXPECT_EQ(key, ImageKey(flagged));
}

} // namespace
