// The file audit on real files: exact duplicates, similar JPEGs, bursts by capture time and
// folder, the parallel walk against a one-thread walk, and cancellation.

#include "ostrel/audit/FileAudit.hpp"

#include "fixtures/Images.hpp"
#include "fixtures/Memory.hpp"
#include "fixtures/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stop_token>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tiffio.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using FileAudit::Match;

// Reduces a group to its paths and keeps the order, so the comparisons below check the order of
// members too.
std::vector<std::string> paths(const std::vector<Photo>& group) {
  std::vector<std::string> result;
  for (const auto& photo : group) {
    result.push_back(photo.path);
  }
  return result;
}

// GoogleTest builds a new fixture for each test, so files and folders from one test cannot reach
// the next.
class FileAuditTest : public ::testing::Test {
protected:
  // The Photo is made after the bytes are on disk, so its stamp describes this content. Tests that
  // rewrite the file later thereby get a photo with an outdated stamp.
  Photo file(const std::string& name, const std::string& bytes) {
    return Photo(temp.write(name, bytes));
  }

  Photo jpeg(const std::string& name, const fixtures::RgbImage& image,
             fixtures::JpegOptions options = {}) {
    // Names may contain folders, which must exist before the JPEG is written.
    fs::create_directories((temp / name).parent_path());
    fixtures::writeJpeg(temp / name, image, options);
    return Photo(temp / name);
  }

  // Makes a small flat grey JPEG whose capture time is the given text, taken as it is, so
  // malformed times can be written too. With nullopt the file carries no capture time.
  Photo shot(const std::string& name, std::optional<std::string> time) {
    fixtures::JpegOptions options;
    options.exif.dateTimeOriginal = std::move(time);
    return jpeg(name, fixtures::solid(16, 12, 90, 90, 90), options);
  }

  std::string at(const std::string& name) const { return (temp / name).string(); }

  fixtures::TempDir temp;
};

TEST_F(FileAuditTest, ModeTitles) {
  EXPECT_EQ(FileAudit::title(Match::exact), "相同文件");
  EXPECT_EQ(FileAudit::title(Match::visual), "相似构图");
  EXPECT_EQ(FileAudit::title(Match::burst), "连续拍摄");
}

TEST_F(FileAuditTest, EmptyListGivesNothingInEveryMode) {
  for (const auto match : FileAudit::allMatches) {
    // An empty result means no groups and also nothing counted as skipped.
    EXPECT_EQ(FileAudit::group({}, match), FileAudit::Result{});
  }
}

