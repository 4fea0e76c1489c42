#include "pelorin/previews/PreviewCache.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/previews/ThumbnailFile.hpp"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ostrel::Photo;
using pelorin::CachedThumbnail;
using pelorin::PreviewCache;
using pelorin::PreviewMemory;

// Everything in the folder, hidden temporary files included.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    files.push_back(entry.path());
  }
  return files;
}

PreviewCache::Settings oneWorker() {
  PreviewCache::Settings settings;
  settings.workers = 1;
  return settings;
}

// A cache over a folder of thumbnails with a memory of its own, as the application has after a
// start: what is on disk stays, the memory is empty.
struct Session {
  explicit Session(const fs::path& folder, PreviewCache::Settings settings = oneWorker())
      : cache(folder, memory, std::move(settings)) {}
  PreviewMemory<QImage> memory{pelorin::thumbnailLimits};
  PreviewCache cache;
};

class PreviewCacheTest : public ::testing::Test {
protected:
  fs::path folder() const { return dir / "Caches" / "Previews"; }

  Photo jpeg(const std::string& name, bool embedded, int width = 1200, int height = 800) const {
    fixtures::JpegOptions options;
    options.exif.thumbnail = embedded;
    fixtures::writeJpeg(dir / name, fixtures::gradient(width, height), options);
    return Photo(dir / name);
  }

  fixtures::TempDir dir;
};

TEST_F(PreviewCacheTest, ThumbnailsOfRealFilesUneditedAndEdited) {
  fixtures::writePng(dir / "flat.png", fixtures::gradient(1200, 800));
  fixtures::writeGreyDng(dir / "bare.dng", 800, 600, 0.2f);
  fixtures::DngOptions withPreview;
  withPreview.preview = fixtures::gradient(300, 225);
  fixtures::writeGreyDng(dir / "preview.dng", 800, 600, 0.2f, withPreview);

  const struct {
    Photo photo;
    QSize unedited; // the embedded thumbnail where the file has one, however small
  } cases[] = {
      {jpeg("embedded.jpg", true), QSize(300, 200)}, {jpeg("plain.jpg", false), QSize(520, 347)},
      {Photo(dir / "flat.png"), QSize(520, 347)},    {Photo(dir / "preview.dng"), QSize(300, 225)},
      {Photo(dir / "bare.dng"), QSize(520, 390)},
  };
  Session run(folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photo.name());
    const CachedThumbnail unedited = run.cache.load(c.photo);
    ASSERT_FALSE(unedited.image.isNull());
    EXPECT_TRUE(unedited.available);
    EXPECT_EQ(unedited.image.size(), c.unedited);
    EXPECT_EQ(pelorin::ThumbnailFile::read(run.cache.location(c.photo)).size(), c.unedited);

    // An edited photo is the renderer's preview at 520 pixels, pixel for pixel.
    Photo edited = c.photo;
    edited.recipe.exposure = 1;
    const CachedThumbnail rendered = run.cache.load(edited);
    ASSERT_FALSE(rendered.image.isNull());
    EXPECT_TRUE(rendered.available);
    const imaging::PixelBuffer expected = ostrel::Renderer::renderPreview(edited, 520).image;
    ASSERT_EQ(rendered.image.size(), QSize(expected.width, expected.height));
    EXPECT_EQ(std::max(expected.width, expected.height), 520);
    EXPECT_EQ(std::memcmp(rendered.image.constBits(), expected.data.data(), expected.data.size()),
              0);
    // A second file for the new state; the old one stays.
    EXPECT_NE(run.cache.location(edited), run.cache.location(c.photo));
    EXPECT_TRUE(fs::exists(run.cache.location(edited)));
    EXPECT_TRUE(fs::exists(run.cache.location(c.photo)));
  }
  EXPECT_EQ(filesIn(folder()).size(), 10u);

  // A file that is no image gives nothing, with the original available.
  const fs::path junk = dir.write("junk.jpg", "not a picture");
  const CachedThumbnail nothing = run.cache.load(Photo(junk));
  EXPECT_TRUE(nothing.image.isNull());
  EXPECT_TRUE(nothing.available);
}

