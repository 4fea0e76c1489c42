/*
 * Tests how a Selection turns a catalog of photos into a filtered, sorted list and keeps a set of
 * selected photos, a focus, a range anchor and a direction on top of it. A test sets the public
 * filter and order fields, calls rebuild with the catalog, and then applies clicks, rubber bands
 * or keyboard steps. Three kinds of reference meet here: visible() holds indices into the photo
 * vector given to rebuild, selected() and focus() hold photo ids, and gestures take positions
 * within visible(). The helpers translate all of these into file names, so they must be handed the
 * same vector as the last rebuild. A changed catalog or field is followed by another rebuild
 * before the result is read.
 */
#include "ostrel/browse/Selection.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/model/Models.hpp"

#include <gtest/gtest.h>

namespace {

using ostrel::Photo;
using ostrel::PhotoOrder;
using ostrel::Scope;
using ostrel::Selection;
using ostrel::Uuid;

// The source becomes the path up to its last slash, so "/p/0.jpg" gets "/p". It is worked out
// once: a test that changes the path later leaves the source as it was.
Photo photoAt(std::string path) {
  Photo photo;
  photo.id = Uuid::random();
  photo.path = std::move(path);
  photo.source = photo.path.substr(0, photo.path.rfind('/'));
  return photo;
}

// The arguments are camera, lens and capture time in that order. All three have the same type, so
// swapped arguments would still compile.
ostrel::CaptureMetadata capture(std::optional<std::string> camera, std::optional<std::string> lens,
                                std::optional<std::string> captured) {
  return ostrel::CaptureMetadata(std::move(camera), std::move(lens), std::move(captured));
}

// The file names of the shown photos, in display order, joined by spaces.
std::string shown(const Selection& selection, const std::vector<Photo>& photos) {
  std::string text;
  // The entries of visible() are catalog indices, not positions, which is why they can index
  // photos directly.
  for (const std::size_t index : selection.visible()) {
    if (!text.empty()) {
      text += ' ';
    }
    text += photos[index].name();
  }
  return text;
}

// The file names of the selected photos, in display order.
std::string selectedNames(const Selection& selection, const std::vector<Photo>& photos) {
  std::string text;
  // Walking visible() instead of selected() gives the names a fixed order. A selected photo that
  // is not shown would be left out silently; expectConsistent looks for that case.
  for (const std::size_t index : selection.visible()) {
    if (selection.selected().contains(photos[index].id)) {
      if (!text.empty()) {
        text += ' ';
      }
      text += photos[index].name();
    }
  }
  return text;
}

// Searches the whole catalog rather than the shown photos. An empty focus equals no id, so the
// result is then the empty string.
std::string focusName(const Selection& selection, const std::vector<Photo>& photos) {
  for (const Photo& photo : photos) {
    if (selection.focus() == photo.id) {
      return photo.name();
    }
  }
  return "";
}

// Photos 0.jpg … (count-1).jpg in one folder.
std::vector<Photo> numbered(int count) {
  // The number in a name equals the photo's catalog index, and also its position as long as
  // everything is shown in ascending import order. Many calls below rely on that.
  std::vector<Photo> photos;
  for (int i = 0; i < count; ++i) {
    photos.push_back(photoAt("/p/" + std::to_string(i) + ".jpg"));
  }
  return photos;
}

// Checks the invariants every rebuild and gesture keeps.
void expectConsistent(const Selection& selection, const std::vector<Photo>& photos) {
  // The selection must be a subset of the shown photos. The nested search is quadratic, which is
  // fine for the small catalogs used here.
  for (const Uuid& id : selection.selected()) {
    bool found = false;
    for (const std::size_t index : selection.visible()) {
      found = found || photos[index].id == id;
    }
    EXPECT_TRUE(found) << "a selected photo is not shown";
  }
  // There is a focus exactly when something is shown, and a position exactly when there is a
  // focus.
  EXPECT_EQ(selection.focus().has_value(), !selection.visible().empty());
  EXPECT_EQ(selection.position().has_value(), selection.focus().has_value());
  if (selection.focus()) {
    EXPECT_TRUE(selection.selected().contains(*selection.focus()));
    // Has to be an ASSERT, because the next line uses the position as an index. It leaves only
    // this helper; the calling test carries on.
    ASSERT_LT(*selection.position(), selection.visible().size());
    EXPECT_EQ(photos[selection.visible()[*selection.position()]].id, *selection.focus());
  }
}

TEST(SelectionTest, ColorLabelsNormalizeEnglishAndChineseNames) {
  // Case is ignored for the English names, and the Chinese names map to the English ones. The rows
  // from the empty string on come back unchanged: a leading space, a colour outside the five,
  // full-width letters and the shortened "红" are not recognized.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"red", "Red"},
      {"RED", "Red"},
      {"Red", "Red"},
      {"红色", "Red"},
      {"yellow", "Yellow"},
      {"黄色", "Yellow"},
      {"GREEN", "Green"},
      {"绿色", "Green"},
      {"bLuE", "Blue"},
      {"蓝色", "Blue"},
      {"Purple", "Purple"},
      {"紫色", "Purple"},
      {"", ""},
      {" red", " red"},
      {"Orange", "Orange"},
      {"ＲＥＤ", "ＲＥＤ"},
      {"红", "红"},
  };
  for (const auto& [text, label] : cases) {
    EXPECT_EQ(ostrel::normalizedColorLabel(text), label) << text;
  }
}

