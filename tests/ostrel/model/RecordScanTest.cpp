// Photo records read straight from their written text (the catalog load's quick path) must read
// exactly as the JSON document reads them, and give up on every text in another form so that
// the document decides.

#include "fixtures/SamplePhotos.hpp"
#include "ostrel/base/JsonCursor.hpp"
#include "ostrel/model/Models.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

// The document's reading of a text, or nothing when it refuses it.
std::optional<Photo> documentReading(const std::string& text) {
  try {
    return fromJson<Photo>(text);
  } catch (const JsonError&) {
    return std::nullopt;
  }
}

// Whether the text reads straight; when it does, the reading must be the document's, down to the
// sign of a zero (hence the written texts are compared as well).
bool readsStraightAsTheDocument(const std::string& text) {
  Photo scanned;
  if (!scanJson(text, scanned)) {
    return false;
  }
  const std::optional<Photo> read = documentReading(text);
  EXPECT_TRUE(read.has_value()) << "read straight but refused by the document: " << text;
  if (read) {
    EXPECT_EQ(scanned, *read) << text;
    EXPECT_EQ(toJson(scanned), toJson(*read)) << text;
  }
  return true;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(RecordScanTest, WrittenRecordsReadStraightAsTheyWereWritten) {
  std::vector<Photo> photos;
  for (int i = 0; i < 240; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  photos.emplace_back(); // every optional absent, every list empty
  Photo unusual = fixtures::samplePhoto(7);
  unusual.capture = CaptureMetadata(std::nullopt, "  Lens  ", "2024:02:30 10:00:00");
  unusual.keywords = {"", "日本語 🙂", "a b"};
  unusual.recipe.exposure = -0.0;
  unusual.recipe.shadows = 1e-300;
  unusual.recipe.warmth = 1.0 / 3;
  unusual.stamp = Stamp{std::numeric_limits<std::int64_t>::max(), Date{-1e17}};
  photos.push_back(unusual);

  for (const Photo& photo : photos) {
    const std::string text = toJson(photo);
    Photo scanned;
    ASSERT_TRUE(scanJson(text, scanned)) << text;
    EXPECT_EQ(scanned, photo);
    EXPECT_EQ(toJson(scanned), text);
    EXPECT_TRUE(readsStraightAsTheDocument(text));
  }
}

TEST(RecordScanTest, OtherFormsAreLeftToTheDocument) {
  const std::string text = toJson(fixtures::samplePhoto(0));
  struct Case {
    std::string from, to;
    bool straight; // still read straight (and then as the document reads it)
  };
  const std::vector<Case> cases = {
      // Forms the document reads the same, which the scan still reads.
      {R"("capture":{"camera":"SONY ILCE-7M4",)", R"("capture":{"camera":null,)", true},
      {R"("stamp":{"bytes":24000000,"date":730000000.0},)", R"("stamp":null,)", true},
      {R"("exposure":-2.0,)", R"("exposure":-2,)", true},
      {R"("exposure":-2.0,)", R"("exposure":-0,)", true},
      {R"("exposure":-2.0,)", R"("exposure":-25E-1,)", true},
      {R"("keywords":["Hangzhou","wedding","风景"])", R"("keywords":[])", true},
      // Forms the document reads, not written by this program.
      {R"({"id")", R"({ "id")", false},
      {R"("rating":0,"flag":-1,)", R"("flag":-1,"rating":0,)", false},
      {R"("rating":0,)", R"("rating":0,"unknown":true,)", false},
      {R"("rating":0,)", R"("rating":0,"rating":3,)", false},
      {R"("color":"")", R"("color":"\u0052ed")", false},
      {R"("mixer":{"values":{"blue")",
       R"("mixer":{"values":{"orange":{"hue":0.0,"saturation":0.0,"lightness":0.0},"blue")", false},
      {R"("rotation":0,)", R"("rotation":0,"straighten":null,)", false},
      // Texts the document refuses.
      {R"("rating":0,)", R"("rating":0.0,)", false},
      {R"("rating":0,)", R"("rating":0e0,)", false},
      {R"("rating":0,)", R"("rating":4294967296,)", false},
      {R"("rating":0,)", R"("rating":"0",)", false},
      {R"("rating":0,)", R"("rating":01,)", false},
      {R"("rating":0,)", R"("rating":-,)", false},
      {R"("rating":0,)", R"("rating":,)", false},
      {R"("exposure":-2.0,)", R"("exposure":1e400,)", false},
      {R"("exposure":-2.0,)", R"("exposure":-0e400,)", false},
      {R"("exposure":-2.0,)", R"("exposure":1e-300,)", true},
      {R"("exposure":-2.0,)", R"("exposure":-0.1234567890123456789e2,)", true},
      {R"("exposure":-2.0,)", R"("exposure":0e301,)", false},
      {R"("exposure":-2.0,)", R"("exposure":1.,)", false},
      {R"("exposure":-2.0,)", R"("exposure":.5,)", false},
      {R"("exposure":-2.0,)", R"("exposure":null,)", false},
      {R"("stamp":{"bytes":24000000,)", R"("stamp":{"bytes":9223372036854775808,)", false},
      {R"("version":1,)", R"("version":2,)", false},
      {R"("direction":"top")", R"("direction":"up")", false},
      {R"("id":"00000000-)", R"("id":"0000000G-)", false},
      {R"("color":"")", "\"color\":\"\x01\"", false},
      {R"("color":"")", "\"color\":\"\xC3\x28\"", false},
      // Strings are checked eight bytes at a time: a stop anywhere in a long one counts.
      {R"("Portfolio 2024")", "\"Portfolio \xC3\xA9 2024 \xE6\x97\xA5\xF0\x9F\x99\x82\"", true},
      {R"("Portfolio 2024")", "\"Portfolio\x1F 2024\"", false},
      {R"("Portfolio 2024")", R"("Portfolio 20\u0032")", false},
      {R"("Portfolio 2024")", "\"Portfolio \xED\xA0\x80 2024\"", false},   // a surrogate
      {R"("Portfolio 2024")", "\"Portfolio \xC0\x80 2024\"", false},        // overlong
      {R"("Portfolio 2024")", "\"Portfolio \xF4\x90\x80\x80 2024\"", false}, // past U+10FFFF
      {R"("Portfolio 2024")", "\"Portfolio 2024\xE4\xBD\"", false},         // cut short
      {R"("Portfolio 2024")", "\"Portfolio 2024\xBD\"", false},              // no lead byte
      {R"("rating":0,)", "\"rating\":0,\xC3\xA9", false}, // outside a string
      {R"("keywords":[)", R"("keywords":[,)", false},
      {R"("editedFields":["color","rating"]})", R"("editedFields":["color","rating"]} )", false},
      {R"("editedFields":["color","rating"]})", R"("editedFields":["color","rating"]}{})", false},
      {R"("editedFields":["color","rating"]})", R"("editedFields":["color","rating"])", false},
      {R"("editedFields":["color","rating"]})", R"("editedFields":["color",true]})", false},
  };
  for (const Case& example : cases) {
    const std::string changed = replaced(text, example.from, example.to);
    EXPECT_EQ(readsStraightAsTheDocument(changed), example.straight) << changed;
  }
}

// Texts one small edit away from written records: whatever the scan reads, the document reads
// the same way.
TEST(RecordScanTest, EditedTextsReadStraightOnlyAsTheDocumentReadsThem) {
  const std::string alphabet = "{}[],:\"\\-+.0123456789eEnultrfas \x01\x7F\xC3\xA9";
  std::mt19937 random(20261217);
  int straight = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = toJson(fixtures::samplePhoto(i % 12));
    std::uniform_int_distribution<std::size_t> position(0, text.size() - 1);
    const std::size_t at = position(random);
    const char byte = alphabet[random() % alphabet.size()];
    switch (random() % 4) {
    case 0:
      text[at] = byte;
      break;
    case 1:
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
      break;
    case 2:
      text.erase(at, 1 + random() % 4);
      break;
    default:
      text.insert(at, text.substr(position(random), 1 + random() % 12));
      break;
    }
    straight += readsStraightAsTheDocument(text) ? 1 : 0;
  }
  // Many edits (a digit for a digit, a letter in a name) keep the written form.
  EXPECT_GT(straight, 300);
}

// Numbers read straight (the short forms in one pass, the rest by the general reading) read as
// JsonNumber reads them, to the bit, and end where its reading ends; integers only where it
// reads an integer that fits.
TEST(RecordScanTest, NumbersReadStraightAsTheGeneralReading) {
  std::vector<std::string> texts = {
      "0", "-0", "0.0", "-0.0", "7", "-7", "01", "1.", ".5", "-", "1e5", "1.5E-3", "0.1",
      "-0.15000000000000002", "730000001.37", "9007199254740992.5", "9007199254740993",
      "0.9007199254740993", "0.12345678901234567890", "1234567890123456789",
      "12345678901234567890", "9223372036854775807", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
      "0.0000000000000000001", "0.00000000000000000001", "12345678.12345678", "99999999.9",
      "0.00000000000000000000001", "1.0000000000000000000000", "3.14159265358979x"};
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 20000; ++i) {
    // Digit strings of every length around the short form's limits, some with a point.
    std::string text = random() % 3 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 24);
    const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) {
        text += '.';
      }
      text += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(text + (random() % 5 == 0 ? "]" : ","));
    if (const double value = std::bit_cast<double>(random()); std::isfinite(value)) {
      texts.push_back(toJson(value));
    }
  }
  for (const std::string& text : texts) {
    JsonCursor general(text);
    JsonNumber number;
    const bool read = general.number(number);
    JsonCursor straight(text);
    double real = 0;
    std::optional<double> expected;
    if (read && number.kind != JsonNumber::Kind::tooBig) {
      expected = number.kind == JsonNumber::Kind::signedInteger
                     ? static_cast<double>(number.signedValue)
                 : number.kind == JsonNumber::Kind::unsignedInteger
                     ? static_cast<double>(number.unsignedValue)
                     : number.realValue;
    }
    ASSERT_EQ(scan(straight, real), expected.has_value()) << text;
    if (expected) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(real), std::bit_cast<std::uint64_t>(*expected))
          << text;
      // Both stop at the same place: what follows reads the same.
      EXPECT_EQ(straight.atEnd(), general.atEnd()) << text;
      EXPECT_EQ(straight.take(','), general.take(',')) << text;
      EXPECT_EQ(straight.take(']'), general.take(']')) << text;
    }
    std::int64_t integer = 0;
    JsonCursor whole(text);
    const bool fits =
        read && (number.kind == JsonNumber::Kind::signedInteger ||
                 (number.kind == JsonNumber::Kind::unsignedInteger &&
                  number.unsignedValue <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}));
    ASSERT_EQ(scan(whole, integer), fits) << text;
    if (fits) {
      EXPECT_EQ(integer, number.kind == JsonNumber::Kind::signedInteger
                             ? number.signedValue
                             : static_cast<std::int64_t>(number.unsignedValue))
          << text;
    }
  }
}

