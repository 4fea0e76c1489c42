/*
 * Checks that values survive the way to JSON text and back, and that malformed text and unsuitable
 * values end in a JsonError. A small record with its own write and read overloads passes through
 * toJson and fromJson, while other tests drive JsonWriter, JsonDocument and JsonNumber directly.
 * RapidJSON serves as the reference for string escaping and for number reading. Where the sign of
 * a zero or the last bit matters, doubles are compared by their bit patterns, because == takes 0.0
 * and -0.0 as equal. The generated strings and numbers come from fixed seeds, so a failing one
 * turns up again on the next run.
 */
#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonNumber.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

// A small record in the style every real record follows.
struct Sample {
  // The defaults show up in expected texts: a Sample{} is written with count 0, amount 0.0, an
  // empty name and an empty tag list.
  std::int64_t count = 0;
  double amount = 0;
  std::string name;
  // Absent is a state of its own, different from zero: an empty optional leaves no key in the
  // text.
  std::optional<double> extra;
  std::vector<std::string> tags;
  // Compares the doubles with ==, so a zero that lost its sign would pass here. The number tests
  // look at bits for that reason.
  bool operator==(const Sample&) const = default;
};

// The order of these calls is the key order of the text unless sorting is asked for, so moving a
// line changes the expected strings below. The optional is handed over unchecked, since the writer
// itself drops the key of an empty one.
void write(JsonWriter& out, const Sample& value) {
  out.beginObject();
  out.field("count", value.count);
  out.field("amount", value.amount);
  out.field("name", value.name);
  out.field("extra", value.extra);
  out.field("tags", value.tags);
  out.endObject();
}

// Lookup goes by key, so the order of these lines need not match the text. The require calls throw
// a JsonError for a missing key, a null or a wrong type. The optional call takes a missing key or
// a null as absent, but still throws for a wrong type.
void read(JsonValue in, Sample& value) {
  const JsonObject object = in.asObject();
  value.count = object.requireInt64("count");
  value.amount = object.requireDouble("amount");
  value.name = object.requireString("name");
  value.extra = object.optional<double>("extra");
  value.tags = object.require<std::vector<std::string>>("tags");
}

// The value travels as the one element of a list, so it is written and read inside a larger text
// and not as the root.
double roundTrip(double value) {
  return fromJson<std::vector<double>>(toJson(std::vector{value}))[0];
}

// With extra empty, the text goes straight from "name" to "tags", without a null in between.
// Reading it back has to give the empty optional again.
TEST(JsonTest, WritesKeysInOrderAndLeavesAbsentOptionalsOut) {
  const Sample sample{3, 0.5, "名前", std::nullopt, {"b", "a"}};
  EXPECT_EQ(toJson(sample), R"({"count":3,"amount":0.5,"name":"名前","tags":["b","a"]})");
  EXPECT_EQ(fromJson<Sample>(toJson(sample)), sample);

  Sample withExtra = sample;
  withExtra.extra = -2.25;
  EXPECT_EQ(fromJson<Sample>(toJson(withExtra)), withExtra);
}

// The same values written in another key order, to show that sorted texts agree.
struct Reordered {
  // Wraps the record so that overload resolution picks another write function for the same values.
  Sample sample;
};

// Exactly the reverse of the order used for Sample, so unsorted texts of the two differ and only
// sorting can make them equal.
void write(JsonWriter& out, const Reordered& value) {
  out.beginObject();
  out.field("tags", value.sample.tags);
  out.field("name", value.sample.name);
  out.field("extra", value.sample.extra);
  out.field("amount", value.sample.amount);
  out.field("count", value.sample.count);
  out.endObject();
}

