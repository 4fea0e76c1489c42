// Damaged, truncated, oversized and disguised files: every decoder, the property reader and the
// raw source must fail with ImagingError — never crash, abort or allocate what the header claims.

#include "fixtures/HostileImages.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/Memory.hpp"
#include "fixtures/ScopedDecodeCaps.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/codecs/RawDecoder.hpp"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <tbb/global_control.h>
#include <tiffio.h>
#include <unistd.h>

using namespace imaging;

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A valid file of each kind, as bytes.
struct Samples {
  fixtures::TempDir dir;
  std::string jpeg, png, tiff, dng, heic;
  Samples() {
    const fixtures::RgbImage picture = fixtures::gradient(96, 64);
    fixtures::writeJpeg(dir / "a.jpg", picture);
    fixtures::writePng(dir / "a.png", picture);
    fixtures::writeTiff(dir / "a.tif", picture);
    fixtures::writeGreyDng(dir / "a.dng", 96, 64, 0.3f);
    jpeg = readAll(dir / "a.jpg");
    png = readAll(dir / "a.png");
    tiff = readAll(dir / "a.tif");
    dng = readAll(dir / "a.dng");
    if (fixtures::writeHeic(dir / "a.heic", picture))
      heic = readAll(dir / "a.heic");
  }
};

std::string tiffClaiming(const fixtures::TempDir& dir, std::uint32_t width, std::uint32_t height) {
  const auto path = dir / "huge.tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  TIFFWriteScanline(tif, row.data(), 0, 0);
  TIFFClose(tif);
  return readAll(path);
}

std::string flipBytes(std::string bytes, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < std::min(bytes.size(), from + count); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  return bytes;
}

void expectRefused(const fixtures::TempDir& dir, const std::string& name,
                   const std::string& bytes) {
  SCOPED_TRACE(name);
  const auto path = dir.write(name, bytes);
  EXPECT_THROW(decodeImage(path), ImagingError);
  EXPECT_THROW(decodeImage(path, 64), ImagingError);
}

// Runs every action on one thread in this (fresh, death-test) process with 300 MB more room
// than it has: 0 when each is refused with ImagingError, 1 when one returns, 2 when anything
// else escapes (std::bad_alloc above all).
int allRefusedWithin300Megabytes(const std::vector<std::function<void()>>& actions) {
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  fixtures::limitAddressSpace(std::size_t{300} << 20);
  for (const auto& action : actions) {
    try {
      action();
      return 1;
    } catch (const ImagingError&) {
    } catch (...) {
      return 2;
    }
  }
  return 0;
}

} // namespace

TEST(HostileFilesTest, TruncatedFilesFailCleanly) {
  Samples s;
  fixtures::TempDir dir;
  expectRefused(dir, "half.jpg", s.jpeg.substr(0, s.jpeg.size() / 2));
  expectRefused(dir, "header.jpg", s.jpeg.substr(0, 200));
  expectRefused(dir, "half.png", s.png.substr(0, s.png.size() / 2));
  expectRefused(dir, "header.png", s.png.substr(0, 40));
  expectRefused(dir, "half.tif", s.tiff.substr(0, s.tiff.size() / 2));
  expectRefused(dir, "half.dng", s.dng.substr(0, s.dng.size() / 3));
  expectRefused(dir, "magic.jpg", s.jpeg.substr(0, 3));
  if (!s.heic.empty())
    expectRefused(dir, "half.heic", s.heic.substr(0, s.heic.size() / 2));
}

TEST(HostileFilesTest, CorruptHeadersFailCleanly) {
  Samples s;
  fixtures::TempDir dir;
  expectRefused(dir, "corrupt.jpg", flipBytes(s.jpeg, 2, 400));
  expectRefused(dir, "corrupt.png", flipBytes(s.png, 12, 40));
  expectRefused(dir, "corrupt.tif", flipBytes(s.tiff, 4, 8));
  if (!s.heic.empty())
    expectRefused(dir, "corrupt.heic", flipBytes(s.heic, 24, 300));
  for (const char* name : {"corrupt.jpg", "corrupt.png", "corrupt.tif"})
    EXPECT_THROW(readImageProperties(dir / name), ImagingError) << name;
}

