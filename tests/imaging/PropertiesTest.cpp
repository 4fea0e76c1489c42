// Reading an image's property dictionary and original size from headers: value kinds, the
// camera fields, colour-profile names, orientation, and the raw and HEIF paths.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/ImageProperties.hpp"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace imaging;

namespace {

// The pointer refers into the dictionary passed in, so it is only good while that dictionary
// lives. Null means the key is absent, which lets tests tell a missing entry from one of an
// unexpected kind.
const PropertyValue* find(const PropertyDictionary& d, std::string_view key) {
  const auto it = d.find(key);
  return it == d.end() ? nullptr : &it->second;
}

// A missing key, or a value that is not a dictionary, gives the shared empty dictionary, so
// chained lookups end in their own fallback instead of a null dereference. It is static because a
// reference is returned; otherwise the reference points into the caller's dictionary, which must
// outlive it.
const PropertyDictionary& sub(const PropertyDictionary& d, std::string_view key) {
  static const PropertyDictionary empty;
  const PropertyValue* v = find(d, key);
  return v != nullptr && v->dictionary() != nullptr ? *v->dictionary() : empty;
}

// An absent key and a value of another kind both give -1, which no test here expects, so either
// one fails the comparison.
std::int64_t integerAt(const PropertyDictionary& d, std::string_view key) {
  const PropertyValue* v = find(d, key);
  return v != nullptr && v->integer() != nullptr ? *v->integer() : -1;
}

// Returns a copy, so it can be called on a temporary dictionary, as the profile name checks do.
std::string textAt(const PropertyDictionary& d, std::string_view key) {
  const PropertyValue* v = find(d, key);
  return v != nullptr && v->text() != nullptr ? *v->text() : "<missing>";
}

double numberAt(const PropertyDictionary& d, std::string_view key) {
  const PropertyValue* v = find(d, key);
  return v != nullptr && v->number() != nullptr ? *v->number() : -1;
}

} // namespace

// Each field is read through the accessor of the kind it must have, so a right value stored as the
// wrong kind fails too.
TEST(PropertiesTest, JpegCameraFieldsKeepTheirKinds) {
  fixtures::TempDir dir;
  fixtures::JpegOptions options;
  options.exif.make = "Acme";
  options.exif.model = "Acme Z1";
  options.exif.lensModel = "Acme 35mm F2.8";
  options.exif.dateTimeOriginal = "2024:02:29 13:05:09";
  options.exif.exposureTime = 1.0 / 250;
  options.exif.fNumber = 2.8;
  options.exif.focalLength = 35;
  options.exif.iso = 400;
  fixtures::writeJpeg(dir / "a.jpg", fixtures::solid(40, 30, 10, 20, 30), options);
  const PropertyDictionary p = readImageProperties(dir / "a.jpg");
  EXPECT_EQ(integerAt(p, property::pixelWidth), 40);
  EXPECT_EQ(integerAt(p, property::pixelHeight), 30);
  EXPECT_EQ(integerAt(p, property::orientation), 1);
  // No profile was embedded, so the key must be absent, not present with an empty name.
  EXPECT_EQ(find(p, property::profileName), nullptr);
  const PropertyDictionary& tiff = sub(p, property::tiffDictionary);
  EXPECT_EQ(textAt(tiff, property::make), "Acme");
  EXPECT_EQ(textAt(tiff, property::model), "Acme Z1");
  const PropertyDictionary& exif = sub(p, property::exifDictionary);
  EXPECT_EQ(textAt(exif, property::lensModel), "Acme 35mm F2.8");
  EXPECT_EQ(textAt(exif, property::dateTimeOriginal), "2024:02:29 13:05:09");
  // 1/250 s is 0.004; the comparison tolerates a few units in the last place.
  EXPECT_DOUBLE_EQ(numberAt(exif, property::exposureTime), 0.004);
  EXPECT_DOUBLE_EQ(numberAt(exif, property::fNumber), 2.8);
  EXPECT_DOUBLE_EQ(numberAt(exif, property::focalLength), 35.0);
  const PropertyValue* iso = find(exif, property::isoSpeedRatings);
  // Both pointers are asserted, not just expected, because the comparison below dereferences them.
  ASSERT_NE(iso, nullptr);
  ASSERT_NE(iso->list(), nullptr);
  // The sensitivity is a list even for one value, and its element must be of the integer kind: 400
  // becomes a list holding the 64-bit integer 400.
  EXPECT_EQ(*iso->list(), PropertyList{PropertyValue{std::int64_t{400}}});
}

