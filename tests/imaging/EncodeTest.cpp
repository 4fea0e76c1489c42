// Encoding rendered bitmaps: files read back with the decoders and Exiv2 to check size, depth,
// embedded profile, exactly the requested camera fields, and byte-for-byte determinism.

#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageEncoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"

#include <cstring>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <set>

using namespace imaging;

namespace {

// An opaque gradient in four samples per pixel: the first grows with x, the second with y, the
// third stays at half, the last is full alpha. Both depths are derived from the same 16-bit
// values, so they show the same picture.
Bitmap testBitmap(int width, int height, SampleFormat format) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.format = format;
  // rowBytes() depends on width and format, so both must be set before the buffer is sized.
  b.data.resize(b.rowBytes() * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Dividing by the width rather than width − 1 keeps the ramp just under full scale: at width
      // 48 the last column is 47 * 65535 / 48 = 64169. The product is computed in int, which holds
      // it for x up to 32768.
      const std::uint16_t v[4] = {static_cast<std::uint16_t>(x * 65535 / width),
                                  static_cast<std::uint16_t>(y * 65535 / height), 0x8000, 0xFFFF};
      for (int c = 0; c < 4; ++c) {
        // Counts samples, not bytes. For U8 the two are the same; for 16 bits the byte offset is
        // twice this, and memcpy stores the sample in the machine's own byte order.
        const std::size_t i = static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c);
        if (format == SampleFormat::U8)
          b.row(y)[i] = static_cast<std::byte>(v[c] >> 8);
        else
          std::memcpy(b.row(y) + i * 2, &v[c], 2);
      }
    }
  return b;
}

// Goes through a string built from the iterator pair, so zero bytes inside the encoded file are
// kept and do not end it early.
std::filesystem::path save(const fixtures::TempDir& dir, const std::string& name,
                           const std::vector<std::uint8_t>& bytes) {
  return dir.write(name, std::string(bytes.begin(), bytes.end()));
}

// The EXIF keys of the file, leaving out a TIFF's own image-structure tags (size, samples,
// strips, profile…), which Exiv2 lists in the same IFD.
std::set<std::string> exifKeys(const std::filesystem::path& path) {
  // Orientation counts as structure here, so a file that carries it still passes as having no
  // camera fields. ExifTag is not in the set, which is why a test that writes Photo fields has to
  // expect it.
  static const std::set<std::string> structure = {"Exif.Image.ImageWidth",
                                                  "Exif.Image.ImageLength",
                                                  "Exif.Image.BitsPerSample",
                                                  "Exif.Image.Compression",
                                                  "Exif.Image.PhotometricInterpretation",
                                                  "Exif.Image.StripOffsets",
                                                  "Exif.Image.Orientation",
                                                  "Exif.Image.SamplesPerPixel",
                                                  "Exif.Image.RowsPerStrip",
                                                  "Exif.Image.StripByteCounts",
                                                  "Exif.Image.PlanarConfiguration",
                                                  "Exif.Image.Predictor",
                                                  "Exif.Image.ExtraSamples",
                                                  "Exif.Image.InterColorProfile"};
  auto image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  std::set<std::string> keys;
  // Only the main image directory and the Photo directory are looked at. Keys in other groups,
  // such as GPSInfo, are not collected, so an empty result speaks for these two groups alone.
  for (const auto& datum : image->exifData())
    if ((datum.groupName() == "Image" || datum.groupName() == "Photo") &&
        !structure.contains(datum.key()))
      keys.insert(datum.key());
  return keys;
}

} // namespace

TEST(EncodeTest, FormatsReadBackWithSizeDepthAndProfile) {
  fixtures::TempDir dir;
  struct Case {
    const char* name;
    EncodedFormat format;
    int bits;
    OutputSpace space;
    SampleFormat decoded;
    const char* profile;
  };
  // Each format appears once with sRGB and once with Display P3, and PNG and TIFF appear at both
  // depths. JPEG is listed at 8 bits only.
  const Case cases[] = {
      {"a.jpg", EncodedFormat::Jpeg, 8, OutputSpace::SRGB, SampleFormat::U8, "sRGB IEC61966-2.1"},
      {"b.jpg", EncodedFormat::Jpeg, 8, OutputSpace::DisplayP3, SampleFormat::U8, "Display P3"},
      {"a.png", EncodedFormat::Png, 8, OutputSpace::SRGB, SampleFormat::U8, "sRGB IEC61966-2.1"},
      {"b.png", EncodedFormat::Png, 16, OutputSpace::DisplayP3, SampleFormat::U16, "Display P3"},
      {"a.tif", EncodedFormat::Tiff, 8, OutputSpace::DisplayP3, SampleFormat::U8, "Display P3"},
      {"b.tif", EncodedFormat::Tiff, 16, OutputSpace::SRGB, SampleFormat::U16, "sRGB IEC61966-2.1"},
  };
  // The source has 16 bits, so the 8-bit cases also go through a reduction in the encoder. Width
  // and height differ, so swapping them would show.
  const Bitmap source = testBitmap(48, 32, SampleFormat::U16);
  for (const Case& c : cases) {
    // A fresh set of options for each case, with the camera fields left at their defaults; the
    // check for an empty key set below relies on that.
    EncodeOptions options;
    options.format = c.format;
    options.bitsPerSample = c.bits;
    options.space = c.space;
    const auto path = save(dir, c.name, encodeImage(source, options));
    const Bitmap back = decodeImage(path);
    EXPECT_EQ(back.width, 48) << c.name;
    EXPECT_EQ(back.height, 32) << c.name;
    EXPECT_EQ(back.format, c.decoded) << c.name;
    const PropertyDictionary p = readImageProperties(path);
    const auto it = p.find(property::profileName);
    // Has to be an ASSERT: it leaves the test before the next line dereferences an iterator that
    // points at nothing.
    ASSERT_NE(it, p.end()) << c.name;
    EXPECT_EQ(*it->second.text(), c.profile) << c.name;
    EXPECT_TRUE(exifKeys(path).empty()) << c.name << " carries metadata nobody asked for";
  }
  // sRGB-tagged lossless files give back their own values.
  const Bitmap tiff = decodeImage(dir / "b.tif");
  // Compares the whole buffer of 48 × 32 pixels at 8 bytes each, so one changed bit in any sample
  // fails. Only a lossless format at the source's depth, with no change of colour space, can meet
  // this.
  EXPECT_EQ(tiff.data, source.data);
}