TEST(JsonTest, SortedKeysAtEveryDepthInByteOrderWithValuesUnchanged) {
  // The quote and the line break in the name check that sorting moves a value with its escapes as
  // they were written, and 0.1 and 1e300 check the same for number texts.
  const Sample sample{3, 0.1, "\"名\"\n", 1e300, {"b", "a"}};
  const std::string sorted =
      R"({"amount":0.1,"count":3,"extra":1e300,"name":"\"名\"\n","tags":["b","a"]})";
  EXPECT_EQ(toJson(sample, KeyOrder::sorted), sorted);
  EXPECT_EQ(toJson(Reordered{sample}, KeyOrder::sorted), sorted);
  EXPECT_EQ(fromJson<Sample>(sorted), sample);

  // Nested objects inside arrays and maps are sorted too; keys compare by their UTF-8 bytes.
  const std::vector<std::map<std::string, Sample>> nested = {
      {{"ä", Sample{-1, -0.0, "", 5e-324, {}}}, {"B", Sample{}}, {"a", Sample{}}}};
  // B is byte 0x42, a is 0x61 and ä starts with 0xC3, hence this order, which is not that of a
  // dictionary. Inside each record count moves behind amount. The sign of -0.0 and the subnormal
  // 5e-324 come through, and the two default records have no "extra".
  EXPECT_EQ(toJson(nested, KeyOrder::sorted),
            R"([{"B":{"amount":0.0,"count":0,"name":"","tags":[]},)"
            R"("a":{"amount":0.0,"count":0,"name":"","tags":[]},)"
            R"("ä":{"amount":-0.0,"count":-1,"extra":5e-324,"name":"","tags":[]}}])");
  // Sorting concerns keys alone: list elements keep their places, so 2.5 stays ahead of 1.0.
  EXPECT_EQ(toJson(std::vector{2.5, 1.0}, KeyOrder::sorted), "[2.5,1.0]");
  // A root that is no object at all has nothing to sort and still has to be accepted.
  EXPECT_EQ(toJson(std::string("x"), KeyOrder::sorted), "\"x\"");
}

TEST(JsonTest, EncodedValuesAreSplicedInPlaceOfAValue) {
  const Sample sample{3, 0.1, "名", std::nullopt, {"b", "a"}};
  const std::string encoded = toJson(sample);
  JsonWriter out;
  out.beginObject();
  out.key("z");
  // Takes finished JSON text where a value is due. The writer still sets the comma before the next
  // key, as it does after a value it wrote itself.
  out.encoded(encoded);
  out.key("list");
  out.beginArray();
  out.encoded("[1,2]");
  out.encoded("true");
  out.integer(4);
  out.endArray();
  out.endObject();
  // take() hands out the text and leaves the writer ready for a new one, which the following calls
  // start without a clear().
  EXPECT_EQ(out.take(), R"({"z":)" + encoded + R"(,"list":[[1,2],true,4]})");

  // Sorting reaches into what was spliced.
  out.beginArray();
  out.encoded(encoded);
  out.endArray();
  EXPECT_EQ(out.take(KeyOrder::sorted), "[" + toJson(sample, KeyOrder::sorted) + "]");
  // An empty text is no JSON value. Splicing it would leave a hole where a value belongs, so it is
  // refused at the call.
  EXPECT_THROW(out.encoded(""), JsonError);
}

TEST(JsonTest, ReferencedValuesAreWrittenAsPiecesWithoutCopies) {
  const std::string photos = R"([{"id":1},{"id":2}])";
  // A fragment that is no JSON value by itself. It becomes valid only between the braces and the
  // comma listed in links.
  const std::string partA = R"("a":1,"b":2)";
  const std::string partB = R"("c":3)";
  const std::string_view links[] = {"{", partA, ",", partB, "}"};
  JsonWriter out;
  out.beginObject();
  out.key("photos");
  // The writer keeps a view of these bytes, so the string has to stay alive and unchanged until
  // the pieces have been used or the text taken.
  out.referenced(photos);
  out.key("links");
  // Several views together stand for one value, here an object put together from five fragments.
  out.referenced(links);
  out.key("n");
  out.integer(7);
  out.endObject();
  // Asking for the pieces does not use up the writer's content: the same text is still taken from
  // it further down.
  const std::vector<std::string_view> pieces = out.pieces();
  std::string joined;
  for (const std::string_view piece : pieces) {
    joined += piece;
  }
  const std::string expected = R"({"photos":[{"id":1},{"id":2}],"links":{"a":1,"b":2,"c":3},"n":7})";
  EXPECT_EQ(joined, expected);
  // The referenced texts are the caller's own bytes, not copies.
  EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(),
                          [&](std::string_view piece) { return piece.data() == photos.data(); }));
  // The second reference was given as a list, and its fragments too have to be passed on by
  // address.
  EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(),
                          [&](std::string_view piece) { return piece.data() == partB.data(); }));
  // One piece is refused where references stand; taking joins them, in either key order.
  EXPECT_THROW(out.text(), JsonError);
  EXPECT_EQ(out.take(), expected);
  out.beginArray();
  out.referenced(links);
  out.endArray();
  // The fragments have to be read as one object before its keys can be sorted, so this goes
  // through the joined text.
  EXPECT_EQ(out.take(KeyOrder::sorted), R"([{"a":1,"b":2,"c":3}])");
  out.beginArray();
  out.referenced(photos);
  out.endArray();
  // Drops a completed text that holds a reference. The text after it must come out as one plain
  // piece, with nothing left of the photos.
  out.clear();
  out.beginArray();
  out.endArray();
  EXPECT_EQ(out.pieces(), std::vector<std::string_view>{"[]"});
}

