// Relink planning on real folder trees: moved, modified, missing and case-renamed originals,
// sources, occupancy, symbolic links, invalid paths and cancellation.

#include "ostrel/audit/Relink.hpp"

#include "fixtures/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stop_token>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class RelinkTest : public ::testing::Test {
protected:
  // Writes a file and catalogues it with the given source (or its parent folder).
  Photo catalogued(const std::string& name, std::optional<std::string> source = std::nullopt,
                   const std::string& bytes = "photo bytes") {
    // The file is written first, so the stamp fits it until a test moves, rewrites or removes it.
    return Photo(temp.write(name, bytes), std::move(source));
  }

  std::string at(const std::string& name) const { return (temp / name).string(); }

  // Moves a file to another place of the tree, making folders on the way.
  void move(const std::string& from, const std::string& to) {
    fs::create_directories((temp / to).parent_path());
    fs::rename(temp / from, temp / to);
  }

  // Returns the refusal message, or "no error" when planning succeeds, so an unexpected success
  // shows up as a mismatch. Both folders are taken relative to the temporary folder.
  std::string plannedError(const std::vector<Photo>& photos, const std::string& from,
                           const std::string& to) {
    try {
      Relink::prepare(photos, at(from), at(to));
    } catch (const OstrelError& error) {
      return error.message;
    }
    return "no error";
  }

  fixtures::TempDir temp;
};

// These two stand in for the check of a volume's case rule, so both behaviours can be tested on
// one file system.
bool caseInsensitive(const std::string&) {
  return true;
}
bool caseSensitive(const std::string&) {
  return false;
}

TEST_F(RelinkTest, ComponentsIgnoreDoubledAndTrailingSlashes) {
  // Empty parts are dropped, so the root has no components.
  EXPECT_EQ(Relink::components("/a//b/c/"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Relink::components("/"), std::vector<std::string>{});
}

TEST_F(RelinkTest, MovedFolderRelinksWithMovedSources) {
  auto inside = catalogued("A/Photos/2020/x.jpg");
  auto outside = catalogued("A/Photos/y.jpg", at("A"));
  auto lightroom = catalogued("A/Photos/z.jpg", "Lightroom · Old.lrcat");
  inside.rating = 4;
  move("A/Photos/2020/x.jpg", "B/Photos/2020/x.jpg");
  move("A/Photos/y.jpg", "B/Photos/y.jpg");
  move("A/Photos/z.jpg", "B/Photos/z.jpg");

  const auto plan =
      Relink::prepare({inside, outside, lightroom}, at("A/Photos"), at("B/Photos") + "/");
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].id, inside.id);
  EXPECT_EQ(plan[0].path, at("B/Photos/2020/x.jpg"));
  // The source lay inside the old folder and moves along with it. The second photo's source was A,
  // above the moved folder, and becomes the new folder. The Lightroom label is no path and stays
  // as it was.
  EXPECT_EQ(plan[0].source, at("B/Photos/2020"));
  EXPECT_EQ(plan[0].stamp, Stamp::of(at("B/Photos/2020/x.jpg")));
  // Other fields of the photo, here the rating, must survive the relink.
  EXPECT_EQ(plan[0].rating, 4);
  EXPECT_EQ(plan[1].source, at("B/Photos"));
  EXPECT_EQ(plan[2].source, "Lightroom · Old.lrcat");
}

TEST_F(RelinkTest, OnlyUnusableOriginalsStrictlyInsideTheOldFolderAreRelinked) {
  // Its file still matches its stamp, so it stays where it is although a copy waits in the new
  // folder.
  const auto unchanged = catalogued("A/Photos/same.jpg");
  temp.write("B/Photos/same.jpg", "photo bytes");
  const auto modified = catalogued("A/Photos/edited.jpg");
  temp.write("A/Photos/edited.jpg", "edited later, longer");
  temp.write("B/Photos/edited.jpg", "photo bytes");
  auto unstamped = catalogued("A/Photos/unstamped.jpg");
  unstamped.stamp.reset();
  temp.write("B/Photos/unstamped.jpg", "photo bytes");
  // The original is gone, but no file of that name exists in the new folder, so there is nothing
  // to link to.
  const auto missing = catalogued("A/Photos/missing.jpg");
  fs::remove(temp / "A/Photos/missing.jpg");
  // "A/Photos2" begins with the text "A/Photos" but is another folder. A plain comparison of
  // string prefixes would wrongly include it.
  const auto sibling = catalogued("A/Photos2/x.jpg");
  fs::remove(temp / "A/Photos2/x.jpg");
  temp.write("B/Photos2/x.jpg", "photo bytes");
  auto folderItself = catalogued("A/Photos/folder.jpg");
  folderItself.path = at("A/Photos");
  // The file is missing and a counterpart exists, yet a .txt is no photo and is left out.
  auto text = catalogued("A/Photos/notes.txt");
  fs::remove(temp / "A/Photos/notes.txt");
  temp.write("B/Photos/notes.txt", "text");

  const auto plan =
      Relink::prepare({unchanged, modified, unstamped, missing, sibling, folderItself, text},
                      at("A/Photos"), at("B/Photos"));
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].id, modified.id);
  EXPECT_EQ(plan[1].id, unstamped.id);
}

