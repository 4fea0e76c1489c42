/*
 * Runs LocalPreviews against real files in a temporary folder. The usual path is to write and
 * catalogue an original, let save encode it and put the result at url(photo), then read it back
 * through image, which gives a null image when there is no usable preview of the current state.
 * Other tests put links, foreign pictures or torn bytes where the store expects its own files, or
 * cancel or kill a save, and then check what is left on disk. What the store does through await
 * has finished before the folder is inspected.
 */
#include "pelorin/previews/LocalPreviews.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/HostileImages.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/previews/ImageKey.hpp"

#include <atomic>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pelorin::LocalPreviews;

// A real original in `folder`, catalogued as it is now.
ostrel::Photo original(const fs::path& folder, int index) {
  fs::create_directories(folder);
  const fs::path path = folder / ("IMG_" + std::to_string(index) + ".jpg");
  fixtures::writeJpeg(path, fixtures::gradient(64, 48));
  // The file has to be written first, because the photo is catalogued from what is on disk at this
  // moment.
  ostrel::Photo photo(path);
  photo.id = fixtures::samplePhoto(index).id;
  return photo;
}

// Hidden files are listed too, so a temporary file left behind shows up in comparisons. A missing
// folder throws, so an empty result also proves that the folder exists. Directory order is
// unspecified, hence the sort.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The render pipeline's encoder, counting its calls.
struct CountingEncoder {
  // The lambda given to the store copies this pointer, so the store's copies of the encoder and
  // the test share one count. It is atomic because the encoder may run on another thread.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  LocalPreviews::Encoder encoder() const {
    return [calls = calls](const ostrel::Photo& photo, const ostrel::ExportOptions& options,
                           const ostrel::CancelToken& cancel) {
      // Counted before encoding, so a call that throws counts as well.
      ++*calls;
      return options.encode(photo, cancel);
    };
  }
};

TEST(LocalPreviewsTest, APreviewIsNamedByThePhotosStateInsideItsIdsFolder) {
  fixtures::TempDir dir;
  const LocalPreviews store(dir / "Offline");
  ostrel::Photo photo = fixtures::samplePhoto(1);
  const fs::path url = store.url(photo);
  EXPECT_EQ(url, dir / "Offline" / photo.id.text() / pelorin::previewFileName(photo));
  // The folder name is the id in capitals: upper-casing it changes nothing.
  EXPECT_EQ(photo.id.text(), QString::fromStdString(photo.id.text()).toUpper().toStdString());
  EXPECT_FALSE(fs::exists(dir / "Offline")); // naming touches nothing

  // The same file in the same state, catalogued under a second id, shares neither folder nor name
  // with the first.
  ostrel::Photo sameFile = fixtures::samplePhoto(2);
  sameFile.path = photo.path;
  sameFile.stamp = photo.stamp;
  sameFile.recipe = photo.recipe;
  EXPECT_NE(store.url(sameFile).parent_path(), url.parent_path());
  EXPECT_NE(store.url(sameFile).filename(), url.filename());
  photo.recipe.exposure = 0.25;
  EXPECT_NE(store.url(photo), url);

  const ostrel::ExportOptions options = LocalPreviews::previewOptions();
  EXPECT_EQ(options.format, ostrel::ExportOptions::Format::jpeg);
  EXPECT_EQ(options.quality, 0.85);
  // The same 2048 is the largest side accepted when a preview is read back, as a test below
  // checks, so the two limits have to change together.
  EXPECT_EQ(options.longEdge, 2048);
  EXPECT_FALSE(options.displayP3);
  EXPECT_FALSE(options.cameraInfo);
}