TEST(HostileFilesTest, OversizedDimensionsAreRefusedBeforeAllocating) {
  Samples s;
  fixtures::TempDir dir;
  expectRefused(dir, "huge.jpg", fixtures::jpegClaiming(s.jpeg, 65500, 65500));
  expectRefused(dir, "wide.png", fixtures::pngClaiming(s.png, 1'000'000, 10));
  expectRefused(dir, "huge.png", fixtures::pngClaiming(s.png, 60'000, 60'000));
  expectRefused(dir, "huge.tif", tiffClaiming(dir, 60'000, 60'000));
  // The header alone still reads: the size is what the file says, nothing was allocated for it.
  EXPECT_EQ(originalSize(dir / "huge.jpg"), (PixelSize{65500, 65500}));
}

TEST(HostileFilesTest, DisguisedAndEmptyFilesFailCleanly) {
  fixtures::TempDir dir;
  const std::string text = "Dear diary, today I took no photos.\n";
  for (const char* name :
       {"note.jpg", "note.png", "note.tif", "note.heic", "note.dng", "note.nef", "note.cr3"}) {
    SCOPED_TRACE(name);
    const auto path = dir.write(name, text);
    EXPECT_THROW(decodeImage(path), ImagingError);
    EXPECT_THROW(readImageProperties(path), ImagingError);
    EXPECT_THROW(originalSize(path), ImagingError);
    EXPECT_THROW(decodeEmbeddedThumbnail(path), ImagingError);
  }
  EXPECT_THROW(RawDecoder(dir / "note.dng"), ImagingError);
  EXPECT_THROW(decodeImage(dir.write("empty.jpg", "")), ImagingError);
  EXPECT_THROW(decodeImage(dir.path()), ImagingError);
  EXPECT_THROW(decodeImage(dir / "missing.jpg"), ImagingError);
  // A JPEG signature followed by noise.
  std::string noise = "\xFF\xD8\xFF\xE0";
  for (int i = 0; i < 4000; ++i)
    noise += static_cast<char>((i * 7919) % 251);
  expectRefused(dir, "noise.jpg", noise);
  EXPECT_THROW(readImageProperties(dir / "noise.jpg"), ImagingError);
}

// A pipe or a link named like a photo (a file swapped between a check and the open) is refused
// at once: every reader opens without following links and without blocking, checks for a
// regular file, and reads from what it opened. The pipe here holds bytes that a reader would
// consume; they must still be there afterwards.
TEST(HostileFilesTest, PipesAndLinksNamedLikePhotosAreRefusedUnread) {
  fixtures::TempDir dir;
  const auto pipe = dir / "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Both ends at once: opening the pipe never waits for this test, and what is written stays.
  const int ends = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(ends, 0);
  // More than any reader asks for at first, less than a pipe holds.
  std::string waiting;
  while (waiting.size() < 4000)
    waiting += "Dear diary, this is no picture; it waits in the pipe. ";
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"decodeImage", [&] { decodeImage(pipe, 64); }},
      {"decodeEmbeddedThumbnail", [&] { decodeEmbeddedThumbnail(pipe); }},
      {"readImageProperties", [&] { readImageProperties(pipe); }},
      {"originalSize", [&] { originalSize(pipe); }},
      {"RawDecoder", [&] { RawDecoder source(pipe); }},
  };
  for (const auto& [name, read] : readers) {
    ASSERT_EQ(::write(ends, waiting.data(), waiting.size()), ssize_t(waiting.size()));
    EXPECT_THROW(read(), ImagingError) << name;
    char left[8192];
    EXPECT_EQ(::read(ends, left, sizeof left), ssize_t(waiting.size())) << name;
    while (::read(ends, left, sizeof left) > 0) {
    }
  }
  ::close(ends);

  const fixtures::RgbImage picture = fixtures::gradient(32, 24);
  fixtures::writeJpeg(dir / "real.jpg", picture);
  std::filesystem::create_symlink(dir / "real.jpg", dir / "link.jpg");
  EXPECT_EQ(decodeImage(dir / "real.jpg").width, 32);
  EXPECT_THROW(decodeImage(dir / "link.jpg"), ImagingError);
  EXPECT_THROW(readImageProperties(dir / "link.jpg"), ImagingError);
}