TEST(EncodeTest, OnlyTheRequestedCameraFieldsAreWritten) {
  fixtures::TempDir dir;
  CameraFields camera;
  camera.make = "Acme";
  camera.model = "Z1";
  camera.lensModel = "Acme 50mm";
  camera.dateTimeOriginal = "2024:02:29 13:05:09";
  camera.exposureTime = 1.0 / 125;
  camera.fNumber = 1.8;
  camera.focalLength = 50;
  camera.isoSpeedRatings = {800};
  // Eight fields give nine keys: Exif.Image.ExifTag is the pointer from the main directory to the
  // Photo directory and has to exist once a Photo field is written.
  const std::set<std::string> expected = {"Exif.Image.Make",         "Exif.Image.Model",
                                          "Exif.Photo.LensModel",    "Exif.Photo.DateTimeOriginal",
                                          "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
                                          "Exif.Photo.FocalLength",  "Exif.Photo.ISOSpeedRatings",
                                          "Exif.Image.ExifTag"};
  for (EncodedFormat format : {EncodedFormat::Jpeg, EncodedFormat::Tiff}) {
    EncodeOptions options;
    options.format = format;
    options.camera = camera;
    const auto path = save(dir, format == EncodedFormat::Jpeg ? "c.jpg" : "c.tif",
                           encodeImage(testBitmap(16, 16, SampleFormat::U8), options));
    EXPECT_EQ(exifKeys(path), expected);
    const PropertyDictionary p = readImageProperties(path);
    const PropertyDictionary& exif = *p.at(std::string(property::exifDictionary)).dictionary();
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so 1/125 and 1.8 must survive as
    // exact fractions. A value that had passed through a float, such as 1.79999995, would fail.
    EXPECT_DOUBLE_EQ(*exif.at(std::string(property::exposureTime)).number(), 0.008);
    EXPECT_DOUBLE_EQ(*exif.at(std::string(property::fNumber)).number(), 1.8);
    EXPECT_EQ(*exif.at(std::string(property::dateTimeOriginal)).text(), "2024:02:29 13:05:09");
    EXPECT_EQ(*exif.at(std::string(property::isoSpeedRatings)).list(),
              PropertyList{PropertyValue{std::int64_t{800}}});
    // Decoding the pixels as well shows that the added metadata leaves the image readable.
    const Bitmap back = decodeImage(path);
    EXPECT_EQ(back.width, 16);
  }
  // Only some fields requested: only those appear.
  CameraFields partial;
  partial.model = "Z1";
  // The format is not set here, so this case runs with the encoder's default.
  EncodeOptions options;
  options.camera = partial;
  const auto path = save(dir, "p.jpg", encodeImage(testBitmap(16, 16, SampleFormat::U8), options));
  // Model sits in the main directory, so with no Photo field there must be no ExifTag pointer
  // either.
  EXPECT_EQ(exifKeys(path), std::set<std::string>{"Exif.Image.Model"});
}

TEST(EncodeTest, SameInputGivesSameBytesAndQualityMatters) {
  const Bitmap source = testBitmap(64, 64, SampleFormat::U8);
  CameraFields camera;
  camera.make = "Acme";
  for (EncodedFormat format : {EncodedFormat::Jpeg, EncodedFormat::Png, EncodedFormat::Tiff}) {
    EncodeOptions options;
    options.format = format;
    options.camera = camera;
    // Encodes twice within one run, with metadata included, so a time stamp or random identifier
    // in the output could show up as a difference. No stored reference file is involved.
    EXPECT_EQ(encodeImage(source, options), encodeImage(source, options));
  }
  EncodeOptions low;
  low.quality = 0.2;
  EncodeOptions high;
  high.quality = 1.0;
  // The two option sets differ in quality alone, so the smaller size can only come from that
  // setting.
  EXPECT_LT(encodeImage(source, low).size(), encodeImage(source, high).size());
}

TEST(EncodeTest, TransparencyIsKeptInPngAndTiff) {
  fixtures::TempDir dir;
  Bitmap b = testBitmap(8, 8, SampleFormat::U8);
  // With 8-bit samples, byte 3 of a row is the alpha of its first pixel; 0x40 is 64 of 255, about
  // a quarter opaque. The other pixels stay opaque.
  b.row(0)[3] = std::byte{0x40};
  for (EncodedFormat format : {EncodedFormat::Png, EncodedFormat::Tiff}) {
    EncodeOptions options;
    options.format = format;
    const auto path =
        save(dir, format == EncodedFormat::Png ? "t.png" : "t.tif", encodeImage(b, options));
    // Reads alpha only if the file decodes to 8 bits. With 16-bit samples, byte 3 would be half of
    // the second channel. The colour of the pixel is not compared.
    EXPECT_EQ(decodeImage(path).row(0)[3], std::byte{0x40});
  }
}