TEST(PropertiesTest, FileWithoutExifHasNoCameraDictionaries) {
  fixtures::TempDir dir;
  fixtures::writeJpeg(dir / "plain.jpg", fixtures::solid(8, 8, 1, 2, 3));
  const PropertyDictionary p = readImageProperties(dir / "plain.jpg");
  // Checked with find, since sub would return its empty dictionary here and hide whether the key
  // exists.
  EXPECT_EQ(find(p, property::tiffDictionary), nullptr);
  EXPECT_EQ(find(p, property::exifDictionary), nullptr);
  // Make and model without any EXIF sub-IFD field still give a TIFF dictionary alone.
  fixtures::JpegOptions options;
  options.exif.make = "Acme";
  options.exif.model = "X1";
  fixtures::writeJpeg(dir / "camera.jpg", fixtures::solid(8, 8, 1, 2, 3), options);
  const PropertyDictionary q = readImageProperties(dir / "camera.jpg");
  EXPECT_EQ(textAt(sub(q, property::tiffDictionary), property::model), "X1");
  EXPECT_EQ(find(q, property::exifDictionary), nullptr);
}

TEST(PropertiesTest, OrientationAndOriginalSize) {
  fixtures::TempDir dir;
  fixtures::writeOrientedJpeg(dir / "six.jpg", 6, 64, 48);
  const PropertyDictionary p = readImageProperties(dir / "six.jpg");
  // The fixture takes the upright size, 64 × 48; orientation 6 is a quarter turn, so the stored
  // pixels are 48 × 64. The properties report the stored sides and originalSize the upright ones.
  EXPECT_EQ(integerAt(p, property::pixelWidth), 48); // as stored
  EXPECT_EQ(integerAt(p, property::pixelHeight), 64);
  EXPECT_EQ(integerAt(p, property::orientation), 6);
  EXPECT_EQ(integerAt(sub(p, property::tiffDictionary), property::orientation), 6);
  EXPECT_EQ(originalSize(dir / "six.jpg"), (PixelSize{64, 48}));

  fixtures::writePng(dir / "a.png", fixtures::solid(30, 20, 1, 2, 3));
  // Stored as 20 × 30 with orientation 8, also a quarter turn, so the size expected below is 30 ×
  // 20.
  fixtures::writeTiff(dir / "a.tif", fixtures::solid(20, 30, 1, 2, 3), 8, fixtures::TiffColour::RGB,
                      {}, 8);
  fixtures::writeGreyDng(dir / "a.dng", 128, 96, 0.2f);
  EXPECT_EQ(originalSize(dir / "a.png"), (PixelSize{30, 20}));
  EXPECT_EQ(originalSize(dir / "a.tif"), (PixelSize{30, 20}));
  EXPECT_EQ(originalSize(dir / "a.dng"), (PixelSize{128, 96}));
}

// One embedded profile in each of JPEG, PNG and TIFF, as the name has to be found in each
// container.
TEST(PropertiesTest, ProfileNamesOfEmbeddedProfiles) {
  fixtures::TempDir dir;
  fixtures::JpegOptions options;
  options.icc = iccProfile(OutputSpace::DisplayP3);
  fixtures::writeJpeg(dir / "p3.jpg", fixtures::solid(8, 8, 1, 2, 3), options);
  EXPECT_EQ(textAt(readImageProperties(dir / "p3.jpg"), property::profileName), "Display P3");
  fixtures::writePng(dir / "srgb.png", fixtures::solid(8, 8, 1, 2, 3), 8, false,
                     iccProfile(OutputSpace::SRGB));
  EXPECT_EQ(textAt(readImageProperties(dir / "srgb.png"), property::profileName),
            "sRGB IEC61966-2.1");
  fixtures::writeTiff(dir / "p3.tif", fixtures::solid(8, 8, 1, 2, 3), 16, fixtures::TiffColour::RGB,
                      iccProfile(OutputSpace::DisplayP3));
  EXPECT_EQ(textAt(readImageProperties(dir / "p3.tif"), property::profileName), "Display P3");
}

