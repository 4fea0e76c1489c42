/*
 * Checks how photo paths map to a storage root, how folder membership is decided, and how a set of
 * paths becomes a counted folder tree. The tree tests go through treeOf, which builds the tree and
 * flattens it with describe, so one string comparison covers ids, counts, nesting and sibling
 * order. Paths are handled as plain text and no test creates the folders it names, so macOS and
 * Linux layouts are checked side by side.
 */
#include "ostrel/browse/Storage.hpp"

#include "ostrel/model/Models.hpp"

#include <gtest/gtest.h>

namespace {

using ostrel::StorageNode;

// Writes a tree as "id count [children]" so a whole tree fits one expectation.
std::string describe(const std::vector<StorageNode>& nodes) {
  std::string text;
  for (const auto& node : nodes) {
    // In a nested call the text starts empty again, so the first child follows its bracket
    // directly, as in "/ 1 [/srv 1]".
    if (!text.empty()) {
      text += ' ';
    }
    text += node.id + ' ' + std::to_string(node.count);
    if (!node.children.empty()) {
      text += " [" + describe(node.children) + ']';
    }
  }
  return text;
}

// The views need only outlive the call, because the result is a new string. Without a preserved
// folder, the home corridor may be collapsed.
std::string treeOf(std::vector<std::string_view> paths, std::string_view home,
                   std::optional<std::string> preserving = std::nullopt) {
  return describe(StorageNode::treeOfPaths(paths, home, preserving));
}

TEST(StorageTest, StorageRootsOfVolumeMountsAndEverythingElse) {
  // A volume counts only when something lies below its name: "/mnt/Card/a.jpg" gives "/mnt/Card",
  // but "/mnt/a.jpg" gives "/". Below /media and /run/media the user's folder takes one more
  // level, so "/media/me/a.jpg" also stays on "/". The prefix must start the path, which is why
  // "/home/me/media/me/Card/a.jpg" is no volume.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/Volumes/Card/a.jpg", "/Volumes/Card"},
      {"/Volumes/Card/DCIM/100/a.jpg", "/Volumes/Card"},
      {"/Volumes/Card", "/"},
      {"/Volumes/", "/"},
      {"/Volumes/a.jpg", "/"},
      {"/Users/me/a.jpg", "/"},
      {"/mnt/Card/a.jpg", "/mnt/Card"},
      {"/mnt/a.jpg", "/"},
      {"/media/me/Card/DCIM/a.jpg", "/media/me/Card"},
      {"/media/me/Card", "/"},
      {"/media/me/a.jpg", "/"},
      {"/run/media/me/Card/a.jpg", "/run/media/me/Card"},
      {"/run/media/me/a.jpg", "/"},
      {"/home/me/media/me/Card/a.jpg", "/"},
      {"relative/a.jpg", "/"},
      {"", "/"},
  };
  for (const auto& [path, root] : cases) {
    EXPECT_EQ(StorageNode::root(path), root) << path;
  }
}

TEST(StorageTest, ContainmentAppendsTheSeparatorAndTreatsSlashAsTheOwnDisks) {
  struct Case {
    std::string path;
    std::string folder;
    bool contained;
  };
  // Without the appended separator, "/Volumes/Card2/a.jpg" would match "/Volumes/Card". A folder
  // that already ends in a slash gets a second one and so matches nothing.
  const std::vector<Case> cases{
      {"/Volumes/Card/a.jpg", "/Volumes/Card", true},
      {"/Volumes/Card2/a.jpg", "/Volumes/Card", false},
      {"/Volumes/Card/DCIM/a.jpg", "/Volumes/Card", true},
      {"/Volumes/a.jpg", "/", true},
      {"/Volumes/Card/a.jpg", "/", false},
      {"/media/me/Card/a.jpg", "/", false},
      {"/home/me/a.jpg", "/", true},
      {"/home/me/a.jpg", "/home/me/", false},
      {"/home/me/a.jpg", "/home/me/a.jpg", false},
  };
  for (const auto& [path, folder, contained] : cases) {
    ostrel::Photo photo;
    photo.path = path;
    EXPECT_EQ(StorageNode::contains(photo, folder), contained) << path << " in " << folder;
  }
}

TEST(StorageTest, EmptyAndRelativeCatalogsGiveNoTree) {
  EXPECT_EQ(treeOf({}, "/home/me"), "");
  // Relative paths have the root "/" according to root(), yet they add no node to the tree.
  EXPECT_EQ(treeOf({"a.jpg", "Pictures/b.jpg"}, "/home/me"), "");
}