TEST_F(FileAuditTest, HashIsTheLowercaseSha256OfTheOriginal) {
  const auto photo = file("a.jpg", "abc");
  EXPECT_EQ(FileAudit::hash(photo),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The file now has four bytes where the photo's stamp was taken with three. Hashing must refuse
  // it instead of returning the hash of other content.
  temp.write("a.jpg", "abcd");
  EXPECT_THROW(FileAudit::hash(photo), OstrelError);
}

// The photos fall into three kinds. Two sets hold equal bytes and form groups. `sameSize` and
// `unique` are readable but match nothing: the first has ten bytes like "same bytes" but one
// letter differs, so size alone cannot decide. The last three cannot be trusted to be the
// catalogued file and are counted as skipped, although their bytes were the same.
TEST_F(FileAuditTest, ExactDuplicatesOfDifferentNamesAndSizes) {
  const auto later = file("z/later.jpg", "second pair");
  const auto first = file("a/first.jpg", "same bytes");
  const auto other = file("b/renamed copy.jpg", "same bytes");
  const auto sameSize = file("c/same size.jpg", "sAme bytes");
  const auto unique = file("d/unique.jpg", "a size of its own");
  const auto laterCopy = file("y/later copy.jpg", "second pair");
  auto unstamped = file("e/unstamped.jpg", "same bytes");
  unstamped.stamp.reset();
  const auto touched = file("f/touched.jpg", "same bytes");
  // Content and size stay the same and just the modification time moves, which is enough to make
  // the stamp outdated.
  fs::last_write_time(temp / "f/touched.jpg",
                      fs::last_write_time(temp / "f/touched.jpg") + std::chrono::seconds(5));
  const auto gone = file("g/gone.jpg", "same bytes");
  fs::remove(temp / "g/gone.jpg");

  const auto result = FileAudit::group(
      {later, first, other, sameSize, unique, laterCopy, unstamped, touched, gone}, Match::exact);
  ASSERT_EQ(result.groups.size(), 2u);
  // The group of `first` comes out ahead although `later` stands first in the list, so the order
  // of groups does not simply follow the input.
  EXPECT_EQ(paths(result.groups[0]), (std::vector{first.path, other.path}));
  EXPECT_EQ(paths(result.groups[1]), (std::vector{later.path, laterCopy.path}));
  EXPECT_EQ(result.skipped, 3);
  EXPECT_EQ(FileAudit::duplicates(
                {later, first, other, sameSize, unique, laterCopy, unstamped, touched, gone}),
            result);
}

TEST_F(FileAuditTest, SimilarPicturesGroupAndDifferentOnesDoNot) {
  const auto scene = fixtures::gradient(640, 480);
  fixtures::JpegOptions rough;
  rough.quality = 60;
  const auto original = jpeg("a/original.jpg", scene);
  const auto recompressed = jpeg("b/recompressed.jpg", scene, rough);
  const auto other = jpeg("c/other.jpg", fixtures::quadrants(640, 480));
  fixtures::JpegOptions thumbnailed;
  thumbnailed.exif.thumbnail = true;
  const auto withThumbnail = jpeg("d/with thumbnail.jpg", scene, thumbnailed);
  const auto portrait = jpeg("e/portrait.jpg", fixtures::gradient(480, 640));
  const auto broken = file("f/broken.jpg", "not a picture");
  const auto changed = jpeg("g/changed.jpg", scene);
  // Replaced after the Photo was made, so this one is skipped for its outdated stamp, whereas
  // `broken` has a valid stamp but cannot be decoded.
  temp.write("g/changed.jpg", "replaced");

  const auto result = FileAudit::group(
      {recompressed, other, original, withThumbnail, portrait, broken, changed}, Match::visual);
  ASSERT_EQ(result.groups.size(), 1u);
  // Members keep the order of the input list: `recompressed` was passed before `original`, though
  // its path sorts later. `other` and `portrait` are read without trouble and match nothing, so
  // they appear neither here nor among the skipped.
  EXPECT_EQ(paths(result.groups[0]),
            (std::vector{recompressed.path, original.path, withThumbnail.path}));
  EXPECT_EQ(result.skipped, 2);
}

TEST_F(FileAuditTest, SimilarPicturesAcrossFormats) {
  const auto scene = fixtures::gradient(320, 240);
  const auto jpegPhoto = jpeg("a.jpg", scene);
  fixtures::writePng(temp / "b.png", scene, 16);
  fixtures::writeTiff(temp / "c.tif", scene);
  std::vector<Photo> photos{jpegPhoto, Photo(temp / "b.png"), Photo(temp / "c.tif")};
  // HEIC joins the test where the machine can write it; elsewhere the remaining formats are still
  // checked.
  if (fixtures::canWriteHeic() && fixtures::writeHeic(temp / "d.heic", scene)) {
    photos.emplace_back(temp / "d.heic");
  }
  // A camera raw is read too (through its preview or a reduced decode); a flat grey matches none.
  fixtures::writeGreyDng(temp / "e.dng", 64, 48, 0.2f);
  // The raw goes into a copy, so `photos` stays the exact group expected below.
  auto withRaw = photos;
  withRaw.emplace_back(temp / "e.dng");
  const auto result = FileAudit::group(withRaw, Match::visual);
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_EQ(result.groups[0], photos);
  // Zero skipped shows that the raw was read and found different, not dropped as unreadable.
  EXPECT_EQ(result.skipped, 0);
}

// Each gap is measured from the previous shot, not from the first. The times 0, 0, 2 and 4 seconds
// form one burst although its ends are 4 seconds apart. The shots at 11:00:00 and 11:00:03 are too
// far apart, and the one at 11:00:01 cannot bridge them because it lies in another folder.
TEST_F(FileAuditTest, BurstsFollowTheTwoSecondRuleWithinOneFolder) {
  const auto b = shot("A/b.jpg", "2024:05:01 10:00:02");
  const auto c = shot("A/c.jpg", "2024:05:01 10:00:04");
  const auto a = shot("A/a.jpg", "2024:05:01 10:00:00");
  const auto same = shot("A/a2.jpg", "2024:05:01 10:00:00");
  const auto apart1 = shot("A/d.jpg", "2024:05:01 11:00:00");
  const auto apart2 = shot("A/e.jpg", "2024:05:01 11:00:03");
  const auto otherFolder = shot("B/x.jpg", "2024:05:01 11:00:01");
  const auto month13 = shot("A/f.jpg", "2024:13:01 10:00:01");
  const auto dashes = shot("A/g.jpg", "2024-05-01 10:00:01");
  const auto none = shot("A/h.jpg", std::nullopt);
  const auto midnight = shot("C/late.jpg", "2024:12:31 23:59:59");
  const auto newYear = shot("C/early.jpg", "2025:01:01 00:00:01");

  const auto result = FileAudit::group(
      {b, c, a, same, apart1, apart2, otherFolder, month13, dashes, none, midnight, newYear},
      Match::burst);
  ASSERT_EQ(result.groups.size(), 2u);
  EXPECT_EQ(paths(result.groups[0]), (std::vector{a.path, same.path, b.path, c.path}));
  // These two are 2 seconds apart across the turn of the year, so the comparison must use full
  // dates and not just the time of day.
  EXPECT_EQ(paths(result.groups[1]), (std::vector{midnight.path, newYear.path}));
  // Month 13, the dashed date and the missing time are skipped. Lone shots with a valid time are
  // not counted.
  EXPECT_EQ(result.skipped, 3);
}

TEST_F(FileAuditTest, ExifTimes) {
  // Times are seconds counted from the first day of year 1, so zero is a valid result and differs
  // from the empty one for unreadable text.
  EXPECT_EQ(FileAudit::exifTime("0001:01:01 00:00:00"), 0);
  // 2024 is a leap year, so 29 February lies in between and the difference is two days. In 2023 it
  // is one.
  EXPECT_EQ(*FileAudit::exifTime("2024:03:01 00:00:00") -
                *FileAudit::exifTime("2024:02:28 00:00:00"),
            2 * 86400);
  EXPECT_EQ(*FileAudit::exifTime("2023:03:01 00:00:00") -
                *FileAudit::exifTime("2023:02:28 00:00:00"),
            86400);
  // Parsing is strict about layout and calendar: 29 February 2023, hour 24, second 60, a trailing
  // Z and a one-digit month all give no time.
  for (const auto* text : {"2023:02:29 10:00:00", "2024:13:01 10:00:00", "2024:05:01 24:00:00",
                           "2024:05:01 23:59:60", "0000:00:00 00:00:00", "2024-05-01 10:00:00",
                           "2024:05:01 10:00:00Z", "2024:5:01 10:00:00", "    :  :     :  :  "}) {
    EXPECT_FALSE(FileAudit::exifTime(text)) << text;
  }
}

TEST_F(FileAuditTest, ParallelWalkEqualsOneThreadWalk) {
  std::vector<Photo> photos;
  // Builds 72 photos in three folders so that each mode has something to find: similar gradients,
  // shots a few seconds apart, and texts that repeat every five files (f0 and f5 both hold "bytes
  // 0"). The text files are no pictures and also exercise the skipping.
  for (int i = 0; i < 24; ++i) {
    const auto folder = "set" + std::to_string(i % 3) + "/";
    photos.push_back(
        jpeg(folder + "g" + std::to_string(i) + ".jpg",
             i % 4 ? fixtures::gradient(96 + i, 64) : fixtures::quadrants(64, 96 + i)));
    photos.push_back(shot(folder + "s" + std::to_string(i) + ".jpg",
                          "2024:05:01 10:00:0" + std::to_string(i % 10)));
    photos.push_back(
        file(folder + "f" + std::to_string(i) + ".jpg", "bytes " + std::to_string(i % 5)));
  }
  for (const auto match : FileAudit::allMatches) {
    const auto parallel = FileAudit::group(photos, match);
    // An arena with one slot is filled by the calling thread, so the second walk runs without
    // helpers.
    tbb::task_arena single(1);
    const auto sequential = single.execute([&] { return FileAudit::group(photos, match); });
    EXPECT_EQ(parallel, sequential) << FileAudit::title(match);
    // Two empty results would also be equal, so this makes sure that the comparison means
    // something.
    EXPECT_FALSE(parallel.groups.empty()) << FileAudit::title(match);
  }
}

TEST_F(FileAuditTest, CancellationEndsEveryMode) {
  std::stop_source stop;
  // The stop is requested before the audit begins, so each mode must notice it and throw instead
  // of returning a partial result.
  stop.request_stop();
  const CancelToken cancelled(stop.get_token());
  const auto a = shot("a.jpg", "2024:05:01 10:00:00");
  const auto b = jpeg("b.jpg", fixtures::solid(16, 12, 90, 90, 90));
  for (const auto match : FileAudit::allMatches) {
    EXPECT_THROW(FileAudit::group({a, b}, match, cancelled), Cancelled);
  }
  EXPECT_THROW(FileAudit::hash(a, cancelled), Cancelled);
}

// A deflate-compressed black RGB TIFF in separate colour planes, a layout that is decoded whole
// (through libtiff's general reader) before it is reduced: a few kilobytes that hold `side` ×
// `side` pixels.
Photo blackTiff(const fs::path& path, std::uint32_t side) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64u);
  const std::vector<std::uint8_t> row(side);
  // With separate planes a plane is written from top to bottom before the next one starts.
  // Compressed strips have to be filled in row order, so the loops cannot be swapped.
  for (std::uint16_t plane = 0; plane < 3; ++plane) {
    for (std::uint32_t y = 0; y < side; ++y) {
      TIFFWriteScanline(tif, const_cast<std::uint8_t*>(row.data()), y, plane);
    }
  }
  // Closing writes the directory and completes the file. It must come before the Photo is made, or
  // the stamp would describe an unfinished file.
  TIFFClose(tif);
  return Photo(path);
}

