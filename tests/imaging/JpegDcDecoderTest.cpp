// The DC-only decode of progressive JPEGs: the 1/8 picture libjpeg gives at that scale (exactly
// for full-resolution components, closely for subsampled chroma), the thumbnails made from it, and
// damaged files refused without harm.

#include "imaging/codecs/JpegDcDecoder.hpp"

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/YcckJpeg.hpp"
#include "imaging/Error.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/ImageDecoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace imaging;

namespace {

std::vector<std::byte> bytesOf(const std::filesystem::path& path) {
  return readFileBytes(path, std::int64_t{1} << 30);
}

// A colourful picture with hard edges (chroma steps inside 16 × 16 blocks) over a smooth ramp.
fixtures::RgbImage busyPicture(int width, int height) {
  fixtures::RgbImage image = fixtures::gradient(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x / 37 + y / 23) % 5 == 0) {
        std::uint8_t* p = image.at(x, y);
        p[0] = static_cast<std::uint8_t>(255 - p[0]);
        p[2] = static_cast<std::uint8_t>(x * 7 + y);
      }
  return image;
}

struct Difference {
  double mean = 0;
  int largest = 0;
};

Difference compare(const JpegEighth& ours, const fixtures::JpegSamples& reference) {
  Difference d;
  for (std::size_t i = 0; i < ours.samples.size(); ++i) {
    const int delta = std::abs(int{ours.samples[i]} - int{reference.samples[i]});
    d.mean += delta;
    d.largest = std::max(d.largest, delta);
  }
  d.mean /= static_cast<double>(std::max<std::size_t>(1, ours.samples.size()));
  return d;
}

struct Case {
  const char* name;
  fixtures::RgbImage (*picture)(int, int);
  int width;
  int height;
  fixtures::JpegOptions options;
  JpegColour colour;
  double meanWithin;
  int largestWithin;
};

fixtures::JpegOptions progressive(bool cmyk, bool grey, int restartRows) {
  fixtures::JpegOptions options;
  options.progressive = true;
  options.quality = 90;
  options.cmyk = cmyk;
  options.grey = grey;
  options.restartRows = restartRows;
  return options;
}

} // namespace

// Full-resolution components match libjpeg's 1/8 decode exactly, hard edges and all; 4:2:0
// chroma is the mean of 16 × 16 samples where libjpeg runs a 2 × 2 transform, so colour is close
// on a smooth picture (a photo) and coarser where colour changes within 16 samples.
TEST(JpegDcDecoderTest, EighthPictureMatchesLibjpegsEighthScale) {
  const auto smooth = fixtures::gradient;
  const Case cases[] = {
      {"colour 4:2:0", smooth, 517, 389, progressive(false, false, 0), JpegColour::YCbCr, 2.0, 8},
      {"colour 4:2:0, restarts", smooth, 517, 389, progressive(false, false, 2), JpegColour::YCbCr,
       2.0, 8},
      {"colour 4:2:0, hard edges", busyPicture, 517, 389, progressive(false, false, 0),
       JpegColour::YCbCr, 10.0, 128},
      {"CMYK", busyPicture, 301, 203, progressive(true, false, 0), JpegColour::CMYK, 0.0, 0},
      {"CMYK, restarts", busyPicture, 301, 203, progressive(true, false, 1), JpegColour::CMYK, 0.0,
       0},
      {"grey, restarts", busyPicture, 250, 130, progressive(false, true, 3), JpegColour::Grey, 0.0,
       0},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "picture.jpg";
    fixtures::writeJpeg(path, c.picture(c.width, c.height), c.options);
    const std::vector<std::byte> file = bytesOf(path);
    const JpegEighth ours = decodeJpegEighth(file, c.colour, 64);
    const fixtures::JpegSamples reference = fixtures::decodeJpegEighthWithLibjpeg(path);
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    ASSERT_EQ(ours.channels, reference.channels);
    const Difference d = compare(ours, reference);
    EXPECT_LE(d.mean, c.meanWithin);
    EXPECT_LE(d.largest, c.largestWithin);
  }
  // YCCK (as prepress software stores CMYK): K is at full resolution and exact; the inks come
  // through 4:2:0 chroma, close on a smooth picture.
  const auto path = dir / "ycck.jpg";
  fixtures::writeProgressiveYcckJpeg(path, smooth(517, 389), 1);
  const JpegEighth ours = decodeJpegEighth(bytesOf(path), JpegColour::YCCK, 16);
  const fixtures::JpegSamples reference = fixtures::decodeJpegEighthWithLibjpeg(path);
  ASSERT_EQ(ours.samples.size(), reference.samples.size());
  const Difference d = compare(ours, reference);
  EXPECT_LE(d.mean, 2.0);
  EXPECT_LE(d.largest, 16);
  for (std::size_t i = 3; i < ours.samples.size(); i += 4)
    ASSERT_EQ(ours.samples[i], reference.samples[i]) << i;
}

// A progressive thumbnail comes through the DC decode (chroma at 1/16 still has the thumbnail's
// size) and looks like the same picture stored as a baseline file, reduced by libjpeg (CMYK as
// Adobe's writers store it, inverted).
TEST(JpegDcDecoderTest, ProgressiveThumbnailsLookLikeBaselineOnes) {
  fixtures::TempDir dir;
  for (const bool cmyk : {false, true}) {
    SCOPED_TRACE(cmyk ? "CMYK" : "colour");
    fixtures::JpegOptions options = progressive(cmyk, false, 1);
    fixtures::writeJpeg(dir / "progressive.jpg", busyPicture(1280, 960), options);
    options.progressive = false;
    fixtures::writeJpeg(dir / "baseline.jpg", busyPicture(1280, 960), options);
    const Bitmap ours = decodeImage(dir / "progressive.jpg", 64);
    const Bitmap reference = decodeImage(dir / "baseline.jpg", 64);
    ASSERT_EQ(ours.width, 64);
    ASSERT_EQ(ours.height, 48);
    ASSERT_EQ(reference.width, 64);
    double total = 0;
    for (int y = 0; y < ours.height; ++y)
      for (int x = 0; x < ours.width * 4; ++x)
        total += std::abs(static_cast<int>(ours.row(y)[x]) - static_cast<int>(reference.row(y)[x]));
    EXPECT_LE(total / (ours.width * ours.height * 4), 3.0);
  }
}

// Cut short anywhere before its end marker, a progressive file is refused with the decoder's
// error; damaged bytes give a picture or that error, never anything else.
TEST(JpegDcDecoderTest, TruncatedAndDamagedFilesGiveTheDecodersError) {
  fixtures::TempDir dir;
  const auto path = dir / "picture.jpg";
  fixtures::writeJpeg(path, busyPicture(200, 120), progressive(true, false, 1));
  const std::vector<std::byte> file = bytesOf(path);
  for (std::size_t length = 0; length + 2 < file.size(); length += 1 + length / 8) {
    const std::span<const std::byte> cut(file.data(), length);
    EXPECT_THROW(decodeJpegEighth(cut, JpegColour::CMYK, 16), ImagingError) << length;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::byte> damaged = file;
    for (int flips = 0; flips < 1 + round % 4; ++flips)
      damaged[random() % damaged.size()] = static_cast<std::byte>(random());
    try {
      const JpegEighth picture = decodeJpegEighth(damaged, JpegColour::CMYK, 16);
      EXPECT_EQ(picture.samples.size(),
                static_cast<std::size_t>(picture.width) * picture.height * 4);
    } catch (const ImagingError&) {
    }
  }
}