// Tiles and scanlines are checked against the caps before anything is allocated for them: a
// kilobyte claiming a 12.9 GB tile (25.8 GB at 16 bits) or a 4 GB scanline of 65535 samples per
// pixel is refused, at full size and for a thumbnail, within a few megabytes.
TEST(HostileFilesTest, TiffBombsAreRefusedBeforeTheyAllocate) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDir dir;
  fixtures::writeTileBombTiff(dir / "tiles8.tif", 8);
  fixtures::writeTileBombTiff(dir / "tiles16.tif", 16);
  fixtures::writeSampleBombTiff(dir / "samples.tif");
  for (const char* name : {"tiles8.tif", "tiles16.tif", "samples.tif"}) {
    const auto path = dir / name;
    EXPECT_EXIT(dir.exitChild(allRefusedWithin300Megabytes(
                    {[&] { decodeImage(path); }, [&] { decodeImage(path, 256); }})),
                ::testing::ExitedWithCode(0), "")
        << name;
  }
}

// Decodes `path` reduced to `size` pixels on one thread with 300 MB more room than this (fresh,
// death-test) process has: 0 when it gives a picture of that size, 1 when it is refused as too
// costly at that size before anything was allocated for it, 2 for anything else.
int reducedWithin300Megabytes(const std::filesystem::path& path, int size) {
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  fixtures::limitAddressSpace(std::size_t{300} << 20);
  try {
    const Bitmap reduced = decodeImage(path, size);
    return std::max(reduced.width, reduced.height) == size ? 0 : 2;
  } catch (const ImagingError& error) {
    return std::string(error.what()).find(" too costly ") != std::string::npos ? 1 : 2;
  } catch (...) {
    return 2;
  }
}

// What reducing each file to each size gives within 300 MB (reducedWithin300Megabytes).
struct Reduction {
  std::filesystem::path file;
  int size = 0;
  int outcome = 0;
};

void expectReductions(const fixtures::TempDir& dir, const std::vector<Reduction>& reductions) {
  for (const Reduction& r : reductions)
    EXPECT_EXIT(dir.exitChild(reducedWithin300Megabytes(r.file, r.size)),
                ::testing::ExitedWithCode(r.outcome), "")
        << r.file.filename() << " at " << r.size;
}

// What a full-size decode of `path` gives under caps of `maxBytes`: the decoder's error, or
// "decoded". The caps in force before are restored.
std::string fullDecodeUnder(const std::filesystem::path& path, std::int64_t maxBytes) {
  const fixtures::ScopedDecodeCaps capped([&](DecodeCaps& caps) { caps.maxBytes = maxBytes; });
  try {
    decodeImage(path);
  } catch (const ImagingError& error) {
    return error.what();
  }
  return "decoded";
}

