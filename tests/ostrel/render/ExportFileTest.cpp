/*
 * Checks how finished export bytes reach the disk under a free name, and how a whole photo export
 * behaves around that step. The earlier tests hand short strings to publish, so naming, temporary
 * files, permissions and failures are seen without any picture being decoded. The later ones go
 * through exportPhoto, with a real JPEG where pixels are needed. Folder listings taken at the end
 * show leftovers as well as the wanted files.
 */
#include "ostrel/render/ExportFile.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "ostrel/base/Files.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so comparing with non-empty text also proves that the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Sorted because directory iteration has no fixed order. Hidden files are listed too, which is how
// a forgotten temporary file makes a test fail.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) {
    result.push_back(entry.path().filename().string());
  }
  std::sort(result.begin(), result.end());
  return result;
}

TEST(ExportFileTest, NumberedNames) {
  EXPECT_EQ(Renderer::numberedName("/a/IMG_1.jpg", 1), fs::path("/a/IMG_1.jpg"));
  EXPECT_EQ(Renderer::numberedName("/a/IMG_1.jpg", 2), fs::path("/a/IMG_1-2.jpg"));
  EXPECT_EQ(Renderer::numberedName("/a/IMG_1.jpg", 13), fs::path("/a/IMG_1-13.jpg"));
  // The number goes before the last extension only, so the dot inside x.y stays part of the stem.
  // Number 1 means the name as given.
  EXPECT_EQ(Renderer::numberedName("/a/x.y.tiff", 3), fs::path("/a/x.y-3.tiff"));
  EXPECT_EQ(Renderer::numberedName("/a/plain", 2), fs::path("/a/plain-2"));
}

TEST(ExportFileTest, TakenNamesMoveOnToTheNextNumberAndStayUntouched) {
  fixtures::TempDir dir;
  dir.write("IMG_1.jpg", "first");
  dir.write("IMG_1-2.jpg", "second");
  const fs::path written = Renderer::publish("third", dir / "IMG_1.jpg");
  EXPECT_EQ(written, dir / "IMG_1-3.jpg");
  EXPECT_EQ(contents(dir / "IMG_1.jpg"), "first");
  EXPECT_EQ(contents(dir / "IMG_1-2.jpg"), "second");
  EXPECT_EQ(contents(written), "third");
  // The hyphen sorts before the dot in byte order, hence IMG_1-2.jpg ahead of IMG_1.jpg.
  EXPECT_EQ(names(dir.path()),
            (std::vector<std::string>{"IMG_1-2.jpg", "IMG_1-3.jpg", "IMG_1.jpg"}));
}

TEST(ExportFileTest, TwoExportsToOneNameKeepBoth) {
  fixtures::TempDir dir;
  EXPECT_EQ(Renderer::publish("a", dir / "IMG_1.jpg"), dir / "IMG_1.jpg");
  EXPECT_EQ(Renderer::publish("b", dir / "IMG_1.jpg"), dir / "IMG_1-2.jpg");
  EXPECT_EQ(contents(dir / "IMG_1.jpg"), "a");
  EXPECT_EQ(contents(dir / "IMG_1-2.jpg"), "b");
  EXPECT_EQ(names(dir.path()).size(), 2u);
}