TEST(JsonTest, AWriterMakesTextAfterTextInTheSameMemory) {
  const Sample sample{3, 0.1, "名", 2.5, {"b"}};
  JsonWriter out;
  // Asks for far more room than the record needs. The reservation must not show in the text.
  out.reserve(1 << 20);
  write(out, sample);
  // text() shows the content without taking it out, so clear() has to come before the next text.
  EXPECT_EQ(out.text(), toJson(sample));
  out.clear();
  out.beginArray();
  // An open array is not yet a text. The refusal does no harm to the writer: closing the array
  // afterwards makes the text complete.
  EXPECT_THROW(out.text(), JsonError);
  out.endArray();
  EXPECT_EQ(out.text(), "[]");
  EXPECT_EQ(out.take(), "[]");
}

// The unknown key holds a nested object with a list, which has to be skipped whole for "name"
// behind it to be found. The integer text 7 is accepted for a double.
TEST(JsonTest, ReadsAnyKeyOrderIgnoresUnknownKeysAndTakesNullAsAbsent) {
  const Sample sample = fromJson<Sample>(
      R"({"tags":[],"unknown":{"x":[1,2]},"name":"n","amount":7,"count":-4,"extra":null})");
  EXPECT_EQ(sample, (Sample{-4, 7.0, "n", std::nullopt, {}}));
}

TEST(JsonTest, RepeatedKeysTakeTheFirstOccurrenceWhateverTheReadingOrder) {
  const JsonDocument document(R"({"x":1,"y":2,"x":3,"z":null,"z":4,"y":5})");
  // One JsonObject answers the whole sequence of keys, so an earlier lookup could influence a
  // later one. Each call of the lambda starts with a new object.
  const auto read = [&document](std::vector<std::string_view> keys) {
    const JsonObject object = document.root().asObject();
    std::vector<std::optional<std::int64_t>> values;
    for (const std::string_view key : keys) {
      values.push_back(object.optional<std::int64_t>(key));
    }
    return values;
  };
  using Values = std::vector<std::optional<std::int64_t>>;
  // For "z" the first occurrence is null, which counts as absent. The later 4 must not step in for
  // it.
  EXPECT_EQ(read({"x", "y", "z"}), (Values{1, 2, std::nullopt}));
  EXPECT_EQ(read({"y", "x", "z"}), (Values{2, 1, std::nullopt}));
  EXPECT_EQ(read({"x", "x", "y", "y", "x"}), (Values{1, 1, 2, 2, 1}));
  // A key that does not occur, asked for first, must not spoil the lookups after it.
  EXPECT_EQ(read({"w", "x", "y", "z", "x"}), (Values{std::nullopt, 1, 2, std::nullopt, 1}));
}

