/*
 * Pins down how camera name, lens name and capture time are cleaned before they are stored. The
 * static helpers timestamp and displayName return nullopt for unusable input, and the constructor
 * and the JSON reader are held to the same rules. Bad text therefore empties one field, while a
 * JSON value of the wrong type throws.
 */
#include "ostrel/model/CaptureMetadata.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostrel;

TEST(CaptureMetadataTest, TimestampAcceptsOnlyRealCanonicalTimes) {
  struct Case {
    const char* text;
    char separator;
    std::optional<std::string> expected;
  };
  // The separator describes the date part of the input; accepted results use dashes. Leap years
  // follow the Gregorian rule: 1900 is divisible by 100 but not by 400 and has no 29 February,
  // 2000 has one. Zero or blank dates count as no time. "2024:1:02 10:00:00 " is padded to the
  // normal 19 characters, so a length check alone would let it through.
  const Case cases[] = {
      {"2024:02:29 13:05:09", ':', "2024-02-29 13:05:09"},
      {"2023:02:29 13:05:09", ':', std::nullopt},
      {"1900:02:29 00:00:00", ':', std::nullopt},
      {"2000:02:29 00:00:00", ':', "2000-02-29 00:00:00"},
      {"2024-04-30 23:59:59", '-', "2024-04-30 23:59:59"},
      {"2024-04-31 12:00:00", '-', std::nullopt},
      {"0000:00:00 00:00:00", ':', std::nullopt},
      {"    :  :     :  :  ", ':', std::nullopt},
      {"2024:01:02 03:04:05+02:00", ':', std::nullopt},
      {"2024:01:02 03:04:05.25", ':', std::nullopt},
      {"2024-01-02 03:04:05", ':', std::nullopt},
      {"2024:01:02 03:04:05", '-', std::nullopt},
      {"2024:01:02 24:00:00", ':', std::nullopt},
      {"2024:01:02 23:59:60", ':', std::nullopt},
      {"2024:13:02 10:00:00", ':', std::nullopt},
      {"2024:01:00 10:00:00", ':', std::nullopt},
      {"2024:01:02T10:00:00", ':', std::nullopt},
      {"+024:01:02 10:00:00", ':', std::nullopt},
      {"2024:1:02 10:00:00 ", ':', std::nullopt},
      {"0001:01:01 00:00:00", ':', "0001-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureMetadata::timestamp(c.text, c.separator), c.expected) << c.text;
  }
  EXPECT_EQ(CaptureMetadata::timestamp(std::nullopt, ':'), std::nullopt);
}

TEST(CaptureMetadataTest, NamesAreTrimmedAndCutByCharacters) {
  // The trailing U+3000 is the ideographic space, so trimming must go beyond ASCII.
  EXPECT_EQ(CaptureMetadata::displayName("  \t Acme X1\n\u3000"), "Acme X1");
  EXPECT_EQ(CaptureMetadata::displayName(" \n\t "), std::nullopt);
  EXPECT_EQ(CaptureMetadata::displayName(""), std::nullopt);
  EXPECT_EQ(CaptureMetadata::displayName(std::nullopt), std::nullopt);
  EXPECT_EQ(CaptureMetadata::displayName(std::string(300, 'x')), std::string(180, 'x'));

  // 179 letters and then accented letters and flags: the cut keeps whole characters.
  const std::string accented = "e\xCC\x81";                    // e + combining acute
  const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"; // two regional indicators
  // The input has 181 characters and the cut leaves 180, which is 182 bytes because the accented
  // letter takes three. Cutting by bytes or code points would split it.
  EXPECT_EQ(CaptureMetadata::displayName(std::string(179, 'a') + accented + accented),
            std::string(179, 'a') + accented);
  EXPECT_EQ(CaptureMetadata::displayName(std::string(179, 'a') + flag + flag),
            std::string(179, 'a') + flag);
  // 0xFF cannot occur in UTF-8; it becomes U+FFFD and the rest of the name is kept.
  EXPECT_EQ(CaptureMetadata::displayName("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(CaptureMetadataTest, ConstructorNormalizesEveryField) {
  // The constructor expects the dashed form, so the colon date is dropped, not converted.
  const CaptureMetadata metadata(" Acme X1 ", "   ", "2024:05:06 07:08:09");
  EXPECT_EQ(metadata.camera, "Acme X1");
  EXPECT_EQ(metadata.lens, std::nullopt);
  EXPECT_EQ(metadata.captured, std::nullopt);
  EXPECT_EQ(CaptureMetadata(std::nullopt, "L", "2024-05-06 07:08:09").captured,
            "2024-05-06 07:08:09");
}

TEST(CaptureMetadataTest, JsonFormRoundTripsAndNormalizesOnReading) {
  EXPECT_EQ(toJson(CaptureMetadata{}), "{}");
  EXPECT_EQ(fromJson<CaptureMetadata>("{}"), CaptureMetadata{});

  const CaptureMetadata full("Acme X1", "Acme 50mm F1.8", "2024-05-06 07:08:09");
  EXPECT_EQ(toJson(full),
            R"({"camera":"Acme X1","lens":"Acme 50mm F1.8","captured":"2024-05-06 07:08:09"})");
  EXPECT_EQ(fromJson<CaptureMetadata>(toJson(full)), full);

  // Null counts as absent, the unknown key is ignored, and the colon date is discarded just as in
  // the constructor.
  const auto read = fromJson<CaptureMetadata>(
      R"({"camera":"  Acme X1 ","lens":null,"captured":"2024:05:06 07:08:09","other":1})");
  EXPECT_EQ(read, CaptureMetadata("Acme X1", std::nullopt, std::nullopt));

  for (const char* bad : {R"({"camera":1})", R"({"lens":["a"]})", R"({"captured":true})", "[]"}) {
    EXPECT_THROW(fromJson<CaptureMetadata>(bad), JsonError) << bad;
  }
}

} // namespace
