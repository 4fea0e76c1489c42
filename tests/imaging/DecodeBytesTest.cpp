// Decoding pictures that arrive as bytes from elsewhere (downloads): sizes, orientation, the
// caller's caps on what a header may claim, and the types that are never decoded from memory.

#include "fixtures/HostileImages.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/Memory.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/codecs/ImageDecoder.hpp"

#include <gtest/gtest.h>
#include <span>
#include <tbb/global_control.h>

using namespace imaging;

namespace {

// The caps the application sets on downloaded pictures.
constexpr PictureLimits downloads{100'000'000, 30'000};

Bitmap decodeBytes(const std::string& bytes, int maxPixelSize) {
  return decodeImageBytes(std::as_bytes(std::span(bytes.data(), bytes.size())), maxPixelSize,
                          downloads);
}

// The error decoding `bytes` at 680 pixels gives; "decoded" when it gives a picture.
std::string refusalOf(const std::string& bytes) {
  try {
    decodeBytes(bytes, 680);
  } catch (const ImagingError& error) {
    return error.what();
  }
  return "decoded";
}

std::string jpegOf(const fixtures::TempDir& dir, const fixtures::RgbImage& picture) {
  fixtures::writeJpeg(dir / "picture.jpg", picture);
  return dir.read("picture.jpg");
}

TEST(DecodeBytesTest, ReducedToTheLongSideWithoutEverEnlarging) {
  fixtures::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int maxPixelSize;
    int width;
    int height;
  };
  fixtures::writePng(dir / "picture.png", fixtures::gradient(1000, 500));
  std::vector<Case> cases = {
      {"large JPEG", jpegOf(dir, fixtures::gradient(6000, 4000)), 2560, 2560, 1707},
      {"small JPEG", jpegOf(dir, fixtures::gradient(1000, 500)), 2560, 1000, 500},
      {"tall JPEG", jpegOf(dir, fixtures::gradient(500, 1000)), 680, 340, 680},
      {"PNG", dir.read("picture.png"), 680, 680, 340},
  };
  if (fixtures::writeHeic(dir / "picture.heic", fixtures::gradient(1000, 500), 1, 800)) {
    cases.push_back({"HEIC", dir.read("picture.heic"), 680, 680, 340});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap bitmap = decodeBytes(c.bytes, c.maxPixelSize);
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.height, c.height);
    EXPECT_EQ(bitmap.format, SampleFormat::U8);
  }
}

TEST(DecodeBytesTest, TheExifOrientationIsApplied) {
  fixtures::TempDir dir;
  // Stored 48 × 64 and turned by orientation 6, the picture shows 64 × 48 with red top-left,
  // green top-right, blue bottom-left and white bottom-right.
  fixtures::writeOrientedJpeg(dir / "turned.jpg", 6, 64, 48);
  const Bitmap bitmap = decodeBytes(dir.read("turned.jpg"), 2560);
  ASSERT_EQ(bitmap.width, 64);
  ASSERT_EQ(bitmap.height, 48);
  const int xs[2] = {16, 48};
  const int ys[2] = {12, 36};
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const std::byte* pixel = bitmap.row(ys[quadrant / 2]) + xs[quadrant % 2] * 4;
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(std::to_integer<int>(pixel[channel]),
                  fixtures::quadrantColours[quadrant][channel], 12)
          << "quadrant " << quadrant << " channel " << channel;
    }
  }
}

TEST(DecodeBytesTest, HeadersClaimingMoreThanTheCallersCapsAreRefused) {
  fixtures::TempDir dir;
  const std::string jpeg = jpegOf(dir, fixtures::gradient(96, 64));
  fixtures::writePng(dir / "small.png", fixtures::gradient(96, 64));
  const std::string png = dir.read("small.png");
  // Each claim is within what a decode of a file may hold, so only the caller's caps refuse it.
  const std::pair<std::string, std::string> claims[] = {
      {fixtures::jpegClaiming(jpeg, 12'000, 10'000), "JPEG too large"},
      {fixtures::jpegClaiming(jpeg, 31'000, 100), "JPEG too large"},
      {fixtures::pngClaiming(png, 100, 30'001), "PNG too large"},
      {fixtures::pngClaiming(png, 11'000, 10'000), "PNG too large"},
  };
  for (const auto& [bytes, refusal] : claims) {
    EXPECT_EQ(refusalOf(bytes), refusal);
  }
  // Just within the caps the header passes (and the decode finds the data missing instead).
  EXPECT_NE(refusalOf(fixtures::jpegClaiming(jpeg, 30'000, 3'333)), "JPEG too large");
}

TEST(DecodeBytesTest, AHugeClaimIsRefusedBeforeAnythingIsAllocated) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDir dir;
  const std::string claim =
      fixtures::jpegClaiming(jpegOf(dir, fixtures::gradient(96, 64)), 20'000, 20'000);
  const auto refusedWithin64Megabytes = [&] {
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    fixtures::limitAddressSpace(std::size_t{64} << 20);
    try {
      decodeBytes(claim, 2560);
      return 1;
    } catch (const ImagingError&) {
      return 0;
    } catch (...) {
      return 2;
    }
  };
  EXPECT_EXIT(dir.exitChild(refusedWithin64Megabytes()), ::testing::ExitedWithCode(0), "");
}

TEST(DecodeBytesTest, OnlyJpegPngAndHeifAreDecodedFromMemory) {
  fixtures::TempDir dir;
  const fixtures::RgbImage picture = fixtures::gradient(96, 64);
  fixtures::writeTiff(dir / "picture.tif", picture);
  fixtures::writeGreyDng(dir / "picture.dng", 96, 64, 0.3f);
  const std::pair<std::string, std::string> refused[] = {
      {dir.read("picture.tif"), "unsupported image format"},
      {dir.read("picture.dng"), "unsupported image format"},
      {"<!DOCTYPE html><html><body>Not found</body></html>", "not an image"},
      {"", "not an image"},
      {"GIF89a\x01\x00\x01\x00", "unsupported image format"},
  };
  for (const auto& [bytes, refusal] : refused) {
    EXPECT_EQ(refusalOf(bytes), refusal) << bytes.substr(0, 8);
  }
}

} // namespace