TEST(JsonTest, DocumentsAliveAtTheSameTimeKeepTheirOwnValues) {
  // Parsing memory is reused between documents of a thread; overlapping, moved and failed
  // documents must not disturb each other.
  std::optional<JsonDocument> outer(std::in_place, R"({"name":"outer","tags":["a"]})");
  {
    const JsonDocument inner(R"({"name":"inner","tags":["b","c"]})");
    // Fails while two other documents are alive. Whatever memory the broken parse used, the inner
    // and outer values have to remain.
    EXPECT_THROW(JsonDocument("{\"broken\":"), JsonError);
    EXPECT_EQ(inner.root().asObject().requireString("name"), "inner");
  }
  JsonDocument moved = std::move(*outer);
  // Destroys the document that was moved from before the next one is parsed. If that gave up the
  // memory now belonging to moved, the parse below could overwrite its strings.
  outer.reset();
  const JsonDocument after(R"({"name":"after"})");
  EXPECT_EQ(moved.root().asObject().requireString("name"), "outer");
  EXPECT_EQ(moved.root().asObject().require<std::vector<std::string>>("tags"),
            std::vector<std::string>{"a"});
  EXPECT_EQ(after.root().asObject().requireString("name"), "after");
  // A text larger than the memory kept between documents.
  const std::string big = toJson(std::vector<std::string>(5000, std::string(100, 'x')));
  // The text has 515,001 bytes: 5000 quoted strings of 102 bytes, 4999 commas and two brackets.
  EXPECT_EQ(fromJson<std::vector<std::string>>(big).size(), 5000u);
  // A short text straight after the large one, to see that parsing goes on normally at the small
  // size.
  EXPECT_EQ(fromJson<std::vector<std::string>>(R"(["y"])"), std::vector<std::string>{"y"});
}

TEST(JsonTest, RefusesMalformedRecords) {
  // Each object differs from a readable record in one place, so a refusal can be put down to that
  // place. For integers the written form decides, not the value: 2.0 and 2e0 are refused although
  // both equal 2.
  const char* cases[] = {
      R"({"amount":1,"name":"n","tags":[]})",              // missing key
      R"({"count":null,"amount":1,"name":"n","tags":[]})", // null for a required key
      R"({"count":"1","amount":1,"name":"n","tags":[]})",  // string for an integer
      R"({"count":2.5,"amount":1,"name":"n","tags":[]})",  // fraction for an integer
      R"({"count":2.0,"amount":1,"name":"n","tags":[]})",  // fraction part for an integer
      R"({"count":2e0,"amount":1,"name":"n","tags":[]})",  // exponent for an integer
      R"({"count":9223372036854775808,"amount":1,"name":"n","tags":[]})", // beyond 64 bits
      R"({"count":1,"amount":true,"name":"n","tags":[]})",                // boolean for a number
      R"({"count":1,"amount":1,"name":"n","tags":[1]})",                  // number in a string list
      R"({"count":1,"amount":1,"name":"n","tags":{}})",                   // object for a list
      R"({"count":1,"amount":1,"name":"n","tags":[],"extra":"1"})",       // wrong optional type
      R"([1])",                                                           // not an object
  };
  for (const char* text : cases) {
    EXPECT_THROW(fromJson<Sample>(text), JsonError) << text;
  }
}

TEST(JsonTest, RefusesMalformedText) {
  // These fail in the parse itself, before any record is read. The rows that contain raw bytes are
  // split between UTF-8 faults inside strings, inside a key and outside both. The last row has to
  // end in an error and not in an exhausted stack.
  const std::string cases[] = {
      "",
      "{",
      R"({"a":1,})",
      "[1] [2]",
      "[NaN]",
      "[1e400]",
      "[01]",
      "// comment\n[1]",
      "[\"\xC3\x28\"]",         // invalid UTF-8 sequence
      "[\"\xED\xA0\x80\"]",     // encoded surrogate
      "[\"\xC0\xAF\"]",         // overlong form
      "[\"\xF4\x90\x80\x80\"]", // past U+10FFFF
      "[\"abcdefgh\xE4\xB8\"]", // truncated sequence after an ASCII run
      "{\"\xC3\x28\":1}",       // invalid UTF-8 in a key
      "[1,\xC3\xA9]",           // non-ASCII outside a string
      R"(["\ud800"])",          // lone escaped surrogate
      "[\"a\nb\"]",             // raw control character
      std::string(100000, '[')  // deeply nested
  };
  for (const std::string& text : cases) {
    // Only the first 20 bytes are shown on failure, because one of the texts has 100,000.
    EXPECT_THROW(JsonDocument{text}, JsonError) << text.substr(0, 20);
  }
}

