// Decoding of ordinary image files: orientation, colour management, sample depths, reduced
// decodes, embedded thumbnails and format detection, on files made by the fixtures.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageType.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// x and y must lie inside an 8-bit bitmap, four bytes to a pixel. The samples come back as int, so
// they subtract and print as numbers.
std::array<int, 4> pixel8(const Bitmap& b, int x, int y) {
  const std::byte* p = b.row(y) + static_cast<std::size_t>(x) * 4;
  return {std::to_integer<int>(p[0]), std::to_integer<int>(p[1]), std::to_integer<int>(p[2]),
          std::to_integer<int>(p[3])};
}

// For 16-bit bitmaps, eight bytes to a pixel, copied out because the row is an array of bytes.
std::array<int, 4> pixel16(const Bitmap& b, int x, int y) {
  std::uint16_t v[4];
  std::memcpy(v, b.row(y) + static_cast<std::size_t>(x) * 8, 8);
  return {v[0], v[1], v[2], v[3]};
}

// Compares red, green and blue only; alpha in actual is ignored and needs a check of its own.
void expectNear(std::array<int, 4> actual, std::array<int, 3> expected, int tolerance,
                const std::string& where) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(actual[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)],
                tolerance)
        << where << " channel " << c;
}

// The quadrant colours at the centre of each quadrant of an upright decode.
void expectUpright(const Bitmap& b, const char* what, int value = 0) {
  // On 64×48 these are x 16 and 48, y 12 and 36, far from the quadrant borders, where JPEG and
  // resampling mix colours. q % 2 picks the column and q / 2 the row: top left, top right, bottom
  // left, bottom right. A tolerance of 12 leaves room for lossy codecs.
  const int xs[2] = {b.width / 4, b.width * 3 / 4};
  const int ys[2] = {b.height / 4, b.height * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(testing::Message() << what << " " << value << " quadrant " << q);
    const auto& c = fixtures::quadrantColours[q];
    expectNear(pixel8(b, xs[q % 2], ys[q / 2]), {c[0], c[1], c[2]}, 12, what);
  }
}

// Clamps before rounding, so a converted colour outside the sRGB range ends at 0 or 255.
int toByte(double v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}
// Forms a pair with encodeSrgb, computed here so that expected values do not lean on the library's
// own curves. The break points match: 0.04045 / 12.92 is about 0.00313, so each undoes the other
// on both sides.
double decodeSrgb(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double encodeSrgb(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

} // namespace

TEST(DecodeTest, EveryExifOrientationDecodesUpright) {
  fixtures::TempDir dir;
  // Orientations 5 to 8 swap the sides, so those are stored as 48×64 and a missed quarter turn
  // shows in the size; mirrors and half turns keep 64×48 and show only in the quadrant colours.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const auto path = dir / "oriented.jpg";
    fixtures::writeOrientedJpeg(path, orientation, 64, 48);
    const Bitmap b = decodeImage(path);
    ASSERT_EQ(b.width, 64) << orientation;
    ASSERT_EQ(b.height, 48) << orientation;
    expectUpright(b, "orientation", orientation);
    // A reduced decode turns the same way.
    const Bitmap small = decodeImage(path, 32);
    // The limit goes to the longer side, so 64×48 halves to 32×24.
    EXPECT_EQ(small.width, 32);
    EXPECT_EQ(small.height, 24);
    expectUpright(small, "reduced orientation", orientation);
  }
}

TEST(DecodeTest, TiffOrientationTagIsApplied) {
  fixtures::TempDir dir;
  // 3 is a half turn, 6 and 8 are the two quarter turns. The pixels are stored turned the opposite
  // way, so applying the tag has to bring the quadrants back.
  for (int orientation : {3, 6, 8}) {
    const auto path = dir / "o.tif";
    fixtures::writeTiff(path,
                        fixtures::storedForOrientation(fixtures::quadrants(64, 48), orientation), 8,
                        fixtures::TiffColour::RGB, {}, orientation);
    const Bitmap b = decodeImage(path);
    ASSERT_EQ(b.width, 64);
    expectUpright(b, "tiff orientation", orientation);
  }
}