TEST(SelectionTest, OrderRawValuesAreTheMenuTitles) {
  const std::vector<std::pair<PhotoOrder, std::string>> titles{
      {PhotoOrder::added, "导入顺序"},    {PhotoOrder::captured, "拍摄时间"},
      {PhotoOrder::name, "文件名"},       {PhotoOrder::rating, "星级"},
      {PhotoOrder::modified, "修改时间"}, {PhotoOrder::size, "文件大小"},
  };
  // An ASSERT, since the loop below indexes allPhotoOrders by the length of titles.
  ASSERT_EQ(ostrel::allPhotoOrders.size(), titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(ostrel::allPhotoOrders[i], titles[i].first);
    EXPECT_EQ(ostrel::rawValue(titles[i].first), titles[i].second);
    EXPECT_EQ(ostrel::photoOrder(titles[i].second), titles[i].first);
  }
  // Parsing needs the exact title: neither a trailing space nor the English enumerator name is
  // accepted.
  EXPECT_FALSE(ostrel::photoOrder("文件名 "));
  EXPECT_FALSE(ostrel::photoOrder("name"));

  // The JSON form is the menu title as a string, so changing a title also changes what is written
  // and what can be read back.
  EXPECT_EQ(ostrel::toJson(PhotoOrder::captured), "\"拍摄时间\"");
  EXPECT_EQ(ostrel::fromJson<PhotoOrder>("\"文件大小\""), PhotoOrder::size);
  // One unknown string and three wrong JSON types: a number, null, and an array that holds a valid
  // title.
  for (const char* bad : {"\"name\"", "3", "null", "[\"星级\"]"}) {
    EXPECT_THROW(ostrel::fromJson<PhotoOrder>(bad), ostrel::JsonError) << bad;
  }
}

TEST(SelectionTest, ScopesTitleIncludeAndCompare) {
  EXPECT_EQ(Scope::all().title(), "全部照片");
  // The root has no last path component to show, so it gets a title of its own. Elsewhere the
  // title is the last component, with a trailing slash ignored.
  EXPECT_EQ(Scope::source("/").title(), "本机");
  EXPECT_EQ(Scope::source("/Volumes/Card/DCIM").title(), "DCIM");
  EXPECT_EQ(Scope::source("/home/me/Pictures/").title(), "Pictures");
  EXPECT_EQ(Scope::collection("旅行").title(), "旅行");

  EXPECT_EQ(Scope::source("/a"), Scope::source("/a"));
  // The kind of scope takes part in the comparison as well as its text. The text is compared as
  // written, so "/a" and "/a/" differ although their titles would agree.
  EXPECT_NE(Scope::source("/a"), Scope::collection("/a"));
  EXPECT_NE(Scope::source("/a"), Scope::source("/a/"));
  EXPECT_EQ(Scope(), Scope::all());
  EXPECT_EQ(std::hash<Scope>{}(Scope::source("/a")), std::hash<Scope>{}(Scope::source("/a")));

  Photo card = photoAt("/Volumes/Card2/a.jpg");
  // "/Volumes/Card" is a textual prefix of "/Volumes/Card2", so a plain prefix test would wrongly
  // include this photo. A match has to end at a folder boundary.
  EXPECT_FALSE(Scope::source("/Volumes/Card").includes(card));
  EXPECT_TRUE(Scope::source("/Volumes/Card2").includes(card));
  // The root scope leaves out photos on a mounted volume below /Volumes, but takes a file lying
  // directly in /Volumes.
  EXPECT_FALSE(Scope::source("/").includes(card));
  EXPECT_TRUE(Scope::source("/").includes(photoAt("/Volumes/a.jpg")));
  // Unlike the title, matching does not ignore a trailing slash.
  EXPECT_FALSE(Scope::source("/Volumes/Card2/").includes(card));

  card.collections = {"旅行", "Best"};
  EXPECT_TRUE(Scope::collection("Best").includes(card));
  // Collection names are compared with their case.
  EXPECT_FALSE(Scope::collection("best").includes(card));
  EXPECT_TRUE(Scope::all().includes(card));
}

TEST(SelectionTest, FilterFlagsAndClearing) {
  Selection selection;
  EXPECT_FALSE(selection.hasFilters());
  // A query of spaces counts as a filter here even though a rebuild with it hides nothing.
  selection.query = "  ";
  EXPECT_TRUE(selection.hasFilters());
  // The query counts for hasFilters but not for hasPhotoFilters.
  EXPECT_FALSE(selection.hasPhotoFilters());
  // An empty string is a set value and asks for photos without a capture time. Only an unset
  // optional means no date filter.
  selection.captureDate = "";
  EXPECT_TRUE(selection.hasPhotoFilters());
  selection.minimum = 3;
  selection.flag = ostrel::PhotoFlagFilter::picked;
  selection.camera = "X";
  selection.scope = Scope::collection("c");
  selection.order = PhotoOrder::rating;
  selection.descending = true;
  // Clearing resets the query and the photo filters but leaves the scope, the order and the
  // direction of sorting alone.
  selection.clearFilters();
  EXPECT_FALSE(selection.hasFilters());
  EXPECT_EQ(selection.scope, Scope::collection("c"));
  EXPECT_EQ(selection.order, PhotoOrder::rating);
  EXPECT_TRUE(selection.descending);
}