TEST(JsonTest, IntegersAndDoublesFollowTheirOwnRules) {
  EXPECT_EQ(fromJson<std::int64_t>("-9223372036854775808"),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(fromJson<int>("-7"), -7);
  // 4294967296 is 2^32. Cut down to 32 bits it would read as 0, so the range has to be checked
  // before narrowing.
  EXPECT_THROW(fromJson<int>("4294967296"), JsonError);
  EXPECT_EQ(fromJson<double>("2"), 2.0);
  // This is 2^64 - 1, beyond a signed 64-bit integer but allowed for a double. Both sides round to
  // 2^64.
  EXPECT_EQ(fromJson<double>("18446744073709551615"), 18446744073709551615.0);
  EXPECT_TRUE(std::signbit(fromJson<double>("-0.0")));
  EXPECT_THROW(fromJson<double>("\"1\""), JsonError);
}

TEST(JsonTest, DoublesReadBackBitExactly) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1e308,
                                -1e308,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                2.2250738585072009e-308, // largest subnormal
                                0.1,
                                1.0 / 3.0,
                                5e-324,
                                123456789012345678.0,
                                756789123.123456789};
  std::mt19937_64 random(20261216);
  // Random bits reach the whole range of exponents, subnormals included. Patterns that stand for
  // NaN or an infinity are skipped because JSON cannot hold them.
  while (values.size() < 20000) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) {
      values.push_back(value);
    }
  }
  // Evenly spread bits seldom give numbers of ordinary size, so these are added separately.
  std::uniform_real_distribution<double> everyday(-1000, 1000);
  for (int i = 0; i < 5000; ++i) {
    values.push_back(everyday(random));
  }
  for (double value : values) {
    const double back = roundTrip(value);
    // Bits are compared so that -0.0 read back as 0.0 counts as a failure. ASSERT ends the test at
    // the first mismatch instead of reporting thousands.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value))
        << toJson(value);
  }
  EXPECT_EQ(toJson(0.1), "0.1");
  // The same 25,000 values once more as a single long list.
  EXPECT_EQ(fromJson<std::vector<double>>(toJson(values)), values);
}

TEST(JsonTest, RefusesToWriteNonFiniteNumbersAndInvalidText) {
  // JSON has no notation for these three, so the writer must throw rather than produce a text that
  // its own parser refuses.
  for (double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(toJson(value), JsonError);
  }
  // The byte 0xFF does not occur in UTF-8 at all.
  EXPECT_THROW(toJson(std::string("\xFF")), JsonError);
  JsonWriter out;
  out.beginObject();
  // The object is still open, so there is no complete text to hand out.
  EXPECT_THROW(out.take(), JsonError);
}

TEST(JsonTest, StringsKeepEscapesUnicodeAndEmbeddedNul) {
  // The zero byte is appended as a character because a string built from a literal ends at the
  // first zero. The final e with a combining accent has to stay two code points and not be merged
  // into é.
  const std::string text = std::string("tab\t quote\" slash\\ nul") + '\0' + " 中文 😀 e\xCC\x81";
  EXPECT_EQ(fromJson<std::string>(toJson(text)), text);
  EXPECT_EQ(fromJson<std::string>(R"("\u00e9\ud83d\ude00")"), "é😀");
}

// Strings and keys of plain text skip the escaping loop; every byte value at every place in an
// eight-byte word and in the tail must still come out as that loop writes it, or be refused
// alike when it is not UTF-8.
TEST(JsonTest, StringsAndKeysAreWrittenAsTheEscapingWriterWritesThem) {
  // The validating flag makes Key and String return false for text that is not UTF-8. That becomes
  // an empty result, the same as a JsonError gives in the other lambda, so refusals can be
  // compared like texts.
  const auto reference = [](const std::string& text) -> std::optional<std::string> {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                      rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
        writer(buffer);
    writer.StartObject();
    if (!writer.Key(text.data(), static_cast<rapidjson::SizeType>(text.size())) ||
        !writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()))) {
      return std::nullopt;
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
  };
  const auto ours = [](const std::string& text) -> std::optional<std::string> {
    try {
      JsonWriter out;
      out.beginObject();
      out.key(text);
      // The same text serves as key and as value, so both ways of writing it are compared at once.
      out.string(text);
      out.endObject();
      return out.take();
    } catch (const JsonError&) {
      return std::nullopt;
    }
  };
  std::vector<std::string> texts{"", "a", "0123456789ABCDEF0123456789abcdef-uuid", "~\x7F"};
  for (int byte = 0; byte < 256; ++byte) {
    // In a text of 17 bytes, places 0, 3 and 7 lie in the first eight-byte word, 8 and 12 in the
    // second, and 16 is the single byte of the tail.
    for (std::size_t at : {0, 3, 7, 8, 12, 16}) {
      std::string text(17, 'x');
      text[at] = static_cast<char>(byte);
      texts.push_back(text);
      // Cut off right behind the byte in question, which gives lengths 1, 4, 8, 9, 13 and 17, with
      // that byte as the last one.
      texts.push_back(text.substr(0, at + 1));
    }
  }
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
      // The bytes run from 0x1C to 0x81. The top two are continuation bytes without a start, so
      // some of these texts must be refused by both writers.
      c = static_cast<char>(0x1C + random() % 0x66); // a few controls, quotes and backslashes
    }
    texts.push_back(text);
  }
  texts.push_back("中文 😀 and more plain text after it");
  for (const std::string& text : texts) {
    // A refusal on one side and a text on the other count as a difference too.
    EXPECT_EQ(ours(text), reference(text)) << testing::PrintToString(text);
  }
}

