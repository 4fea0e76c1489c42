// Photo records read straight from their written text (the catalog load's quick path) must read
// exactly as the JSON document reads them, and give up on every text in another form so that
// the document decides.

#include "fixtures/SamplePhotos.hpp"
#include "ostrel/base/JsonCursor.hpp"
#include "ostrel/model/Models.hpp"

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