TEST(RecordScanTest, ListsOfRecordsAreCountedFirstWithinTheirText) {
  // The count ahead of a list: written strings hold no escapes, so brackets and commas inside
  // them are text.
  const std::vector<std::pair<std::string, JsonCursor::ArrayExtent>> cases = {
      {"[]", {0, 2}},
      {"[1]", {1, 3}},
      {R"([{"a":[1,2]},{"b":"x,]"},[3]])", {3, 29}},
      {R"([[],[]],5)", {2, 7}},
      {R"(["a","b")", {0, 0}},
      {R"(["a)", {0, 0}},
      {"{}", {0, 0}},
  };
  for (const auto& [text, expected] : cases) {
    const JsonCursor::ArrayExtent extent = JsonCursor(text).arrayAhead();
    EXPECT_EQ(extent.elements, expected.elements) << text;
    EXPECT_EQ(extent.bytes, expected.bytes) << text;
  }

  std::vector<Photo> photos;
  for (int i = 0; i < 300; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  std::vector<Photo> scanned;
  ASSERT_TRUE(scanJson(toJson(photos), scanned));
  EXPECT_EQ(scanned, photos);
  EXPECT_EQ(scanned.capacity(), photos.size());

  // A hostile list of many tiny elements reserves no more than a few times its own text.
  std::string tiny = "[1";
  for (int i = 0; i < 100'000; ++i) {
    tiny += ",1";
  }
  tiny += "]";
  EXPECT_FALSE(scanJson(tiny, scanned));
  EXPECT_LE(scanned.capacity() * sizeof(Photo), tiny.size() * 4);
}

} // namespace