TEST_F(PreviewCacheTest, MemoryHitThenDiskHitFromAFreshCache) {
  const Photo photo = jpeg("a.jpg", false);
  {
    Session first(folder());
    const CachedThumbnail made = first.cache.load(photo);
    ASSERT_FALSE(made.image.isNull());
    const CachedThumbnail remembered = first.cache.load(photo);
    EXPECT_EQ(remembered.image.constBits(), made.image.constBits()); // the very same pixels
    EXPECT_TRUE(remembered.available);
  }
  // Put a recognisable picture in the file: a fresh cache must show it, not make its own.
  fixtures::writeJpeg(dir / "blue.jpg", fixtures::solid(520, 347, 0, 0, 255));
  fs::copy_file(dir / "blue.jpg", Session(folder()).cache.location(photo),
                fs::copy_options::overwrite_existing);
  Session second(folder());
  const CachedThumbnail fromDisk = second.cache.load(photo);
  ASSERT_FALSE(fromDisk.image.isNull());
  EXPECT_TRUE(fromDisk.available);
  EXPECT_GT(qBlue(fromDisk.image.pixel(10, 10)), 240);
  EXPECT_LT(qRed(fromDisk.image.pixel(10, 10)), 15);
  EXPECT_EQ(second.memory.count(), 1u);

  // Through the pool, awaited on the GUI thread as a model does, the same answer.
  const CachedThumbnail pooled =
      fixtures::await(pelorin::Async::take(second.cache.thumbnail(photo)));
  EXPECT_EQ(pooled.image.constBits(), fromDisk.image.constBits());
  EXPECT_TRUE(pooled.available);
}

TEST_F(PreviewCacheTest, OfflineOriginalsAreServedFromDiskButNeverMade) {
  const Photo shown = jpeg("shown.jpg", false);
  const Photo never = jpeg("never.jpg", false);
  ASSERT_FALSE(Session(folder()).cache.load(shown).image.isNull());
  fs::create_directory(dir / "away");
  fs::rename(shown.path, dir / "away" / "shown.jpg");
  fs::rename(never.path, dir / "away" / "never.jpg");

  Session offline(folder());
  const CachedThumbnail fromDisk = offline.cache.load(shown);
  EXPECT_FALSE(fromDisk.image.isNull());
  EXPECT_FALSE(fromDisk.available);
  const CachedThumbnail nothing = offline.cache.load(never);
  EXPECT_TRUE(nothing.image.isNull());
  EXPECT_FALSE(nothing.available);
  EXPECT_FALSE(fs::exists(offline.cache.location(never)));

  // The volume comes back: the same call reports the original available again.
  fs::rename(dir / "away" / "shown.jpg", shown.path);
  fs::rename(dir / "away" / "never.jpg", never.path);
  EXPECT_TRUE(offline.cache.load(shown).available);
  const CachedThumbnail made = offline.cache.load(never);
  EXPECT_FALSE(made.image.isNull());
  EXPECT_TRUE(made.available);

  // An original changed since it was catalogued counts as unavailable: nothing is made for it.
  fixtures::writeJpeg(dir / "changed.jpg", fixtures::gradient(640, 480));
  const Photo changed(dir / "changed.jpg");
  fixtures::writeJpeg(dir / "changed.jpg", fixtures::solid(64, 48, 9, 9, 9));
  const CachedThumbnail stale = offline.cache.load(changed);
  EXPECT_TRUE(stale.image.isNull());
  EXPECT_FALSE(stale.available);
  EXPECT_FALSE(fs::exists(offline.cache.location(changed)));
}

TEST_F(PreviewCacheTest, UnwritableFolderStillGivesThumbnailsFromMemory) {
  // The folder's parent is a regular file, so the folder cannot be made, not even by root.
  const fs::path blocked = dir.write("plain", "x") / "Previews";
  const Photo photo = jpeg("a.jpg", false);
  Session run(blocked);
  const CachedThumbnail first = run.cache.load(photo);
  ASSERT_FALSE(first.image.isNull());
  EXPECT_TRUE(first.available);
  const CachedThumbnail second = run.cache.load(photo);
  EXPECT_EQ(second.image.constBits(), first.image.constBits());
  EXPECT_FALSE(fs::exists(blocked));
  EXPECT_TRUE(run.cache.readDiskPreview(photo).isNull());
}

// Thumbnails are written under hidden temporary names. Those a run killed while writing left
// behind are swept when the folder is first used; a fresh one (another process's write under
// way) stays.
TEST_F(PreviewCacheTest, TemporariesOfKilledWritesAreSweptFromTheFolder) {
  fs::create_directories(folder());
  const std::string stale = ostrel::Files::temporaryName() + ".tmp";
  const std::string fresh = ostrel::Files::temporaryName() + ".tmp";
  dir.write("Caches/Previews/" + stale, "torn");
  dir.write("Caches/Previews/" + fresh, "being written");
  fixtures::backdate(folder() / stale, std::chrono::hours(2));
  Session run(folder());
  ASSERT_FALSE(run.cache.load(jpeg("a.jpg", false)).image.isNull());
  EXPECT_EQ(fixtures::temporaries(folder()), std::vector<std::string>{fresh});
}