TEST(ExportFileTest, ConcurrentWritersToOneNameEachKeepTheirOwnFile) {
  fixtures::TempDir dir;
  constexpr int writers = 8;
  // Sized before the threads start: each thread assigns its own element, so no lock is needed and
  // the vector never reallocates.
  std::vector<fs::path> written(writers);
  std::vector<std::thread> threads;
  for (int i = 0; i < writers; ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // The rest is captured by reference and outlives the joins below.
    threads.emplace_back([&, i] {
      written[i] =
          Renderer::publish(std::string(100000, static_cast<char>('a' + i)), dir / "IMG_1.jpg");
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::set<fs::path> distinct(written.begin(), written.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(writers));
  for (int i = 0; i < writers; ++i) {
    // Each writer repeats its own letter 100000 times, so a file that was cut short or mixed from
    // two writers cannot match.
    EXPECT_EQ(contents(written[i]), std::string(100000, static_cast<char>('a' + i)));
    // Which writer gets which number is left open, but together they must take exactly 1 to 8,
    // with no gap.
    EXPECT_TRUE(distinct.contains(Renderer::numberedName(dir / "IMG_1.jpg", i + 1)));
  }
  EXPECT_EQ(names(dir.path()).size(), static_cast<std::size_t>(writers));
}

// An export killed before its rename leaves its hidden temporary file; once that has lain there
// for an hour, the next export into the folder removes it.
TEST(ExportFileTest, StaleTemporaryFilesOfKilledExportsAreRemovedByTheNextExport) {
  fixtures::TempDir dir;
  // Built from the same name generator as real temporary files, so that the clean-up recognises
  // it.
  const std::string stale = Files::temporaryName() + ".tmp";
  const std::string recent = Files::temporaryName() + ".tmp";
  dir.write(stale, "half an export");
  dir.write(recent, "an export at work");
  // Two hours is past the one-hour limit. The other file keeps its fresh time and must survive,
  // since it could belong to an export still running.
  fixtures::backdate(dir / stale, std::chrono::hours(2));
  EXPECT_EQ(Renderer::publish("picture", dir / "IMG_1.jpg"), dir / "IMG_1.jpg");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{recent, "IMG_1.jpg"}));
}

// Failures name the file the user asked for, never the hidden temporary one.
TEST(ExportFileTest, FailuresNameTheUsersFile) {
  fixtures::TempDir dir;
  fs::create_directory(dir / "locked");
  // Without write permission the folder can be entered but no file can be created in it. Root is
  // not bound by these bits, so the call below has to run without privileges.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path destination = dir / "locked" / "IMG_1.jpg";
  EXPECT_EQ(fixtures::errorWithoutPrivileges([&] { Renderer::publish("x", destination); }),
            "other: 无法保存“" + destination.string() + "”：没有权限");
}

TEST(ExportFileTest, NewFilesFollowTheUmask) {
  fixtures::TempDir dir;
  // The umask belongs to the whole process. It is put back before the assertions, because a
  // failing ASSERT leaves the test at once.
  const mode_t old = ::umask(022);
  const fs::path written = Renderer::publish("x", dir / "a.png");
  ::umask(old);
  struct stat status {};
  ASSERT_EQ(::stat(written.c_str(), &status), 0);
  // 0666 with the bits of 022 cleared gives 0644. A file left at the 0600 that mkstemp uses would
  // fail here.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(ExportFileTest, FailuresAndCancellationLeaveNothing) {
  fixtures::TempDir dir;
  std::stop_source stop;
  // Stopped before the call, so the outcome does not depend on timing.
  stop.request_stop();
  EXPECT_THROW(Renderer::publish("x", dir / "a.jpg", CancelToken(stop.get_token())), Cancelled);
  EXPECT_TRUE(names(dir.path()).empty());

  // The temporary file is written, then the rename fails: the name is too long for the file
  // system. The temporary file must be gone afterwards.
  const std::string longName(300, 'n');
  EXPECT_THROW(Renderer::publish("x", dir / (longName + ".jpg")), FileError);
  EXPECT_TRUE(names(dir.path()).empty());

  // A folder that does not exist: nothing can be created.
  EXPECT_THROW(Renderer::publish("x", dir / "missing" / "a.jpg"), FileError);
  EXPECT_TRUE(names(dir.path()).empty());
}

TEST(ExportFileTest, UnusableFoldersAreRefusedBeforeAnythingIsWritten) {
  fixtures::TempDir dir;
  Photo photo;
  // No such original exists. Were the photo read before the folder is checked, a different message
  // would come back.
  photo.path = (dir / "IMG_1.jpg").string();
  const fs::path file = dir.write("file", "x");
  fs::create_directory(dir / "gone");
  fs::remove(dir / "gone");
  // In order: a regular file, a folder already removed, a relative path and an empty path.
  for (const fs::path& folder : {file, dir / "gone", fs::path("relative"), fs::path()}) {
    try {
      Renderer::exportPhoto(photo, folder, ExportOptions(), 1);
      ADD_FAILURE() << folder;
    } catch (const OstrelError& error) {
      EXPECT_EQ(error.message, "导出文件夹不可用") << folder;
    }
  }
  // The removed folder must not have been created again either.
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"file"});

  ExportOptions badPrefix;
  badPrefix.prefix = ".x";
  try {
    // The folder is unusable here as well, so getting the prefix message shows that the prefix is
    // checked first.
    Renderer::exportPhoto(photo, file, badPrefix, 1);
    ADD_FAILURE();
  } catch (const OstrelError& error) {
    EXPECT_EQ(error.message, "前缀不能以点开头");
  }
}