TEST(DecodeTest, TiffLayoutsOfLibtiffsGeneralReaderTurnUpright) {
  fixtures::TempDir dir;
  // Here each colour channel lies in a plane of its own instead of being interleaved, and all
  // eight orientations are covered, mirrors included.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const auto path = dir / "planar.tif";
    fixtures::writePlanarTiff(
        path, fixtures::storedForOrientation(fixtures::quadrants(64, 48), orientation),
        orientation);
    const Bitmap b = decodeImage(path);
    ASSERT_EQ(b.width, 64) << orientation;
    ASSERT_EQ(b.height, 48) << orientation;
    expectUpright(b, "planar tiff orientation", orientation);
  }
}

TEST(DecodeTest, DisplayP3JpegConvertsToSrgb) {
  fixtures::TempDir dir;
  const auto path = dir / "p3.jpg";
  fixtures::JpegOptions options;
  options.quality = 100;
  options.icc = iccProfile(OutputSpace::DisplayP3);
  const int p3[3] = {200, 120, 60};
  fixtures::writeJpeg(path, fixtures::solid(32, 32, p3[0], p3[1], p3[2]), options);
  // Display P3 → linear → XYZ → linear sRGB → sRGB encoding (published P3-to-sRGB matrix).
  const double m[3][3] = {
      {1.2249, -0.2247, 0.0}, {-0.0420, 1.0419, 0.0}, {-0.0197, -0.0786, 1.0979}};
  double lin[3];
  for (int c = 0; c < 3; ++c)
    lin[c] = decodeSrgb(p3[c] / 255.0);
  // Worked through, (200, 120, 60) is about (0.578, 0.188, 0.045) in linear light; the matrix
  // turns that into (0.665, 0.171, 0.023), which encodes to about (213, 115, 42). All three differ
  // from the stored numbers by more than the tolerance of 3, so ignoring the profile fails.
  std::array<int, 3> expected;
  for (int r = 0; r < 3; ++r)
    expected[static_cast<std::size_t>(r)] =
        toByte(encodeSrgb(m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2]));
  const Bitmap b = decodeImage(path);
  EXPECT_EQ(b.format, SampleFormat::U8);
  expectNear(pixel8(b, 16, 16), expected, 3, "P3");
  // The untagged twin keeps its numbers.
  const auto plain = dir / "plain.jpg";
  options.icc.clear();
  fixtures::writeJpeg(plain, fixtures::solid(32, 32, p3[0], p3[1], p3[2]), options);
  expectNear(pixel8(decodeImage(plain), 16, 16), {p3[0], p3[1], p3[2]}, 2, "untagged");
}

