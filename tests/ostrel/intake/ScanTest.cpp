#include "ostrel/intake/Scan.hpp"

#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ostrel::ImportBatch;
using ostrel::ImportPreview;
using ostrel::Photo;
using ostrel::Scan;

// The paths of the records relative to `root`, in batch order.
std::string relative(const ImportBatch& batch, const fs::path& root) {
  std::string text;
  for (const Photo& photo : batch.photos) {
    if (!text.empty()) {
      text += ' ';
    }
    text += fs::path(photo.path).lexically_relative(root).string();
  }
  return text;
}

ImportBatch scan(std::vector<fs::path> inputs) {
  return Scan::files(inputs);
}

// A folder tree with everything a walk must pass over or count.
void makeTree(const fixtures::TempDir& dir) {
  for (const char* name : {"a.jpg", "IMG_10.jpg", "IMG_2.jpg", "img_3.jpg", "notes.txt",
                           ".hidden.jpg", ".cache/x.jpg", "sub/b.NEF", "sub/deeper/c.png",
                           "Tool.app/Contents/icon.png", "dir.jpg/d.jpg", "sub/README"}) {
    dir.write(name, "x");
  }
  fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
  fs::create_symlink(dir / "sub", dir / "linked-folder");
  fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  // Names that are not UTF-8: a file and a folder with a photo inside.
  dir.write("bad\xff.jpg", "x");
  dir.write("bad\xfe/e.jpg", "x");
}

// A folder swapped for a symbolic link while the walk is inside it must not lead the walk out of
// the dropped folder: subfolders are opened relative to the folder that was listed.
TEST(ScanTest, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
  fixtures::TempDir dir;
  dir.write("dropped/a/b/inside.jpg", "x");
  dir.write("elsewhere/b/outside.jpg", "x");
  const fs::path dropped = dir / "dropped";
  const std::vector<fs::path> inputs{dropped};
  const ImportBatch batch =
      Scan::files(inputs, ostrel::CancelToken(), [&](const std::string& folder) {
        if (folder == (dropped / "a").string()) {
          fs::rename(dropped / "a", dropped / ".moved");
          fs::create_directory_symlink(dir / "elsewhere", dropped / "a");
        }
      });
  std::vector<std::string> names;
  for (const Photo& photo : batch.photos) {
    names.push_back(fs::path(photo.path).filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"inside.jpg"});
}

TEST(ScanTest, FolderWalkKeepsVisibleSupportedRegularFilesAndCountsUnreadableNames) {
  fixtures::TempDir dir;
  makeTree(dir);
  const ImportBatch batch = scan({dir.path()});
  EXPECT_EQ(relative(batch, dir.path()),
            "a.jpg dir.jpg/d.jpg IMG_2.jpg img_3.jpg IMG_10.jpg sub/b.NEF sub/deeper/c.png");
  EXPECT_EQ(batch.skipped, 2u);
  EXPECT_EQ(batch.missing(), 0u);
  EXPECT_TRUE(batch.warnings.empty());
  EXPECT_TRUE(batch.roots.empty());
  for (const Photo& photo : batch.photos) {
    EXPECT_EQ(photo.source, dir.path().string()) << photo.path;
    EXPECT_TRUE(photo.stamp) << photo.path;
  }
  // The dropped folder's path is the source even when given with a trailing separator.
  const ImportBatch slashed = scan({dir.path().string() + "/"});
  ASSERT_EQ(slashed.photos.size(), 7u);
  EXPECT_EQ(slashed.photos.front().source, dir.path().string());
}

TEST(ScanTest, SingleFilesLinksAndDuplicates) {
  fixtures::TempDir dir;
  makeTree(dir);
  dir.write("card/IMG_0001.JPG", "x");
  const fs::path card = dir / "card";

  const ImportBatch single = scan({card / "IMG_0001.JPG", dir / "notes.txt", dir / ".hidden.jpg",
                                   dir / "pipe.jpg", dir / "dir.jpg"});
  EXPECT_EQ(relative(single, dir.path()), "card/IMG_0001.JPG dir.jpg/d.jpg");
  EXPECT_EQ(single.skipped, 0u);
  EXPECT_EQ(single.photos.front().source, card.string());

  // Links given as inputs and missing inputs are counted; links inside are ignored.
  const ImportBatch links =
      scan({dir / "link.jpg", dir / "linked-folder", dir / "dangling.jpg", dir / "gone.jpg"});
  EXPECT_TRUE(links.photos.empty());
  EXPECT_EQ(links.skipped, 4u);

  // A folder and one of its files together give that file once, the first met.
  const ImportBatch twice = scan({dir / "sub" / "b.NEF", dir / "sub", dir / "sub/./b.NEF"});
  EXPECT_EQ(relative(twice, dir.path()), "sub/b.NEF sub/deeper/c.png");
  EXPECT_EQ(twice.photos.front().source, (dir / "sub").string());
  EXPECT_EQ(twice.photos.back().source, (dir / "sub").string());

  EXPECT_TRUE(scan({}).photos.empty());
  EXPECT_EQ(scan({}).skipped, 0u);
}

