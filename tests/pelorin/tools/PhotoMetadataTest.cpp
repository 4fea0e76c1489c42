// The texts of the photo info sheet from image property dictionaries: the upright size, the
// profile name, the exposure line and what malformed values leave out; and one real file read
// end to end.

#include "pelorin/tools/PhotoMetadata.hpp"

#include "CameraOriginal.hpp"
#include "fixtures/CommaLocale.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using imaging::PropertyDictionary;
using imaging::PropertyList;
using imaging::PropertyValue;
using pelorin::PhotoMetadata;

// integer() and number() store different types on purpose: the cases below tell a whole 6 from a
// floating-point 6.
PropertyValue integer(std::int64_t value) {
  return PropertyValue{value};
}
PropertyValue number(double value) {
  return PropertyValue{value};
}
PropertyValue text(std::string value) {
  return PropertyValue{std::move(value)};
}

// Without an orientation the key is left out altogether, which is not the same as an entry of the
// wrong type.
PropertyDictionary sized(PropertyValue width, PropertyValue height,
                         std::optional<PropertyValue> orientation) {
  PropertyDictionary properties{{"PixelWidth", std::move(width)},
                                {"PixelHeight", std::move(height)}};
  if (orientation) {
    properties.emplace("Orientation", std::move(*orientation));
  }
  return properties;
}

PropertyDictionary withExif(PropertyDictionary exif) {
  return PropertyDictionary{{"{Exif}", PropertyValue{std::move(exif)}}};
}

// Orientations 5, 6 and 8 turn the picture by a quarter, so 6000 by 4000 reads as "4000 × 6000",
// while 1 and 4 keep the sides as stored. A height that is missing or floating-point gives no text
// at all, not half of one.
TEST(PhotoMetadataTest, DimensionsAreUprightAndNeedBothIntegers) {
  struct Case {
    PropertyDictionary properties;
    std::optional<std::string> dimensions;
  };
  const Case cases[] = {
      {sized(integer(6000), integer(4000), integer(6)), "4000 × 6000"},
      {sized(integer(6000), integer(4000), integer(5)), "4000 × 6000"},
      {sized(integer(6000), integer(4000), integer(8)), "4000 × 6000"},
      {sized(integer(6000), integer(4000), integer(1)), "6000 × 4000"},
      {sized(integer(6000), integer(4000), integer(4)), "6000 × 4000"},
      {sized(integer(6000), integer(4000), std::nullopt), "6000 × 4000"},
      // An orientation that is not an integer is as good as none.
      {sized(integer(6000), integer(4000), number(6)), "6000 × 4000"},
      {sized(integer(6000), integer(4000), text("6")), "6000 × 4000"},
      {sized(integer(6000), number(4000), integer(1)), std::nullopt},
      {PropertyDictionary{{"PixelWidth", integer(6000)}}, std::nullopt},
  };
  for (const Case& each : cases) {
    // The expected text is printed on failure to show which row of the table broke.
    EXPECT_EQ(PhotoMetadata(each.properties).dimensions, each.dimensions)
        << each.dimensions.value_or("none");
  }
}

TEST(PhotoMetadataTest, ProfileIsTrimmedAndCut) {
  // One character over the limit of 180, so exactly one has to be cut.
  const std::string long181(181, 'p');
  struct Case {
    PropertyValue name;
    std::optional<std::string> profile;
  };
  const Case cases[] = {
      {text("Display P3"), "Display P3"},     {text("  sRGB IEC61966-2.1 \n"), "sRGB IEC61966-2.1"},
      {text("    "), std::nullopt},           {text(""), std::nullopt},
      {text(long181), std::string(180, 'p')}, {integer(3), std::nullopt},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(PhotoMetadata(PropertyDictionary{{"ProfileName", each.name}}).profile, each.profile)
        << each.profile.value_or("none");
  }
}