TEST(DecodeTest, GreyCmykAndDeepInputs) {
  fixtures::TempDir dir;
  const fixtures::RgbImage colour = fixtures::solid(24, 16, 200, 100, 50);
  const fixtures::RgbImage grey = fixtures::solid(24, 16, 90, 90, 90);
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> write;
    SampleFormat format;
    std::array<int, 3> expected; // 8-bit values
    int tolerance = 3;           // table profiles (CMYK) interpolate and adjust black a little
  };
  const std::vector<Case> cases = {
      {"grey.jpg",
       [&](auto& p) {
         // In these positional options the second is the embedded profile, the fourth makes the
         // file grey and the fifth makes it CMYK.
         fixtures::writeJpeg(p, grey, {100, {}, {}, true, false});
       },
       SampleFormat::U8,
       {90, 90, 90}},
      {"cmyk.jpg",
       [&](auto& p) {
         fixtures::writeJpeg(p, colour, {100, {}, {}, false, true});
       },
       SampleFormat::U8,
       {200, 100, 50}},
      {"grey.png",
       [&](auto& p) { fixtures::writePng(p, grey, 8, true); },
       SampleFormat::U8,
       {90, 90, 90}},
      {"deep.png",
       [&](auto& p) { fixtures::writePng(p, colour, 16); },
       SampleFormat::U16,
       {200, 100, 50}},
      {"deepgrey.png",
       [&](auto& p) { fixtures::writePng(p, grey, 16, true); },
       SampleFormat::U16,
       {90, 90, 90}},
      {"rgb.tif",
       [&](auto& p) { fixtures::writeTiff(p, colour, 8); },
       SampleFormat::U8,
       {200, 100, 50}},
      {"deep.tif",
       [&](auto& p) { fixtures::writeTiff(p, colour, 16); },
       SampleFormat::U16,
       {200, 100, 50}},
      {"grey.tif",
       [&](auto& p) { fixtures::writeTiff(p, grey, 8, fixtures::TiffColour::Grey); },
       SampleFormat::U8,
       {90, 90, 90}},
      {"deepgrey.tif",
       [&](auto& p) { fixtures::writeTiff(p, grey, 16, fixtures::TiffColour::Grey); },
       SampleFormat::U16,
       {90, 90, 90}},
      {"cmyk.tif",
       [&](auto& p) { fixtures::writeTiff(p, colour, 8, fixtures::TiffColour::CMYK); },
       SampleFormat::U8,
       {200, 100, 50}},
      {"deepcmyk.tif",
       [&](auto& p) { fixtures::writeTiff(p, colour, 16, fixtures::TiffColour::CMYK); },
       SampleFormat::U16,
       {200, 100, 50}},
      {"taggedcmyk.jpg",
       [&](auto& p) {
         // The swapped profile exchanges red and blue: (200, 100, 50) written must read as (50,
         // 100, 200). The untagged CMYK cases expect the first triple, so a dropped profile shows.
         // The wider tolerance of 6 allows for the profile's table.
         fixtures::writeJpeg(p, colour, {100, fixtures::swappedCmykProfile(), {}, false, true});
       },
       SampleFormat::U8,
       {50, 100, 200},
       6},
      {"taggedcmyk.tif",
       [&](auto& p) {
         fixtures::writeTiff(p, colour, 8, fixtures::TiffColour::CMYK,
                             fixtures::swappedCmykProfile());
       },
       SampleFormat::U8,
       {50, 100, 200},
       6},
      {"taggedcmyk16.tif",
       [&](auto& p) {
         fixtures::writeTiff(p, colour, 16, fixtures::TiffColour::CMYK,
                             fixtures::swappedCmykProfile());
       },
       SampleFormat::U16,
       {50, 100, 200},
       6},
      {"tagged16.tif",
       [&](auto& p) {
         // An sRGB profile on sRGB output must leave the numbers alone and keep all 16 bits.
         fixtures::writeTiff(p, colour, 16, fixtures::TiffColour::RGB,
                             iccProfile(OutputSpace::SRGB));
       },
       SampleFormat::U16,
       {200, 100, 50}},
  };
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    c.write(path);
    const Bitmap b = decodeImage(path);
    ASSERT_EQ(b.width, 24) << c.name;
    ASSERT_EQ(b.height, 16) << c.name;
    ASSERT_EQ(b.format, c.format) << c.name;
    EXPECT_EQ(b.encoding, Encoding::SRGB) << c.name;
    // On a U16 bitmap this reads bytes of pixel 6 instead, still inside the row, and the branch
    // below replaces them.
    std::array<int, 4> px = pixel8(b, 12, 8);
    if (b.format == SampleFormat::U16) {
      px = pixel16(b, 12, 8);
      // Rounds to the nearest 8-bit value, as 255 × 257 = 65535: 200 is stored as 51400, and
      // (51400 + 128) / 257 gives 200 again.
      for (int& v : px)
        v = (v + 128) / 257;
    }
    expectNear(px, c.expected, c.tolerance, c.name);
    EXPECT_EQ(px[3], 255) << c.name;
  }
}

TEST(DecodeTest, ReducedDecodesFitTheLimitAndNeverEnlarge) {
  fixtures::TempDir dir;
  const fixtures::RgbImage picture = fixtures::gradient(400, 300);
  fixtures::writeJpeg(dir / "a.jpg", picture);
  fixtures::writePng(dir / "a.png", picture);
  fixtures::writeTiff(dir / "a.tif", picture);
  struct Case {
    int limit;
    int width;
    int height;
  };
  // The longer side takes the limit and the other follows, rounded: 399 gives 300 × 399 / 400 =
  // 299.25, so 299, and 51 gives 38.25, so 38. At limit 1 the short side, 0.75, becomes 1 and not
  // 0. A limit of 400 or 1000 leaves the size alone, and 0 means no limit.
  const Case cases[] = {{100, 100, 75},  {399, 399, 299},  {51, 51, 38}, {1, 1, 1},
                        {400, 400, 300}, {1000, 400, 300}, {0, 400, 300}};
  for (const char* name : {"a.jpg", "a.png", "a.tif"})
    for (const Case& c : cases) {
      const Bitmap b = decodeImage(dir / name, c.limit);
      EXPECT_EQ(b.width, c.width) << name << " limit " << c.limit;
      EXPECT_EQ(b.height, c.height) << name << " limit " << c.limit;
    }
  // The reduced JPEG still looks like the picture (the DCT-scaled path resamples correctly).
  const Bitmap small = decodeImage(dir / "a.jpg", 100);
  // Column 50 of the small picture centres at (50 + 0.5) × 4 − 0.5 = 201.5 in the full one and row
  // 37 at 149.5, so pixel (201, 149) lies half a pixel away on each axis.
  const Bitmap full = decodeImage(dir / "a.jpg");
  expectNear(pixel8(small, 50, 37),
             {pixel8(full, 201, 149)[0], pixel8(full, 201, 149)[1], pixel8(full, 201, 149)[2]}, 24,
             "reduced centre");
}