TEST(JsonTest, ContainersUuidAndDate) {
  const std::map<std::string, std::set<std::string>> map = {{"b", {"y", "x"}}, {"a", {}}};
  EXPECT_EQ(toJson(map), R"({"a":[],"b":["x","y"]})");
  // The set folds the repeated "x" into one. Of the two "k" keys the first wins, as it does for
  // records, so "z" does not appear.
  EXPECT_EQ(
      (fromJson<std::map<std::string, std::set<std::string>>>(R"({"k":["x","x"],"k":["z"]})")),
      (std::map<std::string, std::set<std::string>>{{"k", {"x"}}}));

  const Uuid id = Uuid::random();
  EXPECT_EQ(toJson(id), "\"" + id.text() + "\"");
  EXPECT_EQ(fromJson<Uuid>(toJson(id)), id);
  // Lower case is accepted when reading, while text() gives upper case.
  EXPECT_EQ(fromJson<Uuid>("\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"").text(),
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_THROW(fromJson<Uuid>("\"not-a-uuid\""), JsonError);

  const Date date{787654321.123456789};
  // Compared without a tolerance: the date has to keep its full precision in JSON, unlike the ISO
  // text, which is written in whole seconds.
  EXPECT_EQ(fromJson<Date>(toJson(date)), date);
}

// What a number text reads as, as type and bits: "i" and the integer when it reads as an integer,
// "d" and the double's bits otherwise.
std::string numberReading(JsonValue value) {
  // Whether asInt64 throws decides the kind, so 1 and 1e0 give different results although their
  // values are equal.
  try {
    return std::string("i").append(std::to_string(value.asInt64()));
  } catch (const JsonError&) {
    return std::string("d").append(std::to_string(std::bit_cast<std::uint64_t>(value.asDouble())));
  }
}

// The same as the parser's own full-precision reading gives it.
std::string referenceReading(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  // An integer text above the signed 64-bit range, such as 9223372036854775808, fails this check
  // and is compared by the bits of its double.
  if (document.IsInt64()) {
    return std::string("i").append(std::to_string(document.GetInt64()));
  }
  return std::string("d").append(
      std::to_string(std::bit_cast<std::uint64_t>(document.GetDouble())));
}

TEST(JsonTest, NumbersReadAsTheFullPrecisionParserReadsThem) {
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "0.0",
                                    "-0.0",
                                    "1",
                                    "-1",
                                    "2147483647",
                                    "2147483648",
                                    "-2147483648",
                                    "-2147483649",
                                    "4294967295",
                                    "4294967296",
                                    "9223372036854775807",
                                    "9223372036854775808",
                                    "-9223372036854775808",
                                    "-9223372036854775809",
                                    "18446744073709551615",
                                    "18446744073709551616",
                                    "123456789012345678901234567890",
                                    "-123456789012345678901234567890",
                                    "1e0",
                                    "2E1",
                                    "1e-0",
                                    "0.1",
                                    "0.15000000000000003",
                                    "-1.9000000000000002",
                                    "730000001.37",
                                    "1.7976931348623157e308",
                                    "1.7976931348623158e308",
                                    "2.2250738585072014e-308",
                                    "2.2250738585072011e-308",
                                    "4.9406564584124654e-324",
                                    "5e-324",
                                    "1e-400",
                                    "-1e-400",
                                    "1e-99999999999",
                                    "0.000001234567890123456789",
                                    "9007199254740993",
                                    "9007199254740993.0",
                                    "9007199254740992.5",
                                    "123456789012345678.0",
                                    "0.30000000000000004",
                                    "100000000000000000000000",
                                    "1e23",
                                    "8.98846567431158e307",
                                    "1e22",
                                    "4.5e-22",
                                    "1.5E+3",
                                    "1E-3",
                                    "9007199254740992e-22",
                                    "9007199254740993e-22",
                                    "9007199254740992e22",
                                    "9999999999999999999",
                                    "-9999999999999999999",
                                    "0.000000000000000001",
                                    "1e0000000000000000000000000000001"};
  // Every double as the writer writes it, subnormals and both zeros included.
  std::mt19937_64 random(41);
  // The shortest texts of values at the ends of the range, among them both zeros and two
  // subnormals, join the handwritten ones.
  for (double value : {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                       -std::numeric_limits<double>::max(), 1e-310}) {
    texts.push_back(toJson(value));
  }
  while (texts.size() < 30000) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) {
      texts.push_back(toJson(value));
    }
  }
  for (const std::string& text : texts) {
    const JsonDocument document(text);
    // Stops at the first difference, since one fault could otherwise fill the log with up to
    // 30,000 lines.
    ASSERT_EQ(numberReading(document.root()), referenceReading(text)) << text;
  }
  // Inside a list the numbers are followed by a comma or a bracket instead of the end of the text.
  // This comparison cannot see the sign of a zero, so the two lines after it check that.
  EXPECT_EQ(fromJson<std::vector<double>>("[0.1,-0,18446744073709551616,-1e-400]"),
            (std::vector<double>{0.1, 0.0, 18446744073709551616.0, -0.0}));
  // The text -0 has the form of an integer, and integer zero has no sign. By contrast -1e-400 is a
  // real number too small for a double, and it keeps its sign as -0.0.
  EXPECT_FALSE(std::signbit(fromJson<double>("-0")));
  EXPECT_TRUE(std::signbit(fromJson<double>("-1e-400")));
}