TEST(LocalPreviewsTest, SavingMakesAPreviewOnceAndReplacesItAfterAnEdit) {
  fixtures::TempDir dir;
  CountingEncoder counting;
  LocalPreviews store(dir / "Offline", counting.encoder());
  ostrel::Photo photo = original(dir / "Shoot", 1);
  EXPECT_TRUE(fixtures::await(store.image(photo)).isNull());

  fixtures::await(store.save(photo, {}));
  const fs::path first = store.url(photo);
  const QImage image = fixtures::await(store.image(photo));
  // An original below the 2048 limit keeps its size and is not enlarged.
  EXPECT_EQ(image.size(), QSize(64, 48));
  EXPECT_EQ(*counting.calls, 1);

  // A second save finds the current preview and writes nothing.
  const auto written = fs::last_write_time(first);
  fixtures::await(store.save(photo, {}));
  EXPECT_EQ(*counting.calls, 1);
  // The count alone would miss a save that writes the file again without encoding.
  EXPECT_EQ(fs::last_write_time(first), written);

  // After an edit the old picture is stale; the next save replaces it and keeps other files.
  const fs::path folder = first.parent_path();
  // Neither file may be pruned with the stale preview: one has another extension, and the other's
  // .JPG in capitals is not the store's own .jpg.
  ostrel::Files::writeAtomically(folder / "notes.txt", "mine");
  ostrel::Files::writeAtomically(folder / "OLD.JPG", "mine too");
  photo.recipe.exposure = 1;
  EXPECT_TRUE(fixtures::await(store.image(photo)).isNull());
  fixtures::await(store.save(photo, {}));
  EXPECT_EQ(*counting.calls, 2);
  std::vector<std::string> kept{"OLD.JPG", "notes.txt", store.url(photo).filename().string()};
  std::sort(kept.begin(), kept.end());
  // The lists must match exactly, so the first preview is gone and no temporary file remains.
  EXPECT_EQ(names(folder), kept);
  EXPECT_FALSE(fixtures::await(store.image(photo)).isNull());
}

TEST(LocalPreviewsTest, AnUndecodablePreviewIsMadeAgain) {
  fixtures::TempDir dir;
  CountingEncoder counting;
  LocalPreviews store(dir / "Offline", counting.encoder());
  const ostrel::Photo photo = original(dir / "Shoot", 1);
  fs::create_directories(store.url(photo).parent_path());
  // The bytes start with the JPEG marker FF D8, so a look at the first bytes alone would accept
  // them. The space also ends the hex escape.
  ostrel::Files::writeAtomically(store.url(photo), "\xFF\xD8 torn");
  EXPECT_TRUE(fixtures::await(store.image(photo)).isNull());
  // A file under the right name is not enough for save to skip its work; it has to be readable as
  // a preview.
  fixtures::await(store.save(photo, {}));
  EXPECT_EQ(*counting.calls, 1);
  EXPECT_FALSE(fixtures::await(store.image(photo)).isNull());
}

// The store only ever writes JPEGs of at most 2048 pixels. A file in a preview's place that is
// no JPEG, or whose header claims a larger picture (a few hundred bytes claiming 14000² would
// cost gigabytes to decode), is no preview: it is not decoded, and a save makes the preview again.
TEST(LocalPreviewsTest, AFileThatIsNoPreviewOfOursIsNotDecoded) {
  fixtures::TempDir dir;
  CountingEncoder counting;
  LocalPreviews store(dir / "Offline", counting.encoder());
  const ostrel::Photo photo = original(dir / "Shoot", 1);
  const fs::path url = store.url(photo);
  fs::create_directories(url.parent_path());
  // Writes the candidate beside the store, then renames it over whatever the previous case left,
  // so image meets a complete file each time.
  const auto placed = [&](const std::function<void(const fs::path&)>& write) {
    write(dir / "candidate");
    fs::rename(dir / "candidate", url);
    return fixtures::await(store.image(photo));
  };
  // The control case: a side of exactly 2048 is accepted, so the refusals below come from size or
  // format and not from the way the file was placed.
  EXPECT_EQ(placed([](const fs::path& file) {
              fixtures::writeJpeg(file, fixtures::gradient(2048, 40));
            }).size(),
            QSize(2048, 40));
  // One pixel over the limit, this time in height: both sides are checked.
  EXPECT_TRUE(placed([](const fs::path& file) {
                fixtures::writeJpeg(file, fixtures::gradient(40, 2049));
              }).isNull());
  // A PNG of harmless size under a .jpg name: the content decides, not the extension.
  EXPECT_TRUE(placed([](const fs::path& file) {
                fixtures::writePng(file, fixtures::gradient(64, 48));
              }).isNull());
  EXPECT_TRUE(placed([](const fs::path& file) {
                fixtures::writeProgressiveCmykJpegClaiming(file, 14000, 14000);
              }).isNull());
  fixtures::await(store.save(photo, {}));
  // One call in all: the reads above refused files without making a preview.
  EXPECT_EQ(*counting.calls, 1);
  EXPECT_EQ(fixtures::await(store.image(photo)).size(), QSize(64, 48));
}