// PNG and TIFF reduce while their rows arrive: the result must be what reducing the full decode
// gives, within rounding, for 8- and 16-bit and for grey.
TEST(DecodeTest, RowReducedDecodesMatchTheFullDecodeReduced) {
  fixtures::TempDir dir;
  const fixtures::RgbImage picture = fixtures::gradient(900, 500);
  fixtures::writePng(dir / "8.png", picture);
  fixtures::writePng(dir / "16.png", picture, 16);
  fixtures::writePng(dir / "grey.png", picture, 8, true);
  fixtures::writeTiff(dir / "8.tif", picture);
  fixtures::writeTiff(dir / "16.tif", picture, 16);
  for (const char* name : {"8.png", "16.png", "grey.png", "8.tif", "16.tif"}) {
    const Bitmap reduced = decodeImage(dir / name, 100);
    Bitmap expected = decodeImage(dir / name);
    reduceToFit(expected, 100);
    ASSERT_EQ(reduced.width, expected.width) << name;
    ASSERT_EQ(reduced.height, expected.height) << name;
    ASSERT_EQ(reduced.format, expected.format) << name;
    const bool deep = reduced.format == SampleFormat::U16;
    for (int y = 0; y < reduced.height; y += 7)
      for (int x = 0; x < reduced.width; x += 7) {
        const auto got = deep ? pixel16(reduced, x, y) : pixel8(reduced, x, y);
        const auto want = deep ? pixel16(expected, x, y) : pixel8(expected, x, y);
        expectNear(got, {want[0], want[1], want[2]}, deep ? 2 * 257 : 2,
                   std::string(name) + " at " + std::to_string(x) + "," + std::to_string(y));
      }
  }
}

TEST(DecodeTest, HeicDecodesUprightWithoutTurningTwice) {
  if (!fixtures::canWriteHeic())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::TempDir dir;
  // The decoder may already turn the picture by the file's own transform, so following the Exif
  // tag as well would turn it twice. For 6 a second quarter turn gives 48×64 and fails the width;
  // for 3 a second half turn restores the stored, upside-down picture and fails on the colours
  // alone.
  for (int orientation : {1, 6, 3}) {
    const auto path = dir / "o.heic";
    ASSERT_TRUE(fixtures::writeHeic(
        path, fixtures::storedForOrientation(fixtures::quadrants(64, 48), orientation),
        orientation));
    EXPECT_EQ(detectImageType(path), ImageType::Heif);
    const Bitmap b = decodeImage(path);
    ASSERT_EQ(b.width, 64) << orientation;
    ASSERT_EQ(b.height, 48) << orientation;
    expectUpright(b, "heic orientation", orientation);
    const Bitmap small = decodeImage(path, 32);
    EXPECT_EQ(small.width, 32);
  }
}

TEST(DecodeTest, EmbeddedExifThumbnailIsUpright) {
  fixtures::TempDir dir;
  const auto path = dir / "thumb.jpg";
  fixtures::JpegOptions options;
  // The Exif orientation has to turn the thumbnail as well as the main image. Its upright size,
  // 32×24, is a quarter of 128×96 each way, which shows that the result came from the thumbnail
  // and not from the main image.
  options.exif.thumbnail = true;
  options.exif.orientation = 6;
  fixtures::writeJpeg(path, fixtures::storedForOrientation(fixtures::quadrants(128, 96), 6),
                      options);
  const std::optional<Bitmap> thumb = decodeEmbeddedThumbnail(path);
  ASSERT_TRUE(thumb.has_value());
  EXPECT_EQ(thumb->width, 32);
  EXPECT_EQ(thumb->height, 24);
  expectUpright(*thumb, "thumbnail");
  fixtures::writeJpeg(dir / "none.jpg", fixtures::quadrants(64, 48));
  // No thumbnail gives an empty optional; the full picture is not decoded in its place.
  EXPECT_FALSE(decodeEmbeddedThumbnail(dir / "none.jpg").has_value());
}