TEST(PropertiesTest, RawAndHeifProperties) {
  fixtures::TempDir dir;
  fixtures::writeGreyDng(dir / "a.dng", 128, 96, 0.2f);
  const PropertyDictionary raw = readImageProperties(dir / "a.dng");
  EXPECT_EQ(integerAt(raw, property::pixelWidth), 128);
  EXPECT_EQ(integerAt(raw, property::pixelHeight), 96);
  EXPECT_EQ(textAt(sub(raw, property::tiffDictionary), property::make), "Pelorin");
  EXPECT_EQ(textAt(sub(raw, property::tiffDictionary), property::model), "Bayer Test");
  // The skip leaves the test here, so the raw checks have to come before it and only HEIC checks
  // may follow.
  if (!fixtures::canWriteHeic())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  ASSERT_TRUE(fixtures::writeHeic(dir / "a.heic", fixtures::quadrants(64, 48), 6));
  const PropertyDictionary heif = readImageProperties(dir / "a.heic");
  EXPECT_EQ(integerAt(heif, property::pixelWidth), 48); // displayed: libheif turns it
  EXPECT_EQ(integerAt(heif, property::pixelHeight), 64);
  // The sides are already those of the turned picture, so the orientation must read 1 or a caller
  // would turn it a second time.
  EXPECT_EQ(integerAt(heif, property::orientation), 1);
  EXPECT_EQ(originalSize(dir / "a.heic"), (PixelSize{48, 64}));
}

// The capture time of a raw that only LibRaw reads is the camera's own text, whatever the time
// zone of the process: here inside the hour that daylight saving skips in central Europe.
TEST(PropertiesTest, RawCaptureTimeIsTheCamerasTextInEveryTimeZone) {
  fixtures::TempDir dir;
  fixtures::DngOptions options;
  // On this date central European clocks go from 02:00 straight to 03:00, so 02:30 has no local
  // time there and a conversion through it would change the text.
  options.dateTimeOriginal = "2021:03:28 02:30:00";
  fixtures::writeGreyDng(dir / "a.dng", 64, 48, 0.2f, options);
  // The magic number of a BigTIFF: Exiv2 cannot read the file any more, LibRaw still can.
  std::fstream file(dir / "a.dng", std::ios::binary | std::ios::in | std::ios::out);
  // A TIFF's version number starts at offset 2: 42 is the character '*', and 43, BigTIFF, is '+'.
  // Opening for both reading and writing keeps the rest of the file.
  file.seekp(2);
  file.put('+');
  file.close();
  for (const char* zone :
       {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30"}) {
    // Each zone in a child process: the zone is process state.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    // The child must leave through _exit: unwinding would run the TempDir destructor and remove
    // the file the remaining zones still read.
    if (child == 0) {
      ::setenv("TZ", zone, 1);
      ::tzset();
      // Sent if reading throws, so the parent's failure message shows an error rather than an
      // empty text.
      std::string text = "<error>";
      try {
        const PropertyDictionary properties = readImageProperties(dir / "a.dng");
        text = textAt(sub(properties, property::exifDictionary), property::dateTimeOriginal);
      } catch (const ImagingError&) {
      }
      const bool sent = ::write(channel[1], text.data(), text.size()) == ssize_t(text.size());
      ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    char buffer[64] = {};
    // Blocks until the child writes or ends. The parent closed its own write end first; otherwise
    // a child that died silently would leave this read waiting forever.
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer - 1);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    // End of file and a failed read both become an empty string, which fails the comparison and
    // names the zone.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
              "2021:03:28 02:30:00")
        << zone;
  }
}

// Wrong content behind an image extension, an empty file and a missing one must all surface as the
// library's own error type.
TEST(PropertiesTest, NonImagesAreRefused) {
  fixtures::TempDir dir;
  dir.write("text.jpg", "just some words, not a photo\n");
  dir.write("empty.png", "");
  EXPECT_THROW(readImageProperties(dir / "text.jpg"), ImagingError);
  EXPECT_THROW(readImageProperties(dir / "empty.png"), ImagingError);
  EXPECT_THROW(readImageProperties(dir / "missing.jpg"), ImagingError);
  EXPECT_THROW(originalSize(dir / "text.jpg"), ImagingError);
}
