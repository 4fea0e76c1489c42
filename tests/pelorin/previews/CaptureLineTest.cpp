/*
 * Pins the one-line text that sums up a photo's file type and exposure data. Literal values go
 * straight into captureLine, which fixes how each part is written, the order of the parts and the
 * four spaces between them. captureLineOf then runs on files in a temporary folder, so reading the
 * EXIF and formatting it are checked together.
 */
#include "pelorin/previews/CaptureLine.hpp"

#include "fixtures/CommaLocale.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::captureLine;
using pelorin::captureLineOf;
using pelorin::CaptureValues;

// The reciprocal decides the form: 1/0.5 is 2, so 0.5 becomes a fraction, while 1/0.3 is 3.33, so
// 0.3 stays a decimal.
TEST(CaptureLineTest, ExposureTimesReadAsPhotographersWriteThem) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0.004, "1/250 s"},
      {0.3, "0.3 s"},
      {0.5, "1/2 s"},
      {1, "1 s"},
      {2, "2 s"},
      {1.0 / 3, "1/3 s"},
      {0.00025, "1/4000 s"},
      {0.0041, "0.0041 s"}, // 1/243.9…: not near a whole
                            // reciprocal
      {30, "30 s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(captureLine("jpg", {std::nullopt, std::nullopt, c.seconds, std::nullopt}),
              QString("JPG    ") + c.text)
        << c.seconds;
  }
}

TEST(CaptureLineTest, PartsInOrderAndOnlyWhenAboveZero) {
  EXPECT_EQ(captureLine("cr3", {35, 2.8, 0.004, 400}),
            QString::fromUtf8("CR3    35 mm    ƒ/2.8    1/250 s    ISO 400"));
  // The type is put in upper case whatever its spelling; 24.56789 rounds to two decimals, and 11
  // gets no trailing zeros.
  EXPECT_EQ(captureLine("Nef", {24.56789, 11, 0.5, 100}),
            QString::fromUtf8("NEF    24.57 mm    ƒ/11    1/2 s    ISO 100"));
  // Zero, negative and missing values are left out; the file type always stays first.
  EXPECT_EQ(captureLine("dng", {0, -1, 0, 0}), "DNG");
  EXPECT_EQ(captureLine("dng", {50, std::nullopt, std::nullopt, std::nullopt}), "DNG    50 mm");
  // Without an extension the empty type is still the first part.
  EXPECT_EQ(captureLine("", {}), "");
  // The separator after the empty type remains, hence the four leading spaces.
  EXPECT_EQ(captureLine("", {std::nullopt, std::nullopt, std::nullopt, 800}), "    ISO 800");
}

TEST(CaptureLineTest, ReadsTheExifOfRealFiles) {
  fixtures::TempDir dir;
  fixtures::JpegOptions full;
  full.exif.exposureTime = 0.004;
  full.exif.fNumber = 2.8;
  full.exif.focalLength = 35;
  full.exif.iso = 400;
  fixtures::writeJpeg(dir / "full.jpg", fixtures::solid(8, 8, 90, 90, 90), full);
  fixtures::JpegOptions isoZero;
  isoZero.exif.fNumber = 4;
  // A stored ISO of 0 must vanish from the line just as a literal 0 does.
  isoZero.exif.iso = 0;
  fixtures::writeJpeg(dir / "iso0.jpeg", fixtures::solid(8, 8, 90, 90, 90), isoZero);
  fixtures::writeJpeg(dir / "bare", fixtures::solid(8, 8, 90, 90, 90));
  fixtures::writeJpeg(dir / "noext", fixtures::solid(8, 8, 90, 90, 90), full);
  dir.write("damaged.cr3", "not a raw");

  // Under a comma-decimal locale (as Qt installs it for a German user) the line is the same.
  const fixtures::CommaLocale german;
  // The locale object lives to the end of the test, so it covers all the calls below; a number
  // formatted by locale would give ƒ/2,8 here.
  EXPECT_EQ(captureLineOf(dir / "full.jpg"),
            QString::fromUtf8("JPG    35 mm    ƒ/2.8    1/250 s    ISO 400"));
  EXPECT_EQ(captureLineOf(dir / "iso0.jpeg"), QString::fromUtf8("JPEG    ƒ/4"));
  EXPECT_EQ(captureLineOf(dir / "bare"), "");
  EXPECT_EQ(captureLineOf(dir / "noext"),
            QString::fromUtf8("    35 mm    ƒ/2.8    1/250 s    ISO 400"));
  // A file that cannot be read, or does not exist, still yields its type from the extension alone.
  EXPECT_EQ(captureLineOf(dir / "damaged.cr3"), "CR3");
  EXPECT_EQ(captureLineOf(dir / "missing.nef"), "NEF");
}

} // namespace