TEST(DecodeTest, DeepHeicDecodesToSixteenBits) {
  if (!fixtures::canWriteHeic())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::TempDir dir;
  if (!fixtures::writeHeic(dir / "deep.heic", fixtures::solid(64, 48, 200, 100, 50), 1, 0, 10))
    GTEST_SKIP() << "no encoder";
  const Bitmap b = decodeImage(dir / "deep.heic");
  ASSERT_EQ(b.format, SampleFormat::U16);
  std::array<int, 4> px = pixel16(b, 32, 24);
  // Checked before the scaling loop, which would read any alpha from 65407 up as 255.
  EXPECT_EQ(px[3], 65535);
  for (int& v : px)
    v = (v + 128) / 257;
  expectNear(px, {200, 100, 50}, 4, "10-bit HEIC");
}

TEST(DecodeTest, HeicThumbnailItemIsUpright) {
  if (!fixtures::canWriteHeic())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::TempDir dir;
  ASSERT_TRUE(fixtures::writeHeic(
      dir / "t.heic", fixtures::storedForOrientation(fixtures::quadrants(128, 96), 6), 6, 64));
  const std::optional<Bitmap> thumb = decodeEmbeddedThumbnail(dir / "t.heic");
  ASSERT_TRUE(thumb.has_value());
  // The long side of 64 shows that the thumbnail item was read, as the main image is 128 wide;
  // being wider than high shows that the quarter turn was applied.
  EXPECT_EQ(std::max(thumb->width, thumb->height), 64);
  EXPECT_GT(thumb->width, thumb->height);
  expectUpright(*thumb, "heic thumbnail");
  ASSERT_TRUE(fixtures::writeHeic(dir / "none.heic", fixtures::quadrants(64, 48)));
  EXPECT_FALSE(decodeEmbeddedThumbnail(dir / "none.heic").has_value());
}

TEST(DecodeTest, FormatsAreRecognisedByContent) {
  fixtures::TempDir dir;
  fixtures::writeJpeg(dir / "jpeg.png", fixtures::solid(8, 8, 1, 2, 3));
  fixtures::writePng(dir / "png.jpg", fixtures::solid(8, 8, 1, 2, 3));
  fixtures::writeTiff(dir / "tiff.bin", fixtures::solid(8, 8, 1, 2, 3));
  // DNG is built on TIFF, so this file also opens like a TIFF and has to be told apart by more
  // than its first bytes.
  fixtures::writeGreyDng(dir / "raw.tif", 64, 64, 0.2f);
  dir.write("gif.x", "GIF89a\x01\x00\x01\x00");
  // The length is given because the literal contains NULs: without it the string would stop after
  // five bytes, short of the WEBP mark.
  dir.write("webp.x", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));
  dir.write("text.jpg", "not an image at all, just words\n");
  struct Case {
    const char* name;
    ImageType type;
    const char* extension;
  };
  const Case cases[] = {{"jpeg.png", ImageType::Jpeg, "jpg"}, {"png.jpg", ImageType::Png, "png"},
                        {"tiff.bin", ImageType::Tiff, "tif"}, {"raw.tif", ImageType::Raw, "dng"},
                        {"gif.x", ImageType::Gif, "gif"},     {"webp.x", ImageType::WebP, "webp"},
                        {"text.jpg", ImageType::Unknown, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(detectImageType(dir / c.name), c.type) << c.name;
    EXPECT_EQ(preferredExtension(c.type), c.extension) << c.name;
  }
  // A file named wrongly still decodes with the right codec.
  EXPECT_EQ(decodeImage(dir / "jpeg.png").width, 8);
  EXPECT_EQ(decodeImage(dir / "png.jpg").width, 8);
  // The extension is accepted in upper or lower case, with or without its leading dot.
  EXPECT_TRUE(isRawExtension("NEF"));
  EXPECT_TRUE(isRawExtension(".cr3"));
  EXPECT_FALSE(isRawExtension("jpg"));
}