TEST(ScanTest, FileReachedThroughALinkedParentKeepsBothRecordsWithOneCanonicalPath) {
  fixtures::TempDir dir;
  dir.write("real/sub/a.jpg", "x");
  fs::create_symlink(dir / "real", dir / "alias");
  const ImportBatch batch = scan({dir / "real" / "sub", dir / "alias" / "sub"});
  ASSERT_EQ(batch.photos.size(), 2u);
  EXPECT_EQ(batch.photos[0].path, batch.photos[1].path);
  EXPECT_EQ(batch.photos[0].path, (dir / "real/sub/a.jpg").string());

  const ImportPreview preview(batch, {});
  EXPECT_EQ(preview.added, 1u);
  EXPECT_EQ(preview.existing, 0u);

  // A link whose target is not UTF-8 cannot give a storable path: counted, not imported.
  dir.write("bad\xfd/sub/f.jpg", "x");
  fs::create_symlink(dir / "bad\xfd", dir / "fine");
  const ImportBatch linked = scan({dir / "fine" / "sub"});
  EXPECT_TRUE(linked.photos.empty());
  EXPECT_EQ(linked.skipped, 1u);
}

// Runs a scan in a child process without the capabilities that let root read any folder, so a
// folder without permissions is unreadable whoever runs the test.
std::pair<std::size_t, std::size_t> scanWithoutPrivileges(const fs::path& folder) {
  int channel[2];
  if (::pipe(channel) != 0) {
    return {~0u, ~0u};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ::syscall(SYS_capset, &header, data);
    const auto batch = Scan::files(std::vector<fs::path>{folder});
    const std::size_t counts[2] = {batch.photos.size(), batch.skipped};
    const ssize_t written = ::write(channel[1], counts, sizeof counts);
    ::_exit(written == sizeof counts ? 0 : 1);
  }
  ::close(channel[1]);
  std::size_t counts[2] = {~0u, ~0u};
  const ssize_t got = ::read(channel[0], counts, sizeof counts);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != sizeof counts || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {~0u, ~0u};
  }
  return {counts[0], counts[1]};
}

TEST(ScanTest, UnreadableFolderIsCountedAndTheRestIsScanned) {
  fixtures::TempDir dir;
  dir.write("open/a.jpg", "x");
  dir.write("locked/b.jpg", "x");
  dir.write("locked/c.jpg", "x");
  fs::permissions(dir / "locked", fs::perms::none);
  const auto [photos, skipped] = scanWithoutPrivileges(dir.path());
  EXPECT_EQ(photos, 1u);
  EXPECT_EQ(skipped, 1u);

  // An unreadable dropped folder counts once too.
  EXPECT_EQ(scanWithoutPrivileges(dir / "locked"), std::make_pair(std::size_t{0}, std::size_t{1}));
}

TEST(ScanTest, CancelledScanGivesAnEmptyBatch) {
  fixtures::TempDir dir;
  dir.write("a.jpg", "x");
  std::stop_source stop;
  stop.request_stop();
  const ImportBatch batch = Scan::files(std::vector<fs::path>{dir.path(), dir / "missing"},
                                        ostrel::CancelToken(stop.get_token()));
  EXPECT_TRUE(batch.photos.empty());
  EXPECT_EQ(batch.skipped, 0u);
}

TEST(ScanTest, PreviewCountsDistinctNewKnownAndMissingPaths) {
  fixtures::TempDir dir;
  dir.write("a.jpg", "x");
  dir.write("b.jpg", "x");
  ImportBatch batch = scan({dir.path()});
  ASSERT_EQ(batch.photos.size(), 2u);
  Photo gone(dir / "gone.jpg");
  batch.photos.push_back(gone);
  batch.photos.push_back(gone);
  EXPECT_EQ(batch.missing(), 2u);

  const ImportPreview fresh(batch, {});
  EXPECT_EQ(fresh.added, 3u);
  EXPECT_EQ(fresh.existing, 0u);
  EXPECT_EQ(fresh.missing, 1u);

  std::vector<Photo> catalog{Photo(dir / "a.jpg"), Photo(dir / "elsewhere.jpg"),
                             Photo(dir / "a.jpg")};
  const ImportPreview partly(batch, catalog);
  EXPECT_EQ(partly.added, 2u);
  EXPECT_EQ(partly.existing, 1u);

  catalog.push_back(Photo(dir / "b.jpg"));
  catalog.push_back(gone);
  const ImportPreview known(batch, catalog);
  EXPECT_EQ(known.added, 0u);
  EXPECT_EQ(known.existing, 3u);
  EXPECT_EQ(known.missing, 1u);
}

} // namespace