// One catalog for the filter table: names tell what each photo has.
std::vector<Photo> filterCatalog() {
  std::vector<Photo> photos;
  // Each photo is changed before it is moved into the catalog, so a lambda has to state only what
  // differs from a plain photo.
  auto add = [&](std::string path, auto&& change) {
    Photo photo = photoAt(std::move(path));
    change(photo);
    photos.push_back(std::move(photo));
  };
  add("/home/me/Pictures/r5.jpg", [](Photo& p) { p.rate(5); });
  add("/home/me/Pictures/r3.jpg", [](Photo& p) { p.rate(3); });
  add("/home/me/Pictures/picked.jpg", [](Photo& p) { p.mark(1); });
  add("/home/me/Pictures/rejected.jpg", [](Photo& p) { p.mark(-1); });
  // A flag value that is neither 1 nor -1: this photo must appear in neither the picked nor the
  // rejected row.
  add("/home/me/Pictures/odd-flag.jpg", [](Photo& p) { p.flag = 7; });
  add("/Volumes/Card/DCIM/raw.NEF", [](Photo&) {});
  add("/Volumes/Card/DCIM/edited.jpg", [](Photo& p) { p.recipe.exposure = 1; });
  add("/home/me/Pictures/red.jpg", [](Photo& p) { p.color = "Red"; });
  add("/home/me/Pictures/red-lower.jpg", [](Photo& p) { p.color = "red"; });
  add("/home/me/Pictures/red-chinese.jpg", [](Photo& p) { p.color = "红色"; });
  // The leading space keeps this label from being normalized to "Red", so the colour filter must
  // pass it over.
  add("/home/me/Pictures/red-space.jpg", [](Photo& p) { p.color = " red"; });
  add("/home/me/Pictures/cam-a.jpg",
      [](Photo& p) { p.capture = capture("Acme Z1", "50mm", "2023-05-01 10:00:00"); });
  add("/home/me/Pictures/cam-b.jpg",
      [](Photo& p) { p.capture = capture("Other", std::nullopt, "2024-01-02 10:00:00"); });
  // Has capture data but no camera, unlike the card photos, which have no capture data. The empty
  // camera filter must match both kinds.
  add("/home/me/Pictures/no-camera.jpg",
      [](Photo& p) { p.capture = capture(std::nullopt, "50mm", "2023-11-30 08:00:00"); });
  return photos;
}

TEST(SelectionTest, EachFilterKeepsExactlyItsPhotos) {
  const std::vector<Photo> photos = filterCatalog();
  using ostrel::PhotoAdjustmentFilter;
  using ostrel::PhotoFlagFilter;
  using ostrel::PhotoFormatFilter;
  struct Case {
    std::string name;
    // Changes a fresh Selection, so a row can combine several filters and a scope.
    std::function<void(Selection&)> set;
    std::string expected;
  };
  // Camera names must match in full, so "Acme" does not find "Acme Z1". Dates match by whole year,
  // month or day: "2023-1" is a prefix of 2023-11-30 and still finds nothing. Colours are
  // normalized on both sides, so "RED" and "红色" give the same three photos.
  const std::vector<Case> cases{
      {"minimum", [](Selection& s) { s.minimum = 3; }, "r5.jpg r3.jpg"},
      {"picked", [](Selection& s) { s.flag = PhotoFlagFilter::picked; }, "picked.jpg"},
      {"rejected", [](Selection& s) { s.flag = PhotoFlagFilter::rejected; }, "rejected.jpg"},
      {"unflagged",
       [](Selection& s) {
         s.flag = PhotoFlagFilter::unflagged;
         // Most photos in the home folder would match too; the scope cuts the expected list down
         // to the card. Several rows below do the same.
         s.scope = Scope::source("/Volumes/Card");
       },
       "raw.NEF edited.jpg"},
      {"raw", [](Selection& s) { s.format = PhotoFormatFilter::raw; }, "raw.NEF"},
      {"non-raw card",
       [](Selection& s) {
         s.format = PhotoFormatFilter::nonRaw;
         s.scope = Scope::source("/Volumes/Card");
       },
       "edited.jpg"},
      {"edited", [](Selection& s) { s.adjustment = PhotoAdjustmentFilter::edited; }, "edited.jpg"},
      {"unedited card",
       [](Selection& s) {
         s.adjustment = PhotoAdjustmentFilter::unedited;
         s.scope = Scope::source("/Volumes/Card/DCIM");
       },
       "raw.NEF"},
      {"colour chinese", [](Selection& s) { s.color = "红色"; },
       "red.jpg red-lower.jpg red-chinese.jpg"},
      {"colour capitals", [](Selection& s) { s.color = "RED"; },
       "red.jpg red-lower.jpg red-chinese.jpg"},
      {"camera", [](Selection& s) { s.camera = "Acme Z1"; }, "cam-a.jpg"},
      {"camera prefix only", [](Selection& s) { s.camera = "Acme"; }, ""},
      {"no capture on the card",
       [](Selection& s) {
         // An empty camera asks for photos without one. The scope /Volumes reaches down into
         // /Volumes/Card/DCIM and shuts out no-camera.jpg in the home folder.
         s.camera = "";
         s.scope = Scope::source("/Volumes");
       },
       "raw.NEF edited.jpg"},
      {"capture without camera",
       [](Selection& s) {
         // Of the two photos with a 50mm lens, cam-a.jpg names a camera and drops out.
         s.camera = "";
         s.lens = "50mm";
       },
       "no-camera.jpg"},
      {"no camera home",
       [](Selection& s) {
         s.camera = "";
         // A minimum of 0 hides nothing, so the unrated red photos stay.
         s.minimum = 0;
         s.color = "Red";
       },
       "red.jpg red-lower.jpg red-chinese.jpg"},
      {"lens", [](Selection& s) { s.lens = "50mm"; }, "cam-a.jpg no-camera.jpg"},
      {"year", [](Selection& s) { s.captureDate = "2023"; }, "cam-a.jpg no-camera.jpg"},
      {"month", [](Selection& s) { s.captureDate = "2023-05"; }, "cam-a.jpg"},
      {"day", [](Selection& s) { s.captureDate = "2024-01-02"; }, "cam-b.jpg"},
      {"six bytes", [](Selection& s) { s.captureDate = "2023-1"; }, ""},
      {"no capture time",
       [](Selection& s) {
         s.captureDate = "";
         s.scope = Scope::source("/Volumes/Card");
       },
       "raw.NEF edited.jpg"},
      {"source root", [](Selection& s) { s.scope = Scope::source("/Volumes/Card"); },
       "raw.NEF edited.jpg"},
      {"own disks minus card",
       [](Selection& s) {
         // The root scope removes the two card photos, and the minimum of one star then leaves
         // only the two rated ones.
         s.scope = Scope::source("/");
         s.flag = PhotoFlagFilter::unflagged;
         s.minimum = 1;
       },
       "r5.jpg r3.jpg"},
  };
  for (const auto& test : cases) {
    // A new Selection for each row, so that no filter, focus or selection carries over from the
    // row before.
    Selection selection;
    test.set(selection);
    selection.rebuild(photos, std::nullopt);
    EXPECT_EQ(shown(selection, photos), test.expected) << test.name;
    expectConsistent(selection, photos);
  }
}