TEST(ExportFileTest, ExportsOfOnePhotoGetNumberedNames) {
  fixtures::TempDir dir;
  fs::create_directory(dir / "out");
  fixtures::writeJpeg(dir / "IMG_1.jpg", fixtures::quadrants(64, 48));
  const Photo photo(dir / "IMG_1.jpg");
  ExportOptions options;
  options.longEdge = 32;
  EXPECT_EQ(Renderer::exportPhoto(photo, dir / "out", options, 1), dir / "out" / "IMG_1.jpg");
  // Without a prefix the index does not appear in the name. The -2 comes from the name being
  // taken, not from the index.
  EXPECT_EQ(Renderer::exportPhoto(photo, dir / "out", options, 1), dir / "out" / "IMG_1-2.jpg");
  EXPECT_EQ(contents(dir / "out" / "IMG_1.jpg"), contents(dir / "out" / "IMG_1-2.jpg"));
  const imaging::Bitmap back = imaging::decodeImage(dir / "out" / "IMG_1-2.jpg");
  // A long edge of 32 halves 64 × 48 to 32 × 24.
  EXPECT_EQ(back.width, 32);
  EXPECT_EQ(back.height, 24);

  options.prefix = "trip";
  options.format = ExportOptions::Format::png;
  // With a prefix, the index 3 is padded to four digits and the original's name is dropped.
  EXPECT_EQ(Renderer::exportPhoto(photo, dir / "out", options, 3), dir / "out" / "trip-0003.png");
  EXPECT_EQ(names(dir / "out"),
            (std::vector<std::string>{"IMG_1-2.jpg", "IMG_1.jpg", "trip-0003.png"}));
}

TEST(ExportFileTest, FailedEncodesWriteNothing) {
  fixtures::TempDir dir;
  fs::create_directory(dir / "out");
  fixtures::writeJpeg(dir / "IMG_1.jpg", fixtures::quadrants(64, 48));
  Photo photo(dir / "IMG_1.jpg");
  ExportOptions options;
  options.watermark = std::string(200, 'W'); // far wider than the picture
  EXPECT_THROW(Renderer::exportPhoto(photo, dir / "out", options, 1), OstrelError);
  photo.stamp->bytes += 1; // the original changed since it was catalogued
  // Default options again, because the long watermark would raise the same error type and hide
  // whether the changed size was noticed.
  EXPECT_THROW(Renderer::exportPhoto(photo, dir / "out", ExportOptions(), 1), OstrelError);
  std::stop_source stop;
  stop.request_stop();
  // The photo's stamp is still wrong at this point, so Cancelled has to win over the error for a
  // changed original.
  EXPECT_THROW(
      Renderer::exportPhoto(photo, dir / "out", ExportOptions(), 1, CancelToken(stop.get_token())),
      Cancelled);
  EXPECT_TRUE(names(dir / "out").empty());
}

} // namespace