TEST_F(PreviewCacheTest, DamagedFilesAreMadeAgain) {
  const Photo photo = jpeg("a.jpg", false);
  const fs::path file = Session(folder()).cache.location(photo);
  ASSERT_FALSE(Session(folder()).cache.load(photo).image.isNull());
  const std::uintmax_t whole = fs::file_size(file);

  const struct {
    const char* name;
    std::function<void()> damage;
  } damages[] = {
      {"truncated", [&] { fs::resize_file(file, whole / 2); }},
      {"empty", [&] { fs::resize_file(file, 0); }},
      {"zero-filled tail",
       [&] {
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         out.seekp(static_cast<std::streamoff>(whole / 2));
         out << std::string(whole - whole / 2, '\0');
       }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    d.damage();
    EXPECT_TRUE(pelorin::ThumbnailFile::read(file).isNull());
    const CachedThumbnail again = Session(folder()).cache.load(photo);
    ASSERT_FALSE(again.image.isNull());
    EXPECT_EQ(again.image.size(), QSize(520, 347));
    EXPECT_EQ(pelorin::ThumbnailFile::read(file).size(), QSize(520, 347));
    EXPECT_EQ(filesIn(folder()).size(), 1u);
  }
}

TEST_F(PreviewCacheTest, OriginalReplacedWhileReadFilesNothing) {
  const Photo photo = jpeg("a.jpg", false);
  PreviewCache::Settings settings = oneWorker();
  settings.readOriginal = [this](const Photo& photo) {
    QImage image = PreviewCache::originalThumbnail(photo);
    // Another program saves over the original while its pixels are being read.
    fixtures::writeJpeg(photo.url(), fixtures::solid(64, 48, 255, 0, 0));
    return image;
  };
  Session run(folder(), settings);
  const CachedThumbnail result = run.cache.load(photo);
  EXPECT_TRUE(result.image.isNull());
  EXPECT_FALSE(result.available);
  EXPECT_TRUE(filesIn(folder()).empty());
  EXPECT_EQ(run.memory.count(), 0u);
}

TEST_F(PreviewCacheTest, CancelledCallersLeaveNoFile) {
  const Photo photo = jpeg("a.jpg", false);
  Session run(folder());
  // Cancelled while the thumbnail was made: the image is returned and remembered, no file at all
  // (not even a temporary one) is written.
  int asked = 0;
  const CachedThumbnail made = run.cache.load(photo, [&asked] { return ++asked > 1; });
  EXPECT_FALSE(made.image.isNull());
  EXPECT_TRUE(made.available);
  EXPECT_TRUE(filesIn(folder()).empty());
  EXPECT_EQ(run.memory.count(), 1u);

  // Cancelled before the work: nothing, and nothing touched.
  const Photo other = jpeg("b.jpg", false);
  std::stop_source stop;
  stop.request_stop();
  const CachedThumbnail dropped =
      run.cache.thumbnail(other, ostrel::CancelToken(stop.get_token())).result();
  EXPECT_TRUE(dropped.image.isNull());
  EXPECT_FALSE(dropped.available);
  EXPECT_TRUE(filesIn(folder()).empty());
  EXPECT_TRUE(run.cache.readDiskPreview(other).isNull());
}

TEST_F(PreviewCacheTest, DiskPreviewReadsOnlyTheFile) {
  const Photo photo = jpeg("a.jpg", false);
  Session run(folder());
  EXPECT_TRUE(run.cache.diskPreview(photo).result().isNull()); // never made: nothing, nothing made
  EXPECT_EQ(run.memory.count(), 0u);
  EXPECT_TRUE(filesIn(folder()).empty());

  ASSERT_FALSE(Session(folder()).cache.load(photo).image.isNull());
  EXPECT_EQ(run.cache.diskPreview(photo).result().size(), QSize(520, 347));
  EXPECT_EQ(run.memory.count(), 0u);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(run.cache.readDiskPreview(photo, ostrel::CancelToken(stop.get_token())).isNull());

  // The file of the photo's current state only: an edit has no file yet.
  Photo edited = photo;
  edited.recipe.saturation = -1;
  EXPECT_TRUE(run.cache.readDiskPreview(edited).isNull());
}

} // namespace
