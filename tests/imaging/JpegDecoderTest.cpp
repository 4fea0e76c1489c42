// A JPEG thumbnail resampled while its DCT-scaled rows arrive is the picture the whole scaled
// decode gives once resized and turned upright, within rounding, for every kind of JPEG a camera
// or an editor writes.

#include "imaging/codecs/JpegDecoder.hpp"

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/TestImages.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/FileBytes.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace imaging;

namespace {

using fixtures::largestDifference;

TEST(JpegDecoderTest, ThumbnailMatchesTheScaledDecodeResizedAndTurned) {
  fixtures::TempDir dir;
  struct Case {
    std::string name;
    int orientation;
    bool fullChroma;
    bool grey;
    bool cmyk;
    int limit; // the thumbnail's long side
  };
  // 1203 × 797: neither side a multiple of the blocks; limit 120 decodes at 1/8 (151 × 100),
  // limit 400 at 3/8 (452 × 299).
  const Case cases[] = {
      {"4:2:0", 1, false, false, false, 120},
      {"4:2:0 turned right", 6, false, false, false, 120},
      {"4:2:0 turned left", 8, false, false, false, 400},
      {"4:4:4", 1, true, false, false, 400},
      {"4:4:4 turned right", 6, true, false, false, 120},
      {"grey", 6, false, true, false, 120},
      {"CMYK", 1, false, false, true, 120},
      {"CMYK turned left", 8, false, false, true, 400},
  };
  const fixtures::RgbImage scene = fixtures::gradient(1203, 797);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " at " + std::to_string(c.limit));
    fixtures::JpegOptions options;
    options.quality = 90;
    options.exif.orientation = c.orientation;
    options.fullChroma = c.fullChroma;
    options.grey = c.grey;
    options.cmyk = c.cmyk;
    const auto path = dir / "photo.jpg";
    fixtures::writeJpeg(path, scene, options);
    const std::vector<std::byte> file = readFileBytes(path, std::int64_t{1} << 30);

    const Bitmap thumbnail = decodeJpeg(file, c.limit);
    // The scaled decode whole (its own long side as the limit), then resized and turned.
    const int scaledLongSide = (1203 * (c.limit == 120 ? 1 : 3) + 7) / 8;
    const Bitmap scaled = decodeJpeg(file, scaledLongSide, false);
    ASSERT_EQ(std::max(scaled.width, scaled.height), scaledLongSide);
    int width = scaled.width;
    int height = scaled.height;
    fitWithin(c.limit, width, height);
    const Bitmap expected = applyOrientation(resize(scaled, width, height), c.orientation);

    ASSERT_EQ(thumbnail.width, expected.width);
    ASSERT_EQ(thumbnail.height, expected.height);
    EXPECT_LE(largestDifference(thumbnail, expected), 1);
  }
}

} // namespace
