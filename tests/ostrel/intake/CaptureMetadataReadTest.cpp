// Reading capture metadata from image properties: the capture-time and camera-name rules on
// property dictionaries, and the guarded read of a real original's properties.

#include "fixtures/Errors.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <stop_token>

namespace {

using fixtures::errorOf;
using namespace ostrel;
using imaging::PropertyDictionary;
using imaging::PropertyValue;
namespace property = imaging::property;

PropertyValue text(std::string value) {
  return {std::move(value)};
}

// An empty argument leaves its key out entirely, so passing {} stands for an image without that
// block rather than one with an empty block. The pixel width is there in either case, so the
// result is never an empty dictionary.
PropertyDictionary withFields(PropertyDictionary tiff, PropertyDictionary exif) {
  PropertyDictionary properties;
  properties.emplace(property::pixelWidth, PropertyValue{std::int64_t{10}});
  if (!tiff.empty())
    properties.emplace(property::tiffDictionary, PropertyValue{std::move(tiff)});
  if (!exif.empty())
    properties.emplace(property::exifDictionary, PropertyValue{std::move(exif)});
  return properties;
}

// A missing make or model adds no key, which differs from a blank string that is present but holds
// only spaces. With both missing, the TIFF dictionary stays empty and withFields drops it.
PropertyDictionary camera(std::optional<std::string> make, std::optional<std::string> model) {
  PropertyDictionary tiff;
  if (make)
    tiff.emplace(property::make, text(*make));
  if (model)
    tiff.emplace(property::model, text(*model));
  return withFields(std::move(tiff), {});
}

// The text goes in unchanged, so malformed times reach the parser exactly as a case spells them.
PropertyDictionary capturedAt(std::string dateTimeOriginal) {
  PropertyDictionary exif;
  exif.emplace(property::dateTimeOriginal, text(std::move(dateTimeOriginal)));
  return withFields({}, std::move(exif));
}

} // namespace