// A link in place of a photo's folder is not followed when reading either: what it leads to is
// not the store's.
TEST(LocalPreviewsTest, APreviewIsNotReadThroughALinkInPlaceOfItsFolder) {
  fixtures::TempDir dir;
  LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = original(dir / "Shoot", 1);
  fs::create_directories(dir / "Mine");
  // A good JPEG under exactly the expected name, so the link is the only reason left to refuse it.
  // The last check reads the same file by its real path and succeeds.
  fixtures::writeJpeg(dir / "Mine" / store.url(photo).filename(), fixtures::gradient(64, 48));
  fs::create_directories(dir / "Offline");
  fs::create_directory_symlink(dir / "Mine", store.url(photo).parent_path());
  EXPECT_TRUE(fixtures::await(store.image(photo)).isNull());
  EXPECT_TRUE(LocalPreviews::read(store.url(photo)).isNull());
  EXPECT_FALSE(LocalPreviews::read(dir / "Mine" / store.url(photo).filename()).isNull());
}

TEST(LocalPreviewsTest, AnOfflineOriginalFailsWithTheRenderersMessage) {
  fixtures::TempDir dir;
  LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = original(dir / "Shoot", 1);
  fs::remove(photo.path);
  try {
    fixtures::await(store.save(photo, {}));
    FAIL() << "saved a preview of a missing original";
  } catch (const ostrel::OstrelError& error) {
    EXPECT_STREQ(error.what(), "原片离线或无法读取");
  }
  // The photo's folder is made before the original turns out to be missing, and it stays behind
  // empty.
  EXPECT_TRUE(names(store.url(photo).parent_path()).empty());
}

TEST(LocalPreviewsTest, CancellingWhileRenderingLeavesNothing) {
  fixtures::TempDir dir;
  // Declared before the store, whose encoder refers to it, so it outlives the store.
  std::stop_source stop;
  // The user cancels while the render runs: after the encoder's own last check.
  LocalPreviews store(dir / "Offline",
                      [&stop](const ostrel::Photo& photo, const ostrel::ExportOptions& options,
                              const ostrel::CancelToken& cancel) {
                        std::string bytes = options.encode(photo, cancel);
                        // The encoder has already succeeded here, so save must look at the token
                        // once more before it places the bytes.
                        stop.request_stop();
                        return bytes;
                      });
  const ostrel::Photo photo = original(dir / "Shoot", 1);
  EXPECT_THROW(fixtures::await(store.save(photo, ostrel::CancelToken(stop.get_token()))),
               ostrel::Cancelled);
  EXPECT_TRUE(names(store.url(photo).parent_path()).empty());

  // Cancelled before it began: nothing is read or made.
  LocalPreviews fresh(dir / "Fresh");
  // The stop requested in the first half still holds, so this save starts out cancelled and does
  // not even make the store's root folder.
  EXPECT_THROW(fixtures::await(fresh.save(photo, ostrel::CancelToken(stop.get_token()))),
               ostrel::Cancelled);
  EXPECT_FALSE(fs::exists(dir / "Fresh"));
}

TEST(LocalPreviewsTest, AKilledSaveLeavesTheOldPreviewOrTheNewNeverATornOne) {
  fixtures::TempDir dir;
  // Two previews of one photo in two states, large enough that writing them takes a while.
  fixtures::JpegOptions finest;
  finest.quality = 100;
  fixtures::writeJpeg(dir / "a.jpg", fixtures::gradient(1600, 1200), finest);
  fixtures::writeJpeg(dir / "b.jpg", fixtures::quadrants(1600, 1200), finest);
  const std::string a = ostrel::Files::readBounded(dir / "a.jpg", 64 << 20);
  const std::string b = ostrel::Files::readBounded(dir / "b.jpg", 64 << 20);
  const fs::path folder = dir / "Offline" / "PHOTO";
  fs::create_directories(folder);
  // One complete preview is in place before the child starts, so the folder holds a whole picture
  // at whatever moment the kill comes.
  LocalPreviews::place(folder / "a.jpg", a);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Saves the two states in turn, reporting each finished save, until killed.
    ::close(ready[0]);
    for (int round = 0;; ++round) {
      // The first round writes b because a is already there; the first three rounds write b, a, b.
      const bool even = round % 2 == 0;
      LocalPreviews::place(folder / (even ? "b.jpg" : "a.jpg"), even ? b : a);
      // If reporting fails, _exit ends the child at once, so that it never returns into the test
      // runner or runs exit handlers inherited from the parent.
      if (::write(ready[1], "x", 1) != 1) {
        ::_exit(1);
      }
    }
  }
  ::close(ready[1]);
  // Three saves done, then the child dies somewhere inside the next one.
  int reported = 0;
  char done = 0;
  // If the child dies early, read returns 0 and the loop ends. That works only because the parent
  // has closed its own write end; otherwise it would wait forever.
  while (reported < 3 && ::read(ready[0], &done, 1) == 1) {
    ++reported;
  }
  ::kill(child, SIGKILL);
  // The child is reaped before the folder is inspected, so no write is still under way.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // Checked only after the kill and the wait, so a failure here leaves no child running.
  ASSERT_EQ(reported, 3);

  std::vector<std::string> previews;
  for (const std::string& name : names(folder)) {
    // The kill may leave an unfinished temporary file; only files under a preview's name have to
    // be whole.
    if (fs::path(name).extension() == ".jpg") {
      previews.push_back(name);
      const std::string bytes = ostrel::Files::readBounded(folder / name, 64 << 20);
      EXPECT_TRUE(bytes == (name == "a.jpg" ? a : b)) << name << " is torn";
      EXPECT_FALSE(LocalPreviews::read(folder / name).isNull()) << name;
    }
  }
  // Without this check an empty folder would pass, since the loop would have nothing to compare.
  EXPECT_FALSE(previews.empty());
}