// Files that cost gigabytes at full size while under the pixel cap cost at most 300 MB reduced,
// whatever the size: a reduced decode's budget follows its output, not what the file claims. A
// PNG of zeros (9000² here, 570 MB decoded at once; 14000² behaves alike, only slower) is reduced
// while its rows are read; a progressive JPEG, whose libjpeg decode would hold every coefficient
// of the picture at any scale (1.57 GB at 14000²), is read from its DC coefficients alone where
// 1/8 of the picture is enough (49 MB at 14000², its 1/8 bitmap included), and refused where it
// is not, before anything is allocated.
TEST(HostileFilesTest, CostlyFilesStayWithinTheirBudgetAtEveryReducedSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDir dir;
  fixtures::writeZeroPng(dir / "zeros.png", 9000);
  fixtures::writeProgressiveCmykJpegClaiming(dir / "progressive.jpg", 14000, 14000);
  expectReductions(dir, {{dir / "zeros.png", 256, 0},
                         {dir / "zeros.png", 2048, 0},
                         {dir / "progressive.jpg", 256, 0},
                         {dir / "progressive.jpg", 1024, 0},
                         {dir / "progressive.jpg", 2048, 1}});
}

// A PNG whose pixel data is more than 256 times smaller than its rows, once they pass 256 MB, is
// refused before a row is inflated, at every size: 14000² of zeros take 572 KB and would take two
// seconds to inflate into nothing. The 9000² file above stays under that size and is decoded.
TEST(HostileFilesTest, PngsInflatingBeyondAnyPhotographAreRefusedUnread) {
  fixtures::TempDir dir;
  fixtures::writeZeroPng(dir / "zeros.png", 14000);
  for (const auto& [size, refusal] : std::vector<std::pair<int, std::string>>{
           {256, "PNG too costly for a thumbnail"},
           {2048, "PNG too costly at this size"},
           {0, "PNG too large"}}) {
    SCOPED_TRACE(size);
    try {
      decodeImage(dir / "zeros.png", size);
      ADD_FAILURE() << "decoded";
    } catch (const ImagingError& error) {
      EXPECT_EQ(error.what(), refusal);
    }
  }
}

// A full-size decode is counted against the caps with everything it holds: under caps of 600 MB
// an 8000² progressive CMYK JPEG, whose bitmap alone would fit, is refused for its 512 MB of
// coefficient arrays before anything is allocated.
TEST(HostileFilesTest, FullSizeDecodesCountTheDecodersWorkingMemory) {
  fixtures::TempDir dir;
  fixtures::writeProgressiveCmykJpegClaiming(dir / "progressive.jpg", 8000, 8000);
  const std::string refusal = fullDecodeUnder(dir / "progressive.jpg", std::int64_t{600} << 20);
  EXPECT_NE(refusal.find("JPEG too large"), std::string::npos) << refusal;
}

// libheif decodes a grid whole: a reduction of a grid whose whole decode would hold more than a
// reduced decode's budget is made tile by tile instead, each distinct coded tile decoded once.
// Here a grid claiming 14000² with one small tile, and one of 141 × 141 tiles that all name one
// coded picture (the whole decode of which works through 19881 tiles): each gives its 256-px
// thumbnail and its 2048-px reduction within 300 MB. A grid of fair size is still decoded whole,
// and a full-size decode is counted against the caps as before.
TEST(HostileFilesTest, CostlyHeifGridsAreReducedTileByTile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDir dir;
  if (!fixtures::writeHeicGrid(dir / "fair.heic", 64, 64, 2, 2, 128, 128))
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  const Bitmap fair = decodeImage(dir / "fair.heic");
  EXPECT_EQ(fair.width, 128);
  EXPECT_EQ(fair.height, 128);
  EXPECT_EQ(decodeImage(dir / "fair.heic", 32).width, 32);
  ASSERT_TRUE(fixtures::writeHeicGrid(dir / "one.heic", 64, 64, 1, 1, 14000, 14000));
  ASSERT_TRUE(fixtures::writeHeicGrid(dir / "many.heic", 100, 100, 141, 141, 14000, 14000));
  expectReductions(dir, {{dir / "one.heic", 256, 0},
                         {dir / "one.heic", 2048, 0},
                         {dir / "many.heic", 256, 0},
                         {dir / "many.heic", 2048, 0}});
  // The full-size decode is still counted whole: 1.57 GB is refused under caps of 1 GB.
  const std::string refusal = fullDecodeUnder(dir / "one.heic", std::int64_t{1} << 30);
  EXPECT_NE(refusal.find("HEIF too large"), std::string::npos) << refusal;
}