TEST(SelectionTest, NoFiltersShowEverythingAndDescendingAddedReverses) {
  const std::vector<Photo> photos = numbered(4);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "0.jpg 1.jpg 2.jpg 3.jpg");
  // With no earlier focus, the first shown photo becomes both the focus and the whole selection.
  EXPECT_EQ(selectedNames(selection, photos), "0.jpg");
  EXPECT_EQ(selection.position(), 0u);
  selection.descending = true;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "3.jpg 2.jpg 1.jpg 0.jpg");
  // The focus stays on its photo, not on its place: 0.jpg moves from position 0 to position 3.
  EXPECT_EQ(focusName(selection, photos), "0.jpg");
  EXPECT_EQ(selection.position(), 3u);
}

TEST(SelectionTest, EmptyCatalogHasNothingShownOrFocused) {
  Selection selection;
  selection.query = "x";
  selection.rebuild({}, std::nullopt);
  EXPECT_TRUE(selection.visible().empty());
  EXPECT_TRUE(selection.selected().empty());
  EXPECT_FALSE(selection.focus());
  EXPECT_FALSE(selection.position());
  // The direction has the value 1 even when there is nothing to move through.
  EXPECT_EQ(selection.direction(), 1);
}

TEST(SelectionTest, SearchIgnoresCaseAccentsAndWidthAndFindsEveryField) {
  std::vector<Photo> photos;
  photos.push_back(photoAt("/home/me/Pictures/Café Noir.jpg"));
  photos.push_back(photoAt("/home/me/照片/北京/故宫.jpg"));
  photos.push_back(photoAt("/home/me/Pictures/plain.jpg"));
  photos.back().keywords = {"Straße", "Ñandú"};
  photos.push_back(photoAt("/home/me/Pictures/lens.jpg"));
  photos.back().capture = capture("Acme Z1", "Zoom 24-70", "2021-06-01 12:00:00");
  photos.push_back(photoAt("/home/me/Pictures/collected.jpg"));
  photos.back().collections = {"Été à Paris"};
  photos.back().color = "Purple";
  photos.push_back(photoAt("/srv/IMPORT/x.jpg"));
  // This source is a label rather than a folder, with full-width letters that the plain query
  // "main" must still find.
  photos.back().source = "Lightroom · Ｍａｉｎ";

  // Queries are trimmed, including the ideographic space U+3000 and a line feed. Letters are then
  // folded, so "strasse" finds "Straße" and "ete a paris" finds "Été à Paris". "noir.jpg/" finds
  // nothing, because no slash follows the file name in that photo's text.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"cafe", "Café Noir.jpg"},
      {"CAFÉ noir", "Café Noir.jpg"},
      {"  cafe  ", "Café Noir.jpg"},
      {"\u3000北京\n", "故宫.jpg"},
      {"故宫", "故宫.jpg"},
      {"照片", "故宫.jpg"},
      {"strasse", "plain.jpg"},
      {"nandu", "plain.jpg"},
      {"zoom 24", "lens.jpg"},
      {"acme", "lens.jpg"},
      {"2021-06", "lens.jpg"},
      {"ete a paris", "collected.jpg"},
      {"purple", "collected.jpg"},
      {"main", "x.jpg"},
      {"lightroom", "x.jpg"},
      {"noir.jpg/", ""},
      {"上海", ""},
  };
  for (const auto& [query, expected] : cases) {
    Selection selection;
    selection.query = query;
    selection.rebuild(photos, std::nullopt);
    EXPECT_EQ(shown(selection, photos), expected) << query;
  }

  Selection spaces;
  // After trimming nothing is left to search for, so all photos are shown.
  spaces.query = "   ";
  spaces.rebuild(photos, std::nullopt);
  EXPECT_EQ(spaces.visible().size(), photos.size());
}

TEST(SelectionTest, SearchSeesEditedPhotosAndSurvivesCatalogChanges) {
  std::vector<Photo> photos = numbered(5);
  Selection selection;
  selection.query = "sunset";
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "");

  // The edit comes after a rebuild has already searched this photo, so a result remembered by id
  // alone would be stale.
  photos[3].keywords.push_back("Sunset");
  // The copy sees "Sunset" on photo 3, while the original is next rebuilt after that keyword is
  // gone. What one of them learned about a photo must not leak into the other.
  Selection copy = selection;
  copy.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(copy, photos), "3.jpg");

  photos[3].keywords.clear();
  photos[1].collections.push_back("sunsets");
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "1.jpg");

  // Removing and reordering photos moves their keys along with them.
  photos.erase(photos.begin());
  // After the erase the catalog holds 1, 2, 3, 4; the swap makes it 4, 2, 3, 1. The match 1.jpg
  // has moved from index 1 to index 3.
  std::swap(photos[0], photos[3]);
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "1.jpg");

  // Index 3 is the former 1.jpg, which still matches through its collection. The changed name in
  // the result shows that the new path is read.
  photos[3].path = "/p/sunset.jpg";
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "sunset.jpg");
}

// Ids are unique in a catalog (the store's key); a repeated id must still not break a rebuild.
TEST(SelectionTest, RepeatedIdsInADamagedCatalogStillShowEveryPhoto) {
  std::vector<Photo> photos = numbered(3);
  // Photos 0 and 2 now share an id but have different names. The query and the name order are both
  // on, so searching and sorting each have to cope with the pair.
  photos[2].id = photos[0].id;
  photos[2].path = "/p/zz.jpg";
  Selection selection;
  selection.query = "jpg";
  selection.order = PhotoOrder::name;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(selection.visible().size(), 3u);
  expectConsistent(selection, photos);
}