TEST(StorageTest, HomeFolderIsCollapsedWhenItIsOnlyACorridor) {
  for (const std::string home : {"/Users/me", "/home/me"}) {
    const std::string a = home + "/Pictures/a.jpg";
    const std::string b = home + "/Pictures/2024/b.jpg";
    // Gives "/Users" or "/home", the level that disappears together with the home folder.
    const std::string parent = home.substr(0, home.rfind('/'));
    const std::string expectedCollapsed =
        "/ 2 [" + home + "/Pictures 2 [" + home + "/Pictures/2024 1]]";
    const std::string expectedFull = "/ 2 [" + parent + " 2 [" + home + " 2 [" + home +
                                     "/Pictures 2 [" + home + "/Pictures/2024 1]]]]";
    EXPECT_EQ(treeOf({a, b}, home), expectedCollapsed);
    EXPECT_EQ(treeOf({a, b}, home + "/"), expectedCollapsed);
    // Preserving either level of the corridor keeps both, so the home folder and its parent give
    // the same full tree.
    EXPECT_EQ(treeOf({a, b}, home, home), expectedFull);
    EXPECT_EQ(treeOf({a, b}, home, parent), expectedFull);
    // A folder elsewhere may be preserved without stopping the collapse.
    EXPECT_EQ(treeOf({a, b}, home, home + "/Pictures"), expectedCollapsed);

    // Anything beside the corridor keeps the levels.
    const std::string direct = home + "/c.jpg";
    // The photo directly in the home folder raises its count to 3 while Pictures holds 2, so home
    // is more than a passage.
    EXPECT_EQ(treeOf({a, b, direct}, home), "/ 3 [" + parent + " 3 [" + home + " 3 [" + home +
                                                "/Pictures 2 [" + home + "/Pictures/2024 1]]]]");
    const std::string other = parent + "/you/d.jpg";
    // A second user's folder makes the parent a branching point: it counts 2, one from each home.
    EXPECT_EQ(treeOf({a, other}, home), "/ 2 [" + parent + " 2 [" + home + " 1 [" + home +
                                            "/Pictures 1] " + parent + "/you 1]]");
    const std::string homeBranch = parent + " 1 [" + home + " 1 [" + home + "/Pictures 1]]";
    const std::string library = "/Library 1";
    // "/home" sorts before "/Library", "/Users" after it.
    const std::string children =
        parent == "/home" ? homeBranch + " " + library : library + " " + homeBranch;
    EXPECT_EQ(treeOf({a, "/Library/e.jpg"}, home), "/ 2 [" + children + "]");
  }
}

TEST(StorageTest, HomeOutsideUsersOrHomeIsNeverCollapsed) {
  // The parent of the home folder decides: here it is "/" or "/srv", so all levels stay.
  EXPECT_EQ(treeOf({"/root/Pictures/a.jpg"}, "/root"), "/ 1 [/root 1 [/root/Pictures 1]]");
  EXPECT_EQ(treeOf({"/srv/me/Pictures/a.jpg"}, "/srv/me"),
            "/ 1 [/srv 1 [/srv/me 1 [/srv/me/Pictures 1]]]");
}

TEST(StorageTest, VolumesAreRootsOfTheirOwnAfterTheComputersDisks) {
  // The card's photo is not counted under "/", which holds only the one in /srv.
  EXPECT_EQ(treeOf({"/Volumes/Card/DCIM/100/a.jpg", "/srv/b.jpg"}, "/home/me"),
            "/ 1 [/srv 1] /Volumes/Card 1 [/Volumes/Card/DCIM 1 [/Volumes/Card/DCIM/100 1]]");
  // With no photo on the computer's own disks there is no "/" root at all.
  EXPECT_EQ(treeOf({"/Volumes/Card/a.jpg"}, "/home/me"), "/Volumes/Card 1");
  EXPECT_EQ(treeOf({"/Volumes/a.jpg"}, "/home/me"), "/ 1 [/Volumes 1]");
  EXPECT_EQ(treeOf({"/a.jpg"}, "/home/me"), "/ 1");
  // One photo lies beside the mounts in /media/me and belongs to "/". The volumes come out sorted
  // by path, Backup before Card, although the input has them the other way round.
  EXPECT_EQ(treeOf({"/media/me/Card/DCIM/a.jpg", "/media/me/Backup/b.jpg", "/mnt/Disk/c.jpg",
                    "/run/media/me/Stick/d.jpg", "/media/me/e.jpg"},
                   "/home/me"),
            "/ 1 [/media 1 [/media/me 1]] /media/me/Backup 1 /media/me/Card 1 "
            "[/media/me/Card/DCIM 1] /mnt/Disk 1 /run/media/me/Stick 1");
}

TEST(StorageTest, FoldersSortByNumbersAndIgnoreCase) {
  // Plain byte order would put "B" before "a" and "img10" before "img2".
  EXPECT_EQ(treeOf({"/p/img10/a.jpg", "/p/img2/a.jpg", "/p/B/a.jpg", "/p/a/a.jpg"}, "/home/me"),
            "/ 4 [/p 4 [/p/a 1 /p/B 1 /p/img2 1 /p/img10 1]]");
}

TEST(StorageTest, TreeOfPhotosCountsEachPhotoInItsFolder) {
  std::vector<ostrel::Photo> photos(3);
  photos[0].path = "/data/x/a.jpg";
  photos[1].path = "/data/x/b.jpg";
  photos[2].path = "/data/y/c.jpg";
  // A parent's count includes everything below it: /data has no photo of its own and shows 2 + 1 =
  // 3.
  EXPECT_EQ(describe(StorageNode::tree(photos, "/home/me", std::nullopt)),
            "/ 3 [/data 3 [/data/x 2 /data/y 1]]");
}

} // namespace