TEST_F(RelinkTest, RelinkOntoItselfRestampsChangedFilesOnly) {
  const auto kept = catalogued("A/kept.jpg");
  const auto changed = catalogued("A/changed.jpg");
  temp.write("A/changed.jpg", "new content of another size");
  // Old and new folder may be the same. The path then stays and the photo gets a fresh stamp,
  // while `kept`, whose stamp still fits, is not part of the plan.
  const auto plan = Relink::prepare({kept, changed}, at("A"), at("A"));
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].path, changed.path);
  EXPECT_EQ(plan[0].stamp, Stamp::of(changed.path));
}

TEST_F(RelinkTest, CaseRenamedFolderRelinksComponentWise) {
  const auto photo = catalogued("vacation/IMG_1.JPG");
  fs::rename(temp / "vacation", temp / "Vacation");
  const auto plan = Relink::prepare({photo}, at("vacation"), at("Vacation"));
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].path, at("Vacation/IMG_1.JPG"));
}

TEST_F(RelinkTest, OccupiedTargetsRefuseThePlan) {
  const auto moving = catalogued("A/x.jpg");
  move("A/x.jpg", "B/x.jpg");
  const auto holder = catalogued("B/x.jpg");
  // B/x.jpg already belongs to `holder`, and two photos must not share one file. The conflict
  // refuses the whole plan instead of leaving out one photo.
  EXPECT_EQ(plannedError({moving, holder}, "A", "B"), "「x.jpg」已在图库中");

  // A path that differs only in letter case is taken only on a case-insensitive volume.
  const auto upper = catalogued("C/x.JPG");
  move("C/x.JPG", "D/x.JPG");
  const auto lower = catalogued("D/x.jpg");
  // The target D/x.JPG and the catalogued D/x.jpg are two files here, so the plan goes through
  // with `upper` alone; `lower` lies outside the old folder.
  EXPECT_EQ(Relink::prepare({upper, lower}, at("C"), at("D"), {}, caseSensitive).size(), 1u);
  try {
    Relink::prepare({upper, lower}, at("C"), at("D"), {}, caseInsensitive);
    FAIL() << "expected a refusal";
  } catch (const OstrelError& error) {
    EXPECT_EQ(error.message, "「x.JPG」已在图库中");
  }
}

// A link is refused wherever it stands on the way to the target: as the chosen folder itself, as a
// folder below it, or as the file. The message names the link that was met, even though the
// picture behind it exists.
TEST_F(RelinkTest, SymbolicLinksOnTheCheckedPathRefuseThePlan) {
  const auto photo = catalogued("A/sub/x.jpg");
  move("A/sub/x.jpg", "real/sub/x.jpg");
  fs::create_directory_symlink(temp / "real", temp / "disk");
  EXPECT_EQ(plannedError({photo}, "A", "disk"), "无法通过符号链接「disk」关联原片");
  fs::create_directories(temp / "E/sub");
  fs::create_directory_symlink(temp / "real/sub", temp / "E/sub2");
  const auto second = catalogued("A/sub2/y.jpg");
  fs::remove(temp / "A/sub2/y.jpg");
  EXPECT_EQ(plannedError({second}, "A", "E"), "无法通过符号链接「sub2」关联原片");
  fs::create_symlink(temp / "real/sub/x.jpg", temp / "E/sub/x.jpg");
  EXPECT_EQ(plannedError({photo}, "A", "E"), "无法通过符号链接「x.jpg」关联原片");
}

TEST_F(RelinkTest, InvalidFoldersAndPhotoPathsRefuseThePlan) {
  for (const std::string folder : {"relative/path", "", "/a//b", "/a/../b", "/a/./b", "/a\\b/c",
                                   "/a/b\x01", "/a/\xff", "/a/b\u200Bc", "/a/\u202Egpj.exe"}) {
    try {
      // No photos are passed, so the refusal can come from the check of the folder alone.
      Relink::prepare({}, folder, temp.path().string());
      ADD_FAILURE() << folder;
    } catch (const OstrelError& error) {
      EXPECT_EQ(error.message, "请选择本地文件夹或已挂载的卷") << folder;
    }
  }
  auto dotted = catalogued("A/x.jpg");
  // The photo is valid when made and its path is changed afterwards. A path with ".." could point
  // outside the folder it seems to lie in, so it is refused rather than resolved.
  dotted.path = at("A/sub/../x.jpg");
  EXPECT_EQ(plannedError({dotted}, "A", "B"), "原片路径无效");
  auto disguised = catalogued("A/x.jpg");
  disguised.path = at("A/\u202Egpj.exe");
  EXPECT_EQ(plannedError({disguised}, "A", "B"), "原片路径无效");
}

TEST_F(RelinkTest, NamesThatAreNotUtf8AreSkipped) {
  // The byte E9 followed by a dot is not valid UTF-8. Such a photo is left out quietly although
  // its file waits in B, unlike an invalid path, which refuses the plan.
  const auto photo = catalogued("A/caf\xe9.jpg");
  move("A/caf\xe9.jpg", "B/caf\xe9.jpg");
  EXPECT_TRUE(Relink::prepare({photo}, at("A"), at("B")).empty());
}

TEST_F(RelinkTest, CancellationStopsThePlan) {
  std::stop_source stop;
  stop.request_stop();
  const auto photo = catalogued("A/x.jpg");
  EXPECT_THROW(Relink::prepare({photo}, at("A"), at("B"), CancelToken(stop.get_token())),
               Cancelled);
}

TEST_F(RelinkTest, OrdinaryLinuxFoldersAreCaseSensitive) {
  EXPECT_FALSE(Relink::ignoresCase(temp.path().string()));
  // A folder that does not exist gives false as well, not an error.
  EXPECT_FALSE(Relink::ignoresCase(at("no such folder")));
}

} // namespace
} // namespace ostrel