// Running out of memory says nothing about the photo: it ends the audit with its own error
// instead of counting the photo as unreadable. Runs in a fresh process with a capped address
// space, on one thread.
TEST_F(FileAuditTest, RunningOutOfMemoryEndsTheAuditInsteadOfSkippingAPhoto) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator aborts where a full heap makes new throw";
#endif
  // In this style the child starts the test program anew and runs this test up to EXPECT_EXIT, so
  // it inherits no worker threads. The memory cap stays in the child and cannot harm later tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto small = jpeg("a.jpg", fixtures::solid(16, 12, 90, 90, 90));
  // 6000 × 6000 pixels at four bytes each make 144 MB, more than twice the 64 MiB passed as the
  // limit, while the compressed file stays small.
  const auto large = blackTiff(temp / "b.tif", 6000); // needs 144 MB decoded
  EXPECT_EXIT(
      {
        const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        FileAudit::group({small}, Match::visual); // loads what the decoders need once
        fixtures::limitAddressSpace(std::size_t{64} << 20);
        int code = 1;
        try {
          FileAudit::group({small, large}, Match::visual);
        } catch (const std::bad_alloc&) {
          // The exit code tells the outcomes apart: 0 when the memory error reached the caller, 1
          // when the audit finished as if nothing had happened, 2 for another exception.
          code = 0;
        } catch (...) {
          code = 2;
        }
        temp.exitChild(code);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ostrel