// libheif takes seconds to parse a file of twenty thousand items (here a grid of 141 × 141 tiles,
// each an item of its own, in 875 KB) before anything of ours sees it. A file with more items
// than any camera writes is refused from its own item count first, by every reader; a grid whose
// tiles are items of their own, as cameras write them, still reads.
TEST(HostileFilesTest, HeifFilesWithMoreItemsThanCamerasWriteAreRefusedBeforeParsing) {
  fixtures::TempDir dir;
  if (!fixtures::writeHeicGridOfItems(dir / "fair.heic", 64, 64, 2, 3, 192, 128))
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  EXPECT_EQ(originalSize(dir / "fair.heic"), (PixelSize{192, 128}));
  EXPECT_EQ(decodeImage(dir / "fair.heic").width, 192);
  EXPECT_EQ(decodeImage(dir / "fair.heic", 96).width, 96);
  // The bound: 1024 items (1023 tiles and their grid) read, 1025 do not.
  ASSERT_TRUE(fixtures::writeHeicGridOfItems(dir / "bound.heic", 64, 64, 31, 33, 2112, 1984));
  EXPECT_EQ(originalSize(dir / "bound.heic"), (PixelSize{2112, 1984}));
  ASSERT_TRUE(fixtures::writeHeicGridOfItems(dir / "over.heic", 64, 64, 32, 32, 2048, 2048));
  EXPECT_THROW(originalSize(dir / "over.heic"), ImagingError);

  const auto path = dir / "items.heic";
  ASSERT_TRUE(fixtures::writeHeicGridOfItems(path, 100, 100, 141, 141, 14000, 14000));
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"readImageProperties", [&] { readImageProperties(path); }},
      {"originalSize", [&] { originalSize(path); }},
      {"decodeEmbeddedThumbnail", [&] { decodeEmbeddedThumbnail(path); }},
      {"decodeImage 256", [&] { decodeImage(path, 256); }},
      {"decodeImage", [&] { decodeImage(path); }},
  };
  for (const auto& [name, read] : readers) {
    try {
      read();
      ADD_FAILURE() << name << " read the file";
    } catch (const ImagingError& error) {
      EXPECT_STREQ(error.what(), "cannot read HEIF: too many items") << name;
    }
  }
}

// A raw's bitmap preview whose header claims more pixels than the preview holds is refused, not
// read past its end (found by the fuzzer).
TEST(HostileFilesTest, RawPreviewsThatClaimMoreThanTheyHoldAreRefused) {
  fixtures::TempDir dir;
  fixtures::writeDngClaimingPreview(dir / "a.dng", 4000, 3000);
  EXPECT_THROW(decodeEmbeddedThumbnail(dir / "a.dng"), ImagingError);
  EXPECT_THROW(decodeEmbeddedThumbnail(dir / "a.dng", 256), ImagingError);
}

// LibRaw reads a preview stored as colour layers into a buffer of width × height per layer but
// takes the preview's byte count for the count of each layer's bytes (found by the fuzzer). Such
// a preview is not read: the raw has no usable preview, and the picture itself still decodes.
TEST(HostileFilesTest, RawPreviewsLibRawWouldReadPastItsBufferAreNotRead) {
  fixtures::TempDir dir;
  fixtures::writeDngWithLayeredPreview(dir / "a.dng");
  EXPECT_FALSE(decodeEmbeddedThumbnail(dir / "a.dng").has_value());
  EXPECT_FALSE(decodeEmbeddedThumbnail(dir / "a.dng", 16).has_value());
  EXPECT_EQ(decodeImage(dir / "a.dng", 16).width, 16);
}
