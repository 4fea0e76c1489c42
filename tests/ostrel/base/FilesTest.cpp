#include "ostrel/base/Files.hpp"

#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "ostrel/base/Uuid.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Files = ostrel::Files;
using ostrel::FileError;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Names in `folder` that a temporary item of this module would have.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".pelorin-", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

mode_t permissions(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// Runs `body` expecting a FileError and returns it.
template <typename Body> FileError thrown(Body body) {
  try {
    body();
  } catch (const FileError& error) {
    return error;
  }
  ADD_FAILURE() << "no FileError thrown";
  return FileError(0, "");
}

TEST(FilesTest, TemporaryNamesAreHiddenAndUnique) {
  const std::string a = Files::temporaryName();
  const std::string b = Files::temporaryName();
  ASSERT_EQ(a.rfind(".pelorin-", 0), 0u);
  const auto id = ostrel::Uuid::parse(a.substr(9));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), a.substr(9)); // upper case
  EXPECT_NE(a, b);
}

TEST(FilesTest, AtomicWriteCreatesAndReplacesWithoutLeftovers) {
  fixtures::TempDir dir;
  const fs::path target = dir / "prefs.json";
  Files::writeAtomically(target, "first", 0600);
  EXPECT_EQ(contents(target), "first");
  EXPECT_EQ(permissions(target), 0600u);

  Files::writeAtomically(target, std::string(100000, 'x'));
  EXPECT_EQ(contents(target), std::string(100000, 'x'));
  Files::writeAtomically(target, "");
  EXPECT_EQ(contents(target), "");
  // A cache file is replaced the same way, only without waiting for the disk.
  Files::writeAtomically(target, "cached", 0644, ostrel::Files::Durability::cached);
  EXPECT_EQ(contents(target), "cached");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(FilesTest, AtomicWriteOfPiecesWritesThemInOrder) {
  fixtures::TempDir dir;
  const fs::path target = dir / "queue.json";
  // More pieces than one system call takes, empty ones among them.
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + ",");
    expected += texts.back();
  }
  texts.push_back(std::string(1 << 20, 'x'));
  expected += texts.back();
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  Files::writeAtomically(target, pieces, 0600);
  EXPECT_EQ(contents(target), expected);
  EXPECT_EQ(permissions(target), 0600u);
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(FilesTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNothing) {
  fixtures::TempDir dir;
  // The parent is a regular file: nothing can be created (this holds for root too).
  dir.write("plain", "file");
  const FileError notFolder = thrown([&] { Files::writeAtomically(dir / "plain" / "x", "new"); });
  EXPECT_EQ(notFolder.error(), ENOTDIR);
  EXPECT_EQ(notFolder.reason(), FileError::Reason::system);
  EXPECT_EQ(contents(dir / "plain"), "file");

  // The target is a folder with something in it: the rename fails after the data was written.
  dir.write("folder/inside", "kept");
  const FileError isFolder = thrown([&] { Files::writeAtomically(dir / "folder", "new"); });
  EXPECT_EQ(isFolder.error(), EISDIR);
  // The message names the file asked for, not the hidden temporary one.
  EXPECT_NE(std::string(isFolder.what()).find("“" + (dir / "folder").string() + "”"),
            std::string::npos)
      << isFolder.what();
  EXPECT_EQ(std::string(isFolder.what()).find(".pelorin-"), std::string::npos);
  EXPECT_EQ(contents(dir / "folder" / "inside"), "kept");

  // Writing runs into the file size limit half-way (root is bound by it too).
  const fs::path target = dir.write("target", "old content");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileError tooBig =
      thrown([&] { Files::writeAtomically(target, std::string(100000, 'n')); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(tooBig.error(), EFBIG);
  EXPECT_EQ(contents(target), "old content");

  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(FilesTest, ExclusiveRenameNeverReplaces) {
  fixtures::TempDir dir;
  const fs::path from = dir.write("from", "new");
  const fs::path existing = dir.write("existing", "old");

  const FileError error = thrown([&] { Files::renameExclusive(from, existing); });
  EXPECT_TRUE(error.targetExists());
  EXPECT_NE(std::string(error.what()).find("已存在同名项目"), std::string::npos) << error.what();
  EXPECT_EQ(contents(from), "new");
  EXPECT_EQ(contents(existing), "old");

  Files::renameExclusive(from, dir / "final");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(contents(dir / "final"), "new");

  // Folders move too, and a folder in the way is not replaced either.
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  EXPECT_TRUE(thrown([&] { Files::renameExclusive(dir / "a", dir / "b"); }).targetExists());
  Files::renameExclusive(dir / "a", dir / "c");
  EXPECT_TRUE(fs::is_directory(dir / "c"));
  EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(FilesTest, LinkFallbackMovesFilesAndNeverReplaces) {
  fixtures::TempDir dir;
  const fs::path from = dir.write("from", "new");
  const fs::path existing = dir.write("existing", "old");

  EXPECT_TRUE(thrown([&] { Files::linkThenUnlink(from, existing); }).targetExists());
  EXPECT_EQ(contents(from), "new");
  EXPECT_EQ(contents(existing), "old");

  fs::create_symlink("existing", dir / "link-to-existing");
  EXPECT_TRUE(
      thrown([&] { Files::linkThenUnlink(from, dir / "link-to-existing"); }).targetExists());

  Files::linkThenUnlink(from, dir / "final");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(contents(dir / "final"), "new");
  EXPECT_EQ(fs::hard_link_count(dir / "final"), 1u);

  // A folder cannot be hard-linked; it stays where it is.
  fs::create_directory(dir / "folder");
  thrown([&] { Files::linkThenUnlink(dir / "folder", dir / "moved"); });
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(fs::exists(dir / "moved"));
}

TEST(FilesTest, ExclusiveCreationRefusesAnyExistingName) {
  fixtures::TempDir dir;
  const fs::path path = dir / "new";
  {
    ostrel::FileDescriptor file = Files::createExclusive(path, 0600);
    Files::writeAll(file, "data");
    EXPECT_TRUE(Files::dropCachedPages(file));
    Files::syncFile(file);
    file.close();
  }
  EXPECT_EQ(contents(path), "data");
  EXPECT_EQ(permissions(path), 0600u);
  EXPECT_TRUE(thrown([&] { Files::createExclusive(path, 0600); }).targetExists());

  // A link to a file that does not exist yet must not make the file appear at its target.
  fs::create_symlink(dir / "elsewhere", dir / "link");
  EXPECT_TRUE(thrown([&] { Files::createExclusive(dir / "link", 0600); }).targetExists());
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));

  Files::syncFile(path);
  Files::syncFolder(dir.path());
  EXPECT_EQ(thrown([&] { Files::syncFolder(dir / "missing"); }).error(), ENOENT);
}

TEST(FilesTest, BoundedReadRefusesWhatIsNotAPlainSmallFile) {
  fixtures::TempDir dir;
  const fs::path file = dir.write("sidecar.xmp", "<x/>");
  EXPECT_EQ(Files::readBounded(file, 4), "<x/>");
  EXPECT_EQ(Files::readBounded(dir.write("empty", ""), 0), "");
  EXPECT_EQ(Files::readBoundedBytes(file, 4).view(), "<x/>");
  EXPECT_EQ(Files::readBoundedBytes(dir / "empty", 0).view(), "");

  fs::create_symlink(file, dir / "link.xmp");
  fs::create_directory(dir / "folder.xmp");
  ASSERT_EQ(::mkfifo((dir / "pipe.xmp").c_str(), 0600), 0);
  const struct {
    fs::path path;
    std::size_t limit;
    FileError::Reason reason;
  } refusals[] = {
      {dir / "link.xmp", 100, FileError::Reason::symbolicLink},
      {dir / "folder.xmp", 100, FileError::Reason::notRegularFile},
      {dir / "pipe.xmp", 100, FileError::Reason::notRegularFile}, // and does not hang
      {file, 3, FileError::Reason::tooLarge},
      // A file whose size says 0 but that holds bytes is not what it claimed to be.
      {"/proc/self/status", 1 << 20, FileError::Reason::changed},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(thrown([&] { Files::readBounded(refusal.path, refusal.limit); }).reason(),
              refusal.reason)
        << refusal.path;
    EXPECT_EQ(thrown([&] { Files::readBoundedBytes(refusal.path, refusal.limit); }).reason(),
              refusal.reason)
        << refusal.path;
  }
  const FileError missing = thrown([&] { Files::readBounded(dir / "missing", 100); });
  EXPECT_EQ(missing.reason(), FileError::Reason::system);
  EXPECT_EQ(missing.error(), ENOENT);
}

TEST(FilesTest, TemporaryFoldersArePrivateAndCleanedUp) {
  fixtures::TempDir dir;
  const mode_t savedMask = ::umask(0277);
  const fs::path folder = Files::makeTemporaryFolder(dir.path());
  ::umask(savedMask);
  EXPECT_EQ(folder.parent_path(), dir.path());
  EXPECT_EQ(folder.filename().string().rfind(".pelorin-", 0), 0u);
  EXPECT_EQ(permissions(folder), 0700u);

  EXPECT_EQ(thrown([&] { Files::makeTemporaryFolder(dir / "missing"); }).error(), ENOENT);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  {
    Files::TemporaryItem item(folder);
    std::ofstream(folder / "Library.sqlite") << "copy";
  }
  EXPECT_FALSE(fs::exists(folder));

  const fs::path kept = Files::makeTemporaryFolder(dir.path());
  {
    Files::TemporaryItem item(kept);
    item.keep();
  }
  EXPECT_TRUE(fs::is_directory(kept));
}

// Killed writers leave their temporary items behind. Those of this module's own making that have
// not changed for an hour are removed; anything else in the folder is left alone.
TEST(FilesTest, StaleTemporariesOfOurOwnAreRemoved) {
  using namespace std::chrono_literals;
  fixtures::TempDir dir;
  const std::string id = ostrel::Uuid::random().text();
  const auto name = [&](char last, const std::string& suffix = "") {
    return ".pelorin-" + id.substr(0, 35) + last + suffix;
  };
  struct Item {
    std::string name;
    bool stale;
  };
  std::vector<Item> removed = {{name('0'), true},
                               {name('1', ".tmp"), true},
                               {name('2', "-journal"), true},
                               {name('3'), true}};     // a folder, see below
  std::vector<Item> kept = {{name('4'), false},        // changed recently
                            {name('5'), true},         // a folder with a recent entry
                            {name('6'), true},         // a folder holding a folder
                            {name('7'), true},         // a symbolic link
                            {name('8', ".jpg"), true}, // not a name this module makes
                            {".pelorin-" + ostrel::Uuid::random().text().substr(1), true},
                            {"IMG_0001.jpg", true}};
  for (const auto& item :
       {removed[0], removed[1], removed[2], kept[0], kept[4], kept[5], kept[6]}) {
    dir.write(item.name, "partial");
  }
  dir.write(removed[3].name + "/Library.sqlite", "partial");
  dir.write(removed[3].name + "/Library.sqlite-journal", "partial");
  dir.write(kept[1].name + "/Library.sqlite", "partial");
  fs::create_directories(dir / kept[2].name / "inner");
  dir.write("target.jpg", "precious");
  fs::create_symlink(dir / "target.jpg", dir / kept[3].name);
  for (const auto* list : {&removed, &kept}) {
    for (const auto& item : *list) {
      if (item.stale) {
        fixtures::backdate(dir / item.name, 2h);
      }
    }
  }
  fixtures::backdate(dir / "target.jpg", 2h);
  // The recent entry of a folder keeps the folder.
  std::ofstream(dir / kept[1].name / "Library.sqlite", std::ios::app) << "more";

  Files::removeStaleTemporaries(dir.path());
  for (const auto& item : removed) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / item.name))) << item.name;
  }
  for (const auto& item : kept) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / item.name))) << item.name;
  }
  EXPECT_EQ(contents(dir / "target.jpg"), "precious");

  // A missing or unreadable folder is no error: the cleanup only ever helps.
  Files::removeStaleTemporaries(dir / "missing");
}

} // namespace