TEST(LocalPreviewsTest, RemovingAPhotoDeletesItsFolderWithoutFollowingLinks) {
  fixtures::TempDir dir;
  LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = fixtures::samplePhoto(1);
  const ostrel::Photo other = fixtures::samplePhoto(2);
  const ostrel::Photo linked = fixtures::samplePhoto(3);
  dir.write("Offline/" + photo.id.text() + "/0123abcd.jpg", "preview");
  dir.write("Offline/" + other.id.text() + "/4567ef.jpg", "preview");
  dir.write("Mine/keep.jpg", "the user's");
  // Links are tried in two places: inside a photo's folder, and in the next line instead of the
  // folder itself. Both lead to the user's files, which must survive.
  fs::create_directory_symlink(dir / "Mine", dir / ("Offline/" + photo.id.text() + "/inside"));
  fs::create_directory_symlink(dir / "Mine", dir / ("Offline/" + linked.id.text()));

  fixtures::await(store.remove(photo));
  fixtures::await(store.remove(linked));
  EXPECT_FALSE(fs::exists(dir / ("Offline/" + photo.id.text())));
  // symlink_status looks at the link itself. Plain exists would follow it and report a dangling
  // link as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ("Offline/" + linked.id.text()))));
  EXPECT_TRUE(fs::exists(dir / ("Offline/" + other.id.text() + "/4567ef.jpg")));
  EXPECT_TRUE(fs::exists(dir / "Mine/keep.jpg"));

  // A photo without an offline preview, or a store without its folder, is no error.
  EXPECT_NO_THROW(fixtures::await(store.remove(photo)));
  LocalPreviews empty(dir / "Nowhere");
  EXPECT_NO_THROW(fixtures::await(empty.remove(photo)));
}

TEST(LocalPreviewsTest, ALinkInPlaceOfAPhotosFolderIsNeitherWrittenNorPruned) {
  fixtures::TempDir dir;
  LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = original(dir / "Shoot", 1);
  // A .jpg, because that is what pruning would delete if it followed the link.
  dir.write("Mine/holiday.jpg", "the user's");
  fs::create_directories(dir / "Offline");
  fs::create_directory_symlink(dir / "Mine", store.url(photo).parent_path());
  // Saving refuses the link with an error, whereas remove deletes the link and leaves its target
  // alone.
  EXPECT_THROW(fixtures::await(store.save(photo, {})), ostrel::FileError);
  EXPECT_EQ(names(dir / "Mine"), std::vector<std::string>{"holiday.jpg"});
}

TEST(LocalPreviewsTest, AFailedDeletionReachesTheCaller) {
  fixtures::TempDir dir;
  // A file where the store's root folder should be: nothing below it can be deleted.
  dir.write("Offline", "not a folder");
  LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = fixtures::samplePhoto(1);
  // A missing folder counts as nothing to remove, but a path that runs through a regular file is
  // an error, and awaiting the removal rethrows it.
  EXPECT_THROW(fixtures::await(store.remove(photo)), std::filesystem::filesystem_error);
}

} // namespace