TEST(JsonTest, ExtremeNumbersRoundCorrectlyOrAreTooBig) {
  // Texts near the ends of the double range, with more digits than any double needs.
  const std::pair<std::string, double> readings[] = {
      {"99999999999999999999e287", 1e307},
      {"2.4703282292062327e-324", 0.0},
      {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
      {std::string("0.").append(300, '0').append("1"), 1e-301},
      {std::string("0.").append(400, '0').append("1"), 0.0},
      {std::string("-0.").append(330, '0').append("1"), -0.0},
      {std::string("1.").append(500, '0').append("1e-5"), 1e-5}};
  // Half of the smallest subnormal is the turning point: 2.4703282292062327e-324 lies just below
  // it and gives 0, while the text ending in 8 lies just above and gives the subnormal. In the
  // last row a digit after 500 zeros must not move the result away from 1e-5.
  for (const auto& [text, value] : readings) {
    const double read = fromJson<double>(text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value)) << text;
  }
  // 1.7976931348623159e308 is just past the point where rounding still leads to the largest
  // double. The neighbour ending in 8 is among the readable numbers of the test before.
  for (const std::string text :
       {"1.8e308", "-0.18e309", "1.7976931348623159e308", "99999999999999999999e290", "1e400"}) {
    try {
      JsonDocument document("[0," + text + "]");
      ADD_FAILURE() << text;
    } catch (const JsonError& error) {
      // The text "[0," takes offsets 0 to 2, so 3 is where the number starts. The error has to
      // point there and not to the digit at which the overflow was noticed.
      EXPECT_EQ(std::string(error.what()),
                "invalid JSON at offset 3: Number too big to be stored in double.")
          << text;
    }
  }
}