TEST(SelectionTest, NameOrderComparesNumbersByValueAndIgnoresCase) {
  std::vector<Photo> photos;
  for (const char* name :
       {"IMG_10.jpg", "img_3.jpg", "IMG_2.jpg", "IMG_100.jpg", "b.jpg", "A.jpg", "IMG_2.jpg"}) {
    photos.push_back(photoAt(std::string("/p/") + name));
  }
  // The last photo gets the same file name in another folder, giving a tie between catalog indices
  // 2 and 6.
  photos.back().path = "/q/IMG_2.jpg";
  Selection selection;
  selection.order = PhotoOrder::name;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos),
            "A.jpg b.jpg IMG_2.jpg IMG_2.jpg img_3.jpg IMG_10.jpg IMG_100.jpg");
  // The names alone cannot tell the two apart, so the indices show that the tie keeps catalog
  // order.
  EXPECT_EQ(selection.visible()[2], 2u);
  EXPECT_EQ(selection.visible()[3], 6u);

  // Descending is not the reverse: equal names keep catalog order.
  selection.descending = true;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos),
            "IMG_100.jpg IMG_10.jpg img_3.jpg IMG_2.jpg IMG_2.jpg b.jpg A.jpg");
  EXPECT_EQ(selection.visible()[3], 2u);
  EXPECT_EQ(selection.visible()[4], 6u);

  // A renamed original takes its new place.
  photos[4].path = "/p/IMG_5.jpg";
  // Index 4 was b.jpg, second in ascending order. As IMG_5.jpg it must land between img_3.jpg and
  // IMG_10.jpg.
  selection.descending = false;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos),
            "A.jpg IMG_2.jpg IMG_2.jpg img_3.jpg IMG_5.jpg IMG_10.jpg IMG_100.jpg");
}

TEST(SelectionTest, NameOrderOfChineseNamesFollowsTheCollation) {
  std::vector<Photo> photos;
  for (const char* name : {"上海.jpg", "北京.jpg", "广州.jpg", "北京2.jpg", "北京10.jpg"}) {
    photos.push_back(photoAt(std::string("/p/") + name));
  }
  // The locale is set outside the Selection, before the rebuild that sorts by it. By pinyin the
  // order is Beijing, Guangzhou, Shanghai, and the numbers within the Beijing names still count by
  // value.
  ostrel::Text::setCollationLocale("zh");
  Selection pinyin;
  pinyin.order = PhotoOrder::name;
  pinyin.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(pinyin, photos), "北京.jpg 北京2.jpg 北京10.jpg 广州.jpg 上海.jpg");
  // Later tests would otherwise sort under the Chinese locale. The check above is an EXPECT, so
  // this line runs even when it fails.
  ostrel::Text::setCollationLocale("");
}

TEST(SelectionTest, NumericOrdersKeepCatalogOrderForTiesAndPutMissingKeysLast) {
  std::vector<Photo> photos = numbered(6);
  // A rating of 0 is a value, not a missing key: photo 3 comes first in ascending and last in
  // descending order.
  const int ratings[] = {2, 5, 2, 0, 5, 2};
  for (int i = 0; i < 6; ++i) {
    photos[i].rating = ratings[i];
  }
  // The first number is the size and the second the modification time. Photos 2 and 5 get no
  // stamp, so both orders must put them last.
  photos[0].stamp = ostrel::Stamp{300, ostrel::Date{30}};
  photos[1].stamp = ostrel::Stamp{100, ostrel::Date{10}};
  photos[3].stamp = ostrel::Stamp{200, ostrel::Date{30}};
  photos[4].stamp = ostrel::Stamp{100, ostrel::Date{20}};
  photos[1].capture = capture(std::nullopt, std::nullopt, "2022-01-01 00:00:00");
  // Capture data without a time counts as a missing key, the same as no capture data at all.
  photos[2].capture = capture("A", std::nullopt, std::nullopt);
  photos[3].capture = capture(std::nullopt, std::nullopt, "2021-01-01 00:00:00");
  photos[5].capture = capture(std::nullopt, std::nullopt, "2022-01-01 00:00:00");

  struct Case {
    PhotoOrder order;
    bool descending;
    std::string expected;
  };
  // Descending turns the groups around but not the photos within them: by rating, 1 and 4 (five
  // stars) come first, then 0, 2, 5 (two stars), then 3. Photos without a key stay at the end in
  // both directions.
  const std::vector<Case> cases{
      {PhotoOrder::rating, false, "3.jpg 0.jpg 2.jpg 5.jpg 1.jpg 4.jpg"},
      {PhotoOrder::rating, true, "1.jpg 4.jpg 0.jpg 2.jpg 5.jpg 3.jpg"},
      {PhotoOrder::captured, false, "3.jpg 1.jpg 5.jpg 0.jpg 2.jpg 4.jpg"},
      {PhotoOrder::captured, true, "1.jpg 5.jpg 3.jpg 0.jpg 2.jpg 4.jpg"},
      {PhotoOrder::modified, false, "1.jpg 4.jpg 0.jpg 3.jpg 2.jpg 5.jpg"},
      {PhotoOrder::modified, true, "0.jpg 3.jpg 4.jpg 1.jpg 2.jpg 5.jpg"},
      {PhotoOrder::size, false, "1.jpg 4.jpg 3.jpg 0.jpg 2.jpg 5.jpg"},
      {PhotoOrder::size, true, "0.jpg 3.jpg 1.jpg 4.jpg 2.jpg 5.jpg"},
  };
  for (const auto& test : cases) {
    Selection selection;
    selection.order = test.order;
    selection.descending = test.descending;
    selection.rebuild(photos, std::nullopt);
    EXPECT_EQ(shown(selection, photos), test.expected)
        << ostrel::rawValue(test.order) << (test.descending ? " descending" : "");
  }
}