TEST(CaptureMetadataReadTest, CaptureTimeFromTheCamerasForm) {
  struct Case {
    const char* exif;
    std::optional<std::string> captured;
  };
  // The whole text must match the colon form and name a real moment. February 29 passes in 2024
  // and in 2000 (divisible by 400), but not in 2023 or in 1900 (divisible by 100 only). A trailing
  // offset or fraction refuses the whole value instead of being cut off, as do hour 24, second 60
  // and April 31.
  const Case cases[] = {
      {"2024:02:29 13:05:09", "2024-02-29 13:05:09"},
      {"2023:02:29 13:05:09", std::nullopt},
      {"1900:02:29 00:00:00", std::nullopt},
      {"2000:02:29 00:00:00", "2000-02-29 00:00:00"},
      {"0000:00:00 00:00:00", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
      {"2024:02:29 13:05:09+01:00", std::nullopt},
      {"2024:02:29 13:05:09.123", std::nullopt},
      {"2024-02-29 13:05:09", std::nullopt},
      {"2024:02:28 24:00:00", std::nullopt},
      {"2024:02:28 23:59:60", std::nullopt},
      {"2024:04:31 10:00:00", std::nullopt},
      {"2024:12:31 23:59:59", "2024-12-31 23:59:59"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CaptureMetadata(capturedAt(c.exif)).captured, c.captured) << c.exif;
}

TEST(CaptureMetadataReadTest, CameraNameFromMakeAndModel) {
  struct Case {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> camera;
  };
  const std::string long180(180, 'm');
  // Both parts are trimmed first, and a blank one counts as missing. The make is put in front
  // unless the model already begins with it, ignoring case: "Acme" with "ACME X1" stays "ACME X1",
  // while "ACME CORPORATION" does not begin "ACME Z1", so both are joined. The limit of 180
  // applies to the joined name: 180 + 1 + 180 characters are cut back to the make alone.
  const Case cases[] = {
      {std::nullopt, "X1", "X1"},
      {"Acme", std::nullopt, "Acme"},
      {"Acme", "ACME X1", "ACME X1"},
      {"Acme", "X1", "Acme X1"},
      {"ACME CORPORATION", "ACME Z1", "ACME CORPORATION ACME Z1"},
      {"  Acme \n", " X1  ", "Acme X1"},
      {"   ", "X1", "X1"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::string(300, 'x'), std::string(180, 'x')},
      {std::string(180, 'a'), long180, std::string(180, 'a')},
  };
  for (const Case& c : cases) {
    const CaptureMetadata record(camera(c.make, c.model));
    EXPECT_EQ(record.camera, c.camera) << c.make.value_or("-") << " / " << c.model.value_or("-");
    EXPECT_EQ(record.lens, std::nullopt);
    EXPECT_EQ(record.captured, std::nullopt);
  }
}

TEST(CaptureMetadataReadTest, FieldsOfOtherKindsCountAsMissing) {
  PropertyDictionary tiff;
  tiff.emplace(property::make, PropertyValue{std::int64_t{42}});
  tiff.emplace(property::model, text("X1"));
  PropertyDictionary exif;
  exif.emplace(property::lensModel, text("    "));
  exif.emplace(property::dateTimeOriginal, PropertyValue{2024.0});
  const CaptureMetadata record(withFields(std::move(tiff), std::move(exif)));
  // The numeric make is not turned into text, so the camera is "X1" and not "42 X1". The blank
  // lens and the numeric time both end up absent.
  EXPECT_EQ(record, CaptureMetadata(std::string("X1"), std::nullopt, std::nullopt));
  // Sub-dictionaries that are not dictionaries are treated as empty.
  PropertyDictionary odd;
  odd.emplace(property::tiffDictionary, text("Acme"));
  odd.emplace(property::exifDictionary, PropertyValue{imaging::PropertyList{text("x")}});
  EXPECT_EQ(CaptureMetadata(odd), CaptureMetadata());
}

TEST(CaptureMetadataReadTest, ReadsTheRecordOfARealOriginal) {
  fixtures::TempDir dir;
  fixtures::JpegOptions options;
  options.exif.make = "Acme";
  options.exif.model = "Acme Z1";
  options.exif.lensModel = " Acme 35mm ";
  options.exif.dateTimeOriginal = "2024:02:29 13:05:09";
  fixtures::writeJpeg(dir / "a.jpg", fixtures::solid(16, 16, 1, 2, 3), options);
  // Built only after the JPEG is written, so the photo describes a file that exists.
  const Photo photo(dir / "a.jpg");
  // The model already begins with the make, so "Acme" is not repeated, and the lens loses its
  // outer spaces.
  EXPECT_EQ(CaptureMetadata::read(photo),
            CaptureMetadata(std::string("Acme Z1"), std::string("Acme 35mm"),
                            std::string("2024-02-29 13:05:09")));
  // Without EXIF sub-IFD fields: a camera, no lens, no time.
  fixtures::JpegOptions bare;
  bare.exif.make = "Acme";
  bare.exif.model = "X1";
  fixtures::writeJpeg(dir / "b.jpg", fixtures::solid(16, 16, 1, 2, 3), bare);
  EXPECT_EQ(CaptureMetadata::read(Photo(dir / "b.jpg")),
            CaptureMetadata(std::string("Acme X1"), std::nullopt, std::nullopt));
  // The whole dictionary is returned for other readers.
  const PropertyDictionary properties = photo.readImageProperties();
  EXPECT_EQ(*properties.at(std::string(property::pixelWidth)).integer(), 16);
}

TEST(CaptureMetadataReadTest, ReadingIsGuarded) {
  fixtures::TempDir dir;
  dir.write("note.jpg", "a text file with a photo extension\n");
  // Constructed outside errorOf: making a Photo from undecodable content must succeed, and only
  // reading its properties fails.
  const Photo note(dir / "note.jpg");
  EXPECT_EQ(errorOf([&] { note.readImageProperties(); }), "无法读取照片信息");
  EXPECT_EQ(errorOf([&] { CaptureMetadata::read(note); }), "无法读取照片信息");

  fixtures::writeJpeg(dir / "a.jpg", fixtures::solid(16, 16, 1, 2, 3));
  // This one object is kept while the file beneath it is first replaced and then removed, so each
  // later read compares the changed disk with the original JPEG.
  const Photo photo(dir / "a.jpg");
  // Replaced by a file of another size: the original check refuses before anything is read.
  dir.write("a.jpg", "short");
  EXPECT_EQ(errorOf([&] { photo.readImageProperties(); }), "请重新关联原片");
  std::filesystem::remove(dir / "a.jpg");
  // A missing original has its own message, distinct from the one for a changed original.
  EXPECT_EQ(errorOf([&] { photo.readImageProperties(); }), "原片离线或无法读取");

  fixtures::writeJpeg(dir / "c.jpg", fixtures::solid(16, 16, 1, 2, 3));
  std::stop_source stop;
  // Stopping before the read starts makes the outcome independent of timing. The JPEG itself is
  // valid, so cancellation is the only expected reason to throw.
  stop.request_stop();
  EXPECT_THROW(Photo(dir / "c.jpg").readImageProperties(CancelToken(stop.get_token())), Cancelled);
}