// Reading a number where it starts in a longer text: its syntax is checked on the way, it ends
// where JSON's number syntax ends, and it reads as the same text on its own does.
TEST(JsonTest, NumbersScannedInLongerTextsEndWhereTheirSyntaxEnds) {
  // The number is the offset where scanning stops, or -1 where no number can be read. "01" ends at
  // 1, because a leading zero is a complete number and what follows is left to the caller. The
  // last row has valid syntax over its full 22 characters although its value is far too big.
  const std::pair<std::string, int> cases[] = {
      {"0,", 1},       {"-0]", 2},        {"01", 1},          {"1.5e3}", 5},
      {"-12.25E-2 ", 9}, {"7e+1x", 4},    {"123456789012345678901234,", 24},
      {"-", -1},       {"-x", -1},        {".5", -1},         {"1.", -1},
      {"1.e5", -1},    {"1e", -1},        {"1e+", -1},        {"+1", -1},
      {"", -1},        {"1e99999999999999999999", 22}};
  for (const auto& [text, end] : cases) {
    JsonNumber scanned;
    // A null pointer means that the text does not begin with a number. It is turned into -1 below
    // to match the table.
    const char* stop = JsonNumber::scan(text.data(), text.data() + text.size(), scanned);
    ASSERT_EQ(stop ? stop - text.data() : -1, end) << text;
    if (stop) {
      // Hands over exactly the characters that the scan accepted, so both readings see the same
      // number.
      const JsonNumber read = JsonNumber::read(text.substr(0, static_cast<std::size_t>(end)));
      EXPECT_EQ(scanned.kind, read.kind) << text;
      // The fields are compared whatever the kind is, so those that a kind does not use have to
      // agree as well.
      EXPECT_EQ(scanned.signedValue, read.signedValue) << text;
      EXPECT_EQ(scanned.unsignedValue, read.unsignedValue) << text;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(scanned.realValue),
                std::bit_cast<std::uint64_t>(read.realValue))
          << text;
    }
  }
}

// Each text read by the copying parse and in place (with the zero byte behind it) reads the
// same, or fails the same.
TEST(JsonTest, ParsingInPlaceReadsAsCopyingDoes) {
  // The rows take different ways out: some are read in full, one parses but does not fit the
  // record, and others fail in the parse. The repeated keys in the second row have to give the
  // first values both times.
  const std::string texts[] = {
      R"({"count":3,"amount":-0.15000000000000003,"name":"tab\t quote\" \u00e9\ud83d\ude00","tags":["a\\b","\/"]})",
      R"({"count":1,"count":2,"amount":1e-400,"name":"first","name":"second","tags":[]})",
      R"({"count":9223372036854775807,"amount":18446744073709551616,"name":"","tags":["中文"]})",
      R"({"count":1,"amount":1,"name":"n","tags":[1]})",
      R"({"count":1,"amount":1,"name":"n\u0000m","tags":[]})",
      R"({"count":1,"amount":1e400,"name":"n","tags":[]})",
      R"({"count":1,"amount":1,"name":"\ud800","tags":[]})",
      "{\"count\":1,\"amount\":1,\"name\":\"\xC3\x28\",\"tags\":[]}",
  };
  for (const std::string& text : texts) {
    std::string copied;
    try {
      // A success is kept as the rewritten record and a failure as its message, so one string
      // comparison covers both.
      copied = toJson(fromJson<Sample>(text));
    } catch (const JsonError& error) {
      copied = std::string("error: ") + error.what();
    }
    // Followed by the padding the parser may read.
    const std::string padded = text + std::string(JsonDocument::inPlacePadding, '\0');
    // Parsing in place works in the caller's buffer, so it gets a copy of its own and padded
    // remains for comparison.
    std::string buffer = padded;
    std::string inPlace;
    try {
      // The length passed is that of the text without its padding. An empty result stands for text
      // that is not UTF-8, while other faults are thrown as JsonError.
      const std::optional<JsonDocument> document =
          JsonDocument::inPlace(buffer.data(), text.size());
      if (!document) {
        // Spelled out because nothing was thrown here. It has to match the message of the copying
        // parse word for word, or the comparison at the end fails.
        inPlace = "error: JSON text is not valid UTF-8";
        EXPECT_EQ(buffer, padded) << "a text that is not UTF-8 is left as it was";
      } else {
        Sample sample;
        // The buffer is declared outside this block and so outlives the document that was parsed
        // in it.
        read(document->root(), sample);
        inPlace = toJson(sample);
      }
    } catch (const JsonError& error) {
      inPlace = std::string("error: ") + error.what();
    }
    EXPECT_EQ(inPlace, copied) << text;
  }
}

} // namespace