TEST(SelectionTest, PhotoOpenInDevelopStaysDespiteTheEditFilter) {
  std::vector<Photo> photos = numbered(3);
  Selection selection;
  selection.adjustment = ostrel::PhotoAdjustmentFilter::unedited;
  selection.rebuild(photos, std::nullopt);
  selection.select(1, false, false);
  // The edit makes the focused photo fail the unedited filter.
  photos[1].recipe.contrast = 0.5;
  // The second argument names a photo that stays shown although this filter would drop it. Without
  // it, the photo would vanish while being worked on.
  selection.rebuild(photos, photos[1].id);
  EXPECT_EQ(shown(selection, photos), "0.jpg 1.jpg 2.jpg");
  EXPECT_EQ(focusName(selection, photos), "1.jpg");
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shown(selection, photos), "0.jpg 2.jpg");
  // The focus moves on to the next photo of the previous order and becomes the selection.
  EXPECT_EQ(focusName(selection, photos), "2.jpg");
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg");
  expectConsistent(selection, photos);
}

// Shows only the photos whose names are listed, through the query on a keyword per photo.
void showOnly(Selection& selection, std::vector<Photo>& photos, std::vector<int> kept) {
  // The numbers in kept are catalog indices, not shown positions. Old keywords are cleared first,
  // so that earlier calls leave no match behind; the catalog itself keeps its size and order.
  for (auto& photo : photos) {
    photo.keywords.clear();
  }
  for (const int i : kept) {
    photos[i].keywords = {"kept"};
  }
  selection.query = "kept";
  selection.rebuild(photos, std::nullopt);
  expectConsistent(selection, photos);
}

TEST(SelectionTest, FocusMovesToTheNextSelectedPhotoWhenItIsFilteredOut) {
  std::vector<Photo> photos = numbered(8);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  selection.select(1, false, false);
  selection.select(5, true, false);
  // Focus and selection differ on purpose here: 5 was clicked before 3, so the outcome depends on
  // the display order and not on the order of the clicks.
  selection.select(3, true, false); // focus 3; selected 1, 3, 5
  showOnly(selection, photos, {0, 1, 2, 4, 5, 6, 7});
  EXPECT_EQ(focusName(selection, photos), "5.jpg");
  EXPECT_EQ(selectedNames(selection, photos), "1.jpg 5.jpg");
  // The shown list is now 0, 1, 2, 4, 5, 6, 7, which puts 5.jpg at position 4.
  EXPECT_EQ(selection.position(), 4u);
  EXPECT_EQ(selection.direction(), 1);

  // None follows: the nearest selected one before.
  selection.select(5, true, false); // 6.jpg: selected 1, 5, 6
  showOnly(selection, photos, {0, 1, 2, 4, 5, 7});
  EXPECT_EQ(focusName(selection, photos), "5.jpg");
  EXPECT_EQ(selectedNames(selection, photos), "1.jpg 5.jpg");

  // Nothing selected remains: the nearest following shown photo becomes the only selection.
  selection.select(2, false, false);
  showOnly(selection, photos, {0, 4, 7});
  EXPECT_EQ(focusName(selection, photos), "4.jpg");
  EXPECT_EQ(selectedNames(selection, photos), "4.jpg");

  // Nothing follows either: the nearest shown one before.
  selection.move(2, false); // 7.jpg
  showOnly(selection, photos, {0, 4});
  EXPECT_EQ(focusName(selection, photos), "4.jpg");

  // Everything filtered out, then back: no focus, then the first photo.
  showOnly(selection, photos, {});
  EXPECT_FALSE(selection.focus());
  // The earlier focus is not remembered across an empty list, so the first shown photo is taken as
  // in a new Selection.
  showOnly(selection, photos, {3, 6});
  EXPECT_EQ(focusName(selection, photos), "3.jpg");
  EXPECT_EQ(selectedNames(selection, photos), "3.jpg");
}

TEST(SelectionTest, FocusAndSelectionFollowTheirPhotosThroughReordering) {
  std::vector<Photo> photos = numbered(5);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  selection.select(1, false, false);
  selection.select(3, false, true); // 1…3, focus 3
  selection.descending = true;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(focusName(selection, photos), "3.jpg");
  // The order is now 4, 3, 2, 1, 0, so the focused 3.jpg stands at position 1.
  EXPECT_EQ(selection.position(), 1u);
  EXPECT_EQ(selectedNames(selection, photos), "3.jpg 2.jpg 1.jpg");
  // The anchor stayed on 1: a shift-click now spans from it.
  selection.select(0, false, true);
  EXPECT_EQ(selectedNames(selection, photos), "4.jpg 3.jpg 2.jpg 1.jpg");
  expectConsistent(selection, photos);
}

TEST(SelectionTest, LostAnchorBecomesTheEndOppositeTheFocus) {
  std::vector<Photo> photos = numbered(8);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  selection.select(2, false, false);
  selection.select(6, false, true); // anchor 2, focus 6, selected 2…6
  // Takes away 2.jpg, the anchor, and leaves 3 to 6 selected with the focus on 6.
  showOnly(selection, photos, {0, 1, 3, 4, 5, 6, 7});
  // The first selected photo (3) is not the focus: it becomes the anchor.
  selection.select(6, false, true); // 7.jpg
  EXPECT_EQ(selectedNames(selection, photos), "3.jpg 4.jpg 5.jpg 6.jpg 7.jpg");

  // The focus is the first of the block when its anchor disappears: the anchor becomes the
  // last selected photo.
  selection.select(4, false, false); // 5.jpg
  selection.select(1, false, true);  // 1.jpg: selected 1, 3, 4, 5; anchor 5.jpg
  // Takes away the anchor 5.jpg. Selected are still 1, 3 and 4, with the focus on 1.
  showOnly(selection, photos, {0, 1, 3, 4, 6, 7});
  EXPECT_EQ(focusName(selection, photos), "1.jpg");
  selection.select(4, false, true); // 6.jpg: the range from the new anchor 4.jpg
  // 4.jpg and 6.jpg are neighbours among the shown photos, at positions 3 and 4, so the range
  // holds just these two.
  EXPECT_EQ(selectedNames(selection, photos), "4.jpg 6.jpg");
}

