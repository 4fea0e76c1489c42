// The per-photo keys behind searching and the name order, seen through Selection: every change
// of a searched field reaches the next rebuild, and the name order of any share of a catalog is
// the order of its names.

#include "ostrel/base/Text.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/model/Models.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {

using ostrel::Photo;
using ostrel::PhotoOrder;
using ostrel::Selection;

Photo photoAt(std::string path) {
  Photo photo;
  photo.id = ostrel::Uuid::random();
  photo.path = std::move(path);
  photo.source = photo.path.substr(0, photo.path.rfind('/'));
  return photo;
}

std::vector<std::size_t> shownIndices(const Selection& selection) {
  return selection.visible();
}

TEST(BrowseKeysTest, SearchNoticesAChangeOfEverySearchedField) {
  struct Edit {
    std::string field;
    std::function<void(Photo&)> change;
  };
  const std::vector<Edit> edits{
      {"path", [](Photo& p) { p.path = "/photos/archive/Sunset.jpg"; }},
      // Changed in place, in the same memory.
      {"path of the same length", [](Photo& p) { p.path.replace(p.path.find("xx"), 2, "se"); }},
      {"source", [](Photo& p) { p.source = "Lightroom · Sunset"; }},
      {"colour", [](Photo& p) { p.color = "sunset"; }},
      {"camera", [](Photo& p) { p.capture = ostrel::CaptureMetadata("Sunset Z", {}, {}); }},
      {"lens", [](Photo& p) { p.capture = ostrel::CaptureMetadata({}, "Sunset 50", {}); }},
      {"keyword", [](Photo& p) { p.keywords.push_back("Sunset"); }},
      {"collection", [](Photo& p) { p.collections.push_back("sunsets"); }},
  };
  for (const auto& edit : edits) {
    std::vector<Photo> photos;
    for (int i = 0; i < 40; ++i) {
      photos.push_back(photoAt("/p/" + std::to_string(i) + ".jpg"));
    }
    photos[7].path = "/photos/archive/sunxx.jpg";
    const Photo original = photos[7];
    Selection selection;
    selection.query = edit.field == "path of the same length" ? "sunse" : "sunset";
    selection.rebuild(photos, std::nullopt);
    EXPECT_TRUE(selection.visible().empty()) << edit.field;

    edit.change(photos[7]);
    selection.rebuild(photos, std::nullopt);
    EXPECT_EQ(shownIndices(selection), std::vector<std::size_t>{7}) << edit.field;

    // And back: the old key is not kept.
    photos[7] = original;
    selection.rebuild(photos, std::nullopt);
    EXPECT_TRUE(selection.visible().empty()) << edit.field;
  }

  // A capture time is searched too, and so is its change.
  std::vector<Photo> photos{photoAt("/p/a.jpg"), photoAt("/p/b.jpg")};
  photos[1].capture = ostrel::CaptureMetadata({}, {}, "2021-06-01 12:00:00");
  Selection selection;
  selection.query = "2022-06";
  selection.rebuild(photos, std::nullopt);
  EXPECT_TRUE(selection.visible().empty());
  photos[1].capture = ostrel::CaptureMetadata({}, {}, "2022-06-01 12:00:00");
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(shownIndices(selection), std::vector<std::size_t>{1});
}

// Many photos with repeated names; searches that show a few of them and a large share, in both
// directions: each time the shown photos by name (numbers by value, case ignored first), equal
// names in catalog order.
TEST(BrowseKeysTest, NameOrderOfAnyShareOfTheCatalogIsTheOrderOfItsNames) {
  std::mt19937 random(5);
  const std::vector<std::string> stems{"IMG_", "img_", "DSC", "Sunset ", "北京"};
  std::vector<Photo> photos;
  for (int i = 0; i < 3000; ++i) {
    const std::string folder = random() % 40 == 0 ? "/rare/" : "/home/me/";
    photos.push_back(photoAt(folder + std::to_string(i % 97) + "/" +
                             stems[random() % stems.size()] + std::to_string(random() % 400) +
                             ".jpg"));
  }
  const auto expected = [&](const std::string& query, bool descending) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      if (ostrel::Text::contains(photos[i].path, query)) {
        indices.push_back(i);
      }
    }
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t left, std::size_t right) {
      const auto order = ostrel::Text::compare(photos[left].name(), photos[right].name());
      return descending ? order > 0 : order < 0;
    });
    return indices;
  };
  Selection selection;
  selection.order = PhotoOrder::name;
  for (const std::string query : {"", "/rare/", "img", "/home/me/1", "北京"}) {
    for (const bool descending : {false, true}) {
      selection.query = query;
      selection.descending = descending;
      selection.rebuild(photos, std::nullopt);
      EXPECT_EQ(selection.visible(), expected(query, descending))
          << "'" << query << "'" << (descending ? " descending" : "");
    }
  }
  // After a rename and a reorder of the catalog.
  photos[10].path = "/rare/0/A.jpg";
  std::reverse(photos.begin(), photos.end());
  selection.query = "/rare/";
  selection.descending = false;
  selection.rebuild(photos, std::nullopt);
  EXPECT_EQ(selection.visible(), expected("/rare/", false));
}

} // namespace