// The parts come as focal length, aperture, time and ISO, joined by three spaces. An invalid part
// drops out without taking the others along, and when none is left there is no line at all, not an
// empty one.
TEST(PhotoMetadataTest, ExposureLineTakesTheValidPartsInOrder) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    PropertyDictionary exif;
    std::optional<std::string> exposure;
  };
  // A time becomes a fraction when its reciprocal is close to a whole number: 0.0166667 gives
  // about 59.9999 and reads "1/60 s", but 0.3 gives 3.33 and stays decimal. Focal lengths keep at
  // most one decimal, and the exact tie 105.25 goes to the even digit, 105.2. For ISO one text
  // entry spoils the whole list even when the first entry is a valid number, a bare integer is not
  // accepted in place of a list, and 800.7 loses its fraction instead of rounding up.
  const Case cases[] = {
      {{{"FocalLength", number(35)},
        {"FNumber", number(2.8)},
        {"ExposureTime", number(0.004)},
        {"ISOSpeedRatings", PropertyValue{PropertyList{integer(200), integer(400)}}}},
       "35 mm   ƒ/2.8   1/250 s   ISO 200"},
      {{{"ExposureTime", number(0.0166667)}}, "1/60 s"},
      {{{"ExposureTime", number(0.3)}}, "0.3 s"},
      {{{"ExposureTime", number(1)}}, "1 s"},
      {{{"ExposureTime", integer(2)}}, "2 s"},
      {{{"ExposureTime", number(0)}}, std::nullopt},
      {{{"ExposureTime", text("1/60")}}, std::nullopt},
      {{{"FocalLength", number(24.5)}, {"FNumber", number(0)}}, "24.5 mm"},
      {{{"FocalLength", number(-35)}, {"FNumber", number(11)}}, "ƒ/11"},
      {{{"FocalLength", number(infinity)}, {"ExposureTime", number(0.5)}}, "1/2 s"},
      {{{"FocalLength", number(std::nan(""))}}, std::nullopt},
      {{{"FocalLength", number(105.25)}}, "105.2 mm"},
      // ISO: only the first of a list of numbers, and only from 1 up.
      {{{"ISOSpeedRatings", PropertyValue{PropertyList{integer(0), integer(400)}}}}, std::nullopt},
      {{{"ISOSpeedRatings", PropertyValue{PropertyList{}}}}, std::nullopt},
      {{{"ISOSpeedRatings", PropertyValue{PropertyList{text("100")}}}}, std::nullopt},
      {{{"ISOSpeedRatings", PropertyValue{PropertyList{integer(100), text("x")}}}}, std::nullopt},
      {{{"ISOSpeedRatings", PropertyValue{PropertyList{number(800.7)}}}}, "ISO 800"},
      {{{"ISOSpeedRatings", integer(100)}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(PhotoMetadata(withExif(each.exif)).exposure, each.exposure)
        << each.exposure.value_or("none");
  }
  // An Exif entry that is not a dictionary counts as empty.
  EXPECT_EQ(PhotoMetadata(PropertyDictionary{{"{Exif}", integer(1)}}).exposure, std::nullopt);
}

// Under a comma-decimal locale (as Qt installs it for a German user) the texts keep their point.
TEST(PhotoMetadataTest, TextsIgnoreTheUsersNumericLocale) {
  // Stays in scope to the end of the test, so both texts below are made under the comma locale.
  fixtures::CommaLocale german;
  if (!german.active()) {
    // Without that locale the checks would pass and prove nothing, so the test is skipped with the
    // reason.
    GTEST_SKIP() << german.problem();
  }
  const PropertyDictionary exif{
      {"FocalLength", number(24.5)}, {"FNumber", number(2.8)}, {"ExposureTime", number(0.3)}};
  EXPECT_EQ(PhotoMetadata(withExif(exif)).exposure, "24.5 mm   ƒ/2.8   0.3 s");
  // Units are decimal: 3,450,000 bytes are 3.45 MB, rounded to one place. Binary units would give
  // about 3.3.
  EXPECT_EQ(pelorin::NumberText::fileSize(3'450'000), "3.5 MB");
}

TEST(PhotoMetadataTest, ReadsARealOriginal) {
  fixtures::TempDir dir;
  toolharness::writeCameraOriginal(dir / "DSCF0001.jpg");
  const ostrel::Photo photo(dir / "DSCF0001.jpg");

  // The values pass through a written file here, so the keys and types the reader delivers are
  // tested along with the texts.
  const PhotoMetadata metadata(photo.readImageProperties());
  // The file holds 60 by 40 pixels with orientation 6, so the sides are exchanged.
  EXPECT_EQ(metadata.dimensions, "40 × 60");
  EXPECT_EQ(metadata.camera, "Fujifilm X-T5");
  EXPECT_EQ(metadata.lens, "XF33mmF1.4 R LM WR");
  // The Exif date "2024:05:01" has colons, which become hyphens in the date and stay in the time.
  EXPECT_EQ(metadata.captured, "2024-05-01 10:20:30");
  EXPECT_EQ(metadata.exposure, "33 mm   ƒ/2.8   1/60 s   ISO 400");
}

} // namespace