TEST(SelectionTest, ClicksSelectFocusAndSetTheDirection) {
  std::vector<Photo> photos = numbered(10);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  const auto before = selection.selected();
  // Positions below zero or past the end are ignored whichever keys are held.
  selection.select(-1, false, false);
  selection.select(10, true, true);
  EXPECT_EQ(selection.selected(), before);

  selection.select(4, false, false);
  EXPECT_EQ(selection.direction(), 1);
  selection.select(2, false, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg");
  EXPECT_EQ(selection.position(), 2u);
  EXPECT_EQ(selection.direction(), -1);
  // Clicking the focused photo again is no movement, so the direction stays as it was.
  selection.select(2, false, false);
  EXPECT_EQ(selection.direction(), -1);

  // Shift ranges run from the anchor.
  selection.select(3, false, false);
  selection.select(7, false, true);
  EXPECT_EQ(selectedNames(selection, photos), "3.jpg 4.jpg 5.jpg 6.jpg 7.jpg");
  // The range replaces the earlier 3 to 7 instead of adding to it, because the anchor is still 3.
  selection.select(1, false, true);
  EXPECT_EQ(selectedNames(selection, photos), "1.jpg 2.jpg 3.jpg");
  EXPECT_EQ(focusName(selection, photos), "1.jpg");
  EXPECT_EQ(selection.direction(), -1);

  // Command-click removes one of several, focusing the first remaining one.
  selection.select(3, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "1.jpg 2.jpg");
  EXPECT_EQ(focusName(selection, photos), "1.jpg");
  EXPECT_EQ(selection.direction(), -1);
  // Here the focused photo itself is removed, so the focus passes to the one that remains.
  selection.select(1, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg");
  EXPECT_EQ(selection.position(), 2u);
  // The last selected photo cannot be toggled off, which keeps the rule that a shown list has a
  // focus and a selection.
  selection.select(2, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg");
  // Adding a photo also moves the anchor to it; the next range starts at 5.
  selection.select(5, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 5.jpg");
  EXPECT_EQ(selection.direction(), 1);

  // Command and shift with a shown anchor: the range alone.
  selection.select(8, true, true);
  // 2.jpg is dropped although command is held.
  EXPECT_EQ(selectedNames(selection, photos), "5.jpg 6.jpg 7.jpg 8.jpg");
  expectConsistent(selection, photos);
}

TEST(SelectionTest, RubberBandSelectsTogglesAndExtends) {
  std::vector<Photo> photos = numbered(10);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  // The arguments are the positions under the band, the preferred focus, and whether command and
  // shift are held. The positions 40 and -1 lie outside the ten photos and are skipped.
  selection.selectMarquee({2, 3, 4, 40, -1}, 3, false, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 3.jpg 4.jpg");
  EXPECT_EQ(focusName(selection, photos), "3.jpg");

  // Outside the shown range: nothing.
  selection.selectMarquee({10, 11, -3}, std::nullopt, false, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 3.jpg 4.jpg");

  // Command over exactly the selection would empty it: nothing changes.
  selection.selectMarquee({2, 3, 4}, 2, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 3.jpg 4.jpg");
  EXPECT_EQ(focusName(selection, photos), "3.jpg");

  // Command toggles; the preferred focus is unselected, so the smallest selected position wins.
  selection.selectMarquee({3, 4, 5}, 3, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 5.jpg");
  EXPECT_EQ(focusName(selection, photos), "5.jpg");

  // Shift adds; the preferred focus when it is among the band's photos.
  selection.selectMarquee({7, 8}, 8, false, true);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 5.jpg 7.jpg 8.jpg");
  EXPECT_EQ(focusName(selection, photos), "8.jpg");
  // The preferred position 9 is not under the band, so its smallest position, 0, gets the focus.
  // Coming from 8, that turns the direction back.
  selection.selectMarquee({0, 1}, 9, false, true);
  EXPECT_EQ(focusName(selection, photos), "0.jpg");
  EXPECT_EQ(selection.direction(), -1);
  // The anchor is the band's focus: a shift-click spans from it.
  selection.select(2, false, true);
  // The shift-click leaves only the range and drops 5, 7 and 8, which the bands had added.
  EXPECT_EQ(selectedNames(selection, photos), "0.jpg 1.jpg 2.jpg");

  // A band whose positions are all deselected by command focuses the first selected photo.
  selection.selectMarquee({1, 2}, std::nullopt, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "0.jpg");
  // 0 is switched off and 9 on in one step. The selection is not empty at the end, so the change
  // is allowed.
  selection.selectMarquee({0, 9}, 9, true, false);
  EXPECT_EQ(selectedNames(selection, photos), "9.jpg");
  EXPECT_EQ(focusName(selection, photos), "9.jpg");
  expectConsistent(selection, photos);
}

// A band's moves change the selection in place, cell by cell at its edge; after every move the
// result is the band applied afresh to the selection held at the press, in each mode, through
// bands that grow, shrink, jump, leave the shown range and select nothing.
TEST(SelectionTest, RubberBandMovesEqualTheBandAppliedToThePress) {
  const std::vector<Photo> photos = numbered(40);
  // The selection at the press is 5, 12 and 30, with gaps for the bands to cross, touch and jump
  // over.
  Selection start;
  start.rebuild(photos, std::nullopt);
  start.select(5, false, false);
  start.select(12, true, false);
  start.select(30, true, false);
  const std::vector<std::vector<std::ptrdiff_t>> moves = {{10, 11, 12},      {10, 11, 12, 13, 14},
                                                          {12, 13},          {12, 13},
                                                          {20, 21, 60, -2},  {},
                                                          {5, 12, 30},       {0, 1, 2, 3, 4, 5},
                                                          {39, 40, 41},      {11, 12, 13, 14, 15},
                                                          {4, 5, 6, 29, 30}, {7}};
  struct Mode {
    bool adding;
    bool extending;
  };
  for (const Mode mode : {Mode{false, false}, Mode{true, false}, Mode{false, true}}) {
    SCOPED_TRACE(std::to_string(mode.adding) + std::to_string(mode.extending));
    // Held by shared pointer and handed to each move unchanged, so that successive moves can be
    // recognized as belonging to one press.
    const auto pressed = std::make_shared<const Selection>(start);
    // Carries its state from move to move, while the Selection it is compared with starts from the
    // press at each step.
    Selection live = start;
    for (std::size_t step = 0; step < moves.size(); ++step) {
      SCOPED_TRACE(step);
      // The preferred position is the band's last one. In some moves it lies outside the shown
      // range, as -2 and 41 do, and an empty band has none.
      const std::optional<std::ptrdiff_t> preferred =
          moves[step].empty() ? std::nullopt : std::optional(moves[step].back());
      live.moveMarquee(pressed, moves[step], preferred, mode.adding, mode.extending);
      Selection fresh = *pressed;
      // With command held, the band 10 to 12 turns 5, 12, 30 into 5, 10, 11, 30. The next band, 10
      // to 14, must give 5, 10, 11, 13, 14, 30, so 12 stays off and is not toggled back on.
      fresh.selectMarquee(moves[step], preferred, mode.adding, mode.extending);
      EXPECT_EQ(selectedNames(live, photos), selectedNames(fresh, photos));
      EXPECT_EQ(focusName(live, photos), focusName(fresh, photos));
      EXPECT_EQ(live.position(), fresh.position());
      EXPECT_EQ(live.direction(), fresh.direction());
      expectConsistent(live, photos);
    }
  }
}

// Only the band that made a selection continues it: after another press or a click between two
// moves, the next move starts from the press again.
TEST(SelectionTest, ARubberBandContinuesOnlyItsOwnSelection) {
  const std::vector<Photo> photos = numbered(20);
  Selection selection;
  selection.rebuild(photos, std::nullopt);
  selection.select(0, false, false);
  const auto first = std::make_shared<const Selection>(selection);
  // The result tells whether the move changed anything; repeating the same band returns false.
  EXPECT_TRUE(selection.moveMarquee(first, {3, 4, 5}, 5, false, false));
  EXPECT_FALSE(selection.moveMarquee(first, {3, 4, 5}, 5, false, false)); // nothing changed
  EXPECT_EQ(selectedNames(selection, photos), "3.jpg 4.jpg 5.jpg");

  // A second press on another selection: its band replaces, it does not continue the first.
  Selection other = *first;
  // Built from the first press, so only 9 is selected when the second band begins.
  other.select(9, false, false);
  const auto second = std::make_shared<const Selection>(other);
  EXPECT_TRUE(selection.moveMarquee(second, {4, 5, 6}, 6, false, true));
  // 3.jpg belonged to the first band and is gone; 9.jpg comes from the second press.
  EXPECT_EQ(selectedNames(selection, photos), "4.jpg 5.jpg 6.jpg 9.jpg");

  // A click between two moves of the same band.
  selection.select(15, true, false);
  selection.moveMarquee(second, {5, 6}, 6, false, true);
  EXPECT_EQ(selectedNames(selection, photos), "5.jpg 6.jpg 9.jpg");
  expectConsistent(selection, photos);
}

TEST(SelectionTest, SelectAllAndKeyboardSteps) {
  std::vector<Photo> photos = numbered(10);
  Selection selection;
  // Before the first rebuild nothing is shown, and all three calls must leave the Selection
  // without a focus.
  selection.step(1, false);
  selection.move(3, false);
  selection.selectAll();
  EXPECT_FALSE(selection.focus());

  selection.rebuild(photos, std::nullopt);
  selection.select(4, false, false);
  selection.selectAll();
  EXPECT_EQ(selection.selected().size(), 10u);
  // Selecting everything keeps the focus where it was, so the step below goes from 4 to 5 and not
  // from the start.
  EXPECT_EQ(focusName(selection, photos), "4.jpg");
  selection.step(1, false);
  EXPECT_EQ(selectedNames(selection, photos), "5.jpg");

  selection.move(2, false);
  // step counts from the focus while move names a position. From 2, five steps back would reach
  // -3, which is clamped to 0.
  selection.step(-5, false);
  EXPECT_EQ(selection.position(), 0u);
  EXPECT_EQ(selection.direction(), -1);
  // Positions past the end are clamped to the last photo here, whereas select ignores them.
  selection.move(1000, false);
  EXPECT_EQ(selection.position(), 9u);
  EXPECT_EQ(selection.direction(), 1);

  // Shift steps grow and shrink the range from the anchor.
  selection.move(4, false);
  selection.step(2, true);
  EXPECT_EQ(selectedNames(selection, photos), "4.jpg 5.jpg 6.jpg");
  // The focus goes back from 6 to 5 while the anchor stays on 4, so the range shrinks.
  selection.step(-1, true);
  EXPECT_EQ(selectedNames(selection, photos), "4.jpg 5.jpg");
  // From 5 the focus goes to 2, across the anchor. The range turns around, and 4.jpg stays in it
  // as its other end.
  selection.step(-3, true);
  EXPECT_EQ(selectedNames(selection, photos), "2.jpg 3.jpg 4.jpg");
  selection.move(-7, true);
  EXPECT_EQ(selectedNames(selection, photos), "0.jpg 1.jpg 2.jpg 3.jpg 4.jpg");
  expectConsistent(selection, photos);
}

} // namespace
