// The 1/8 picture of sequential JPEGs made from one pass over their entropy-coded data: sample for
// sample libjpeg's own decode at that scale, thumbnails made from it unchanged, and whatever it
// does not make exactly left to libjpeg.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/bitmap/RowResampler.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/JpegDcDecoder.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace imaging;

namespace {

std::vector<std::byte> bytesOf(const std::filesystem::path& path) {
  return readFileBytes(path, std::int64_t{1} << 30);
}

enum class Chroma { Quarter, Half, Full };

fixtures::JpegOptions sequential(int quality, Chroma chroma, bool grey, bool cmyk,
                                 int restartRows) {
  fixtures::JpegOptions options;
  options.quality = quality;
  options.fullChroma = chroma == Chroma::Full;
  options.halfChroma = chroma == Chroma::Half;
  options.grey = grey;
  options.cmyk = cmyk;
  options.restartRows = restartRows;
  return options;
}

struct Case {
  const char* name;
  int width;
  int height;
  fixtures::JpegOptions options;
  JpegColour colour;
};

} // namespace

// Photo-like noise (every coefficient of most blocks coded, long codes and values) at sizes that
// leave partial blocks and MCUs, in every layout the decoder takes: the same samples as libjpeg.
TEST(JpegSequentialEighthTest, EighthPictureIsLibjpegsSampleForSample) {
  const Case cases[] = {
      {"4:2:0, q92", 1001, 667, sequential(92, Chroma::Quarter, false, false, 0),
       JpegColour::YCbCr},
      {"4:2:0, q50", 803, 1209, sequential(50, Chroma::Quarter, false, false, 0),
       JpegColour::YCbCr},
      {"4:2:0, q100", 517, 389, sequential(100, Chroma::Quarter, false, false, 0),
       JpegColour::YCbCr},
      {"4:2:0, restarts", 1001, 667, sequential(92, Chroma::Quarter, false, false, 1),
       JpegColour::YCbCr},
      {"4:4:4, restarts", 601, 333, sequential(95, Chroma::Full, false, false, 2),
       JpegColour::YCbCr},
      {"4:2:2", 1003, 501, sequential(92, Chroma::Half, false, false, 0), JpegColour::YCbCr},
      {"4:2:2, restarts", 517, 389, sequential(90, Chroma::Half, false, false, 3),
       JpegColour::YCbCr},
      {"grey", 777, 555, sequential(90, Chroma::Quarter, true, false, 0), JpegColour::Grey},
      {"CMYK", 301, 203, sequential(90, Chroma::Quarter, false, true, 1), JpegColour::CMYK},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "picture.jpg";
    fixtures::writeJpeg(path, fixtures::photoLike(c.width, c.height, 3), c.options);
    const std::optional<JpegEighth> ours = decodeSequentialEighth(bytesOf(path), c.colour, 64);
    ASSERT_TRUE(ours.has_value());
    const fixtures::JpegSamples reference = fixtures::decodeJpegEighthWithLibjpeg(path);
    ASSERT_EQ(ours->width, reference.width);
    ASSERT_EQ(ours->height, reference.height);
    ASSERT_EQ(ours->channels, reference.channels);
    const auto mismatch = std::mismatch(ours->samples.begin(), ours->samples.end(),
                                        reference.samples.begin(), reference.samples.end());
    EXPECT_TRUE(mismatch.first == ours->samples.end())
        << "first difference at sample " << (mismatch.first - ours->samples.begin());
  }
}

// A thumbnail of a sequential file is the one libjpeg's 1/8 rows give through the same
// resampler, bit for bit.
TEST(JpegSequentialEighthTest, ThumbnailIsTheOneLibjpegsRowsGive) {
  fixtures::TempDir dir;
  const auto path = dir / "camera.jpg";
  fixtures::writeJpeg(path, fixtures::photoLike(1600, 1200, 5),
                      sequential(92, Chroma::Quarter, false, false, 0));
  const Bitmap ours = decodeImage(path, 160);
  const fixtures::JpegSamples reference = fixtures::decodeJpegEighthWithLibjpeg(path);
  int width = reference.width;
  int height = reference.height;
  fitWithin(160, width, height);
  RowResampler resampler(reference.width, reference.height, width, height, 1);
  for (int y = 0; y < reference.height; ++y) {
    std::byte* row = resampler.nextRow();
    for (int x = 0; x < reference.width; ++x) {
      std::memcpy(row + 4 * x,
                  &reference.samples[(static_cast<std::size_t>(y) * reference.width + x) * 3], 3);
      row[4 * x + 3] = std::byte{255};
    }
    resampler.commitRow();
  }
  const Bitmap expected = resampler.finish();
  ASSERT_EQ(ours.width, expected.width);
  ASSERT_EQ(ours.height, expected.height);
  EXPECT_TRUE(ours.data == expected.data);
}

// Files cut short or damaged: no picture from this decoder, so libjpeg decodes them as before; a
// damaged file it does decode gives libjpeg's samples.
TEST(JpegSequentialEighthTest, LeavesToLibjpegWhatItWouldNotMakeExactly) {
  fixtures::TempDir dir;
  const auto path = dir / "picture.jpg";
  fixtures::writeJpeg(path, fixtures::photoLike(400, 300, 9),
                      sequential(90, Chroma::Quarter, false, false, 1));
  const std::vector<std::byte> file = bytesOf(path);
  for (std::size_t length = 0; length + 2 < file.size(); length += 1 + length / 6)
    EXPECT_FALSE(decodeSequentialEighth(std::span(file.data(), length), JpegColour::YCbCr, 16))
        << length;
  std::mt19937 random(11);
  int decoded = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::byte> damaged = file;
    // Past the headers, in the entropy-coded data.
    for (int flips = 0; flips < 1 + round % 3; ++flips)
      damaged[1000 + random() % (damaged.size() - 1002)] = static_cast<std::byte>(random());
    const std::optional<JpegEighth> ours = decodeSequentialEighth(damaged, JpegColour::YCbCr, 16);
    if (!ours)
      continue;
    ++decoded;
    std::ofstream(dir / "damaged.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    const fixtures::JpegSamples reference =
        fixtures::decodeJpegEighthWithLibjpeg(dir / "damaged.jpg");
    ASSERT_TRUE(ours->samples == reference.samples) << round;
  }
  EXPECT_GT(decoded, 0);
}
