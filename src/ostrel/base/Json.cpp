#include "ostrel/base/Json.hpp"

#include "ostrel/base/JsonCursor.hpp"
#include "ostrel/base/JsonNumber.hpp"

// Strings are copied in blocks of 16 bytes while parsing; every x86-64 processor has SSE2.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unicode/utf8.h>
#include <vector>

namespace ostrel {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms, nothing past
// U+10FFFF) up to its first zero byte, where the parser takes the text to end. Outside strings
// any byte above 0x7F is a syntax error anyway, so this refuses exactly the texts that the
// parser's own per-string check would. ASCII runs are skipped eight bytes at a time.
bool wellFormedUpToZero(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < length) {
    if (i + 8 <= length) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, sizeof word);
      // No byte above 0x7F and none zero: the whole word is plain ASCII.
      const bool zero = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
      if (!zero && !(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] == 0) {
      return true;
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      return false;
    }
  }
  return true;
}

namespace {

// Numbers are handed over as their text and read by `readNumber`, exactly and quicker than the
// parser's own full-precision reading. The parser recurses (quicker than its iterative form), and
// nesting deeper than `maxDepth` is refused before the call stack could overflow on hostile input.
// UTF-8 is checked before parsing (see wellFormedUpToZero), which lets the parser copy strings in
// blocks.
constexpr unsigned parseFlags = rapidjson::kParseNumbersAsStringsFlag;
// Far deeper than any record or service answer nests; a few hundred bytes of stack per level.
constexpr unsigned maxDepth = 256;

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

[[noreturn]] void fail(std::string message) {
  throw JsonError(std::move(message));
}

const char* typeName(const rapidjson::Value& value) {
  switch (value.GetType()) {
  case rapidjson::kNullType:
    return "null";
  case rapidjson::kFalseType:
  case rapidjson::kTrueType:
    return "a boolean";
  case rapidjson::kObjectType:
    return "an object";
  case rapidjson::kArrayType:
    return "an array";
  case rapidjson::kStringType:
    return "a string";
  case rapidjson::kNumberType:
    return "a number";
  }
  return "unknown";
}

[[noreturn]] void wrongType(const rapidjson::Value& value, const char* expected) {
  fail(std::string("expected ") + expected + ", found " + typeName(value));
}

} // namespace

// MARK: Reading

bool JsonValue::isNull() const {
  return value_->IsNull();
}
bool JsonValue::isObject() const {
  return value_->IsObject();
}
bool JsonValue::isArray() const {
  return value_->IsArray();
}
bool JsonValue::isString() const {
  return value_->IsString();
}
bool JsonValue::isNumber() const {
  return value_->IsNumber();
}
bool JsonValue::isBool() const {
  return value_->IsBool();
}

std::string_view JsonValue::asStringView() const {
  if (!value_->IsString()) {
    wrongType(*value_, "a string");
  }
  return {value_->GetString(), value_->GetStringLength()};
}

std::string JsonValue::asString() const {
  return std::string(asStringView());
}

std::int64_t JsonValue::asInt64() const {
  // RapidJSON marks a number as an integer only when it was written without a fraction or an
  // exponent and fits; so 2.0, 2e0 and 2^63 are refused here.
  if (!value_->IsInt64()) {
    wrongType(*value_, "an integer");
  }
  return value_->GetInt64();
}

double JsonValue::asDouble() const {
  if (!value_->IsNumber()) {
    wrongType(*value_, "a number");
  }
  return value_->GetDouble();
}

bool JsonValue::asBool() const {
  if (!value_->IsBool()) {
    wrongType(*value_, "a boolean");
  }
  return value_->GetBool();
}

JsonObject JsonValue::asObject() const {
  if (!value_->IsObject()) {
    wrongType(*value_, "an object");
  }
  return JsonObject(*value_);
}

JsonArray JsonValue::asArray() const {
  if (!value_->IsArray()) {
    wrongType(*value_, "an array");
  }
  return JsonArray(*value_);
}

namespace {

// A bit (of 128) for a key, from its length and a few of its bytes; different keys may share
// one. The record keys of the catalog each get a bit of their own within their object.
unsigned keyBit(std::string_view key) {
  if (key.empty()) {
    return 0;
  }
  const auto byte = [&key](std::size_t index) { return static_cast<unsigned char>(key[index]); };
  const std::uint32_t mixed = static_cast<std::uint32_t>(
      key.size() + byte(0) + byte(key.size() > 1 ? 1 : 0) + 7u * byte(key.size() - 1));
  return (mixed * 0x9E3779B1u) >> 25;
}

} // namespace

std::size_t JsonObject::indexOf(std::string_view key) const {
  const auto members = value_->MemberBegin();
  const std::size_t count = value_->MemberCount();
  const unsigned bit = keyBit(key);
  std::uint64_t& word = asked_[bit / 64];
  const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
  const bool askedBefore = (word & mask) != 0;
  word |= mask;
  // Every member before `walked_` is named by an earlier key. A key not asked for before can
  // only be at or after it: when the next member carries it, that is its first occurrence, and
  // the search need not look further back.
  const std::size_t start = askedBefore ? 0 : walked_;
  // FindMember would stop at an embedded NUL; compare lengths and bytes instead. Keys are short,
  // so a plain loop beats calling memcmp.
  const auto named = [&key](const rapidjson::Value& name) {
    if (name.GetStringLength() != key.size()) {
      return false;
    }
    const char* text = name.GetString();
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (text[i] != key[i]) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t i = start; i < count; ++i) {
    if (named(members[i].name)) {
      if (i == walked_) {
        ++walked_;
      }
      return i;
    }
  }
  return count;
}

std::optional<JsonValue> JsonObject::find(std::string_view key) const {
  const std::size_t index = indexOf(key);
  if (index == size()) {
    return std::nullopt;
  }
  const rapidjson::Value& value = (value_->MemberBegin() + index)->value;
  if (value.IsNull()) {
    return std::nullopt;
  }
  return JsonValue(value);
}

JsonValue JsonObject::at(std::string_view key) const {
  const std::optional<JsonValue> found = find(key);
  if (!found) {
    fail("missing value for key \"" + std::string(key) + "\"");
  }
  return *found;
}

JsonArray JsonObject::requireArray(std::string_view key) const {
  return at(key).asArray();
}

std::size_t JsonObject::size() const {
  return value_->MemberCount();
}

std::string_view JsonObject::keyAt(std::size_t index) const {
  const auto& name = (value_->MemberBegin() + index)->name;
  return {name.GetString(), name.GetStringLength()};
}

JsonValue JsonObject::valueAt(std::size_t index) const {
  return JsonValue((value_->MemberBegin() + index)->value);
}

std::size_t JsonArray::size() const {
  return value_->Size();
}

JsonValue JsonArray::operator[](std::size_t index) const {
  if (index >= value_->Size()) {
    fail("array index out of range");
  }
  return JsonValue((*value_)[static_cast<rapidjson::SizeType>(index)]);
}

// The memory of one parse: the text copied into a buffer of its own (strings are decoded in
// place, so they need no second copy), a pool for the values and a pool for the parser's
// stacks. Each pool starts in a fixed block that a typical record fits in; larger texts take
// further chunks, which are given back when the document is done.
struct JsonDocument::Parsed {
  using Pool = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
  using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, Pool, Pool>;

  static constexpr std::size_t valueBlock = 32u << 10;
  static constexpr std::size_t stackBlock = 8u << 10;
  static constexpr std::size_t stackCapacity = 1024;
  // A text buffer larger than this is not kept for the next document.
  static constexpr std::size_t keptText = 256u << 10;

  Parsed()
      : values(valueMemory.data(), valueMemory.size()),
        stack(stackMemory.data(), stackMemory.size()),
        document(rapidjson::kNullType, &values, stackCapacity, &stack) {}

  // Hands the parser's events to the document, refusing nesting deeper than maxDepth.
  struct DepthLimited {
    Document& document;
    unsigned depth = 0;
    bool tooDeep = false;
    bool numberTooBig = false;

    bool enter() {
      tooDeep = ++depth > maxDepth;
      return !tooDeep;
    }
    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned i) { return document.Uint(i); }
    bool Int64(std::int64_t i) { return document.Int64(i); }
    bool Uint64(std::uint64_t i) { return document.Uint64(i); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
      const JsonNumber number = JsonNumber::read(std::string_view(text, length));
      switch (number.kind) {
      case JsonNumber::Kind::signedInteger:
        return document.Int64(number.signedValue);
      case JsonNumber::Kind::unsignedInteger:
        return document.Uint64(number.unsignedValue);
      case JsonNumber::Kind::tooBig:
        numberTooBig = true;
        return false;
      case JsonNumber::Kind::real:
        break;
      }
      return document.Double(number.realValue);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
      return document.String(text, length, copy);
    }
    bool StartObject() { return enter() && document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
      return document.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) {
      --depth;
      return document.EndObject(members);
    }
    bool StartArray() { return enter() && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
      --depth;
      return document.EndArray(elements);
    }
  };

  // False when the text is not well-formed UTF-8; the document is not parsed then. Otherwise the
  // outcome is in `result` (and `tooDeep`).
  bool parse(std::string_view text) {
    buffer.assign(text.begin(), text.end());
    buffer.resize(text.size() + JsonDocument::inPlacePadding, '\0');
    return parseInPlace(buffer.data(), text.size());
  }

  // The same for the text at `text` itself, which is followed by JsonDocument::inPlacePadding
  // zero bytes; the text is only changed once it has been found to be well-formed.
  bool parseInPlace(char* text, std::size_t size) {
    document.SetNull();
    values.Clear();
    stack.Clear();
    if (!wellFormedUpToZero(std::string_view(text, size))) {
      return false;
    }
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, Pool> reader(&stack);
    rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(text);
    DepthLimited handler{document};
    const auto generate = [&](Document&) {
      result = reader.Parse<parseFlags | rapidjson::kParseInsituFlag>(stream, handler);
      return !result.IsError();
    };
    document.Populate(generate);
    tooDeep = handler.tooDeep;
    numberTooBig = handler.numberTooBig;
    return true;
  }

  // Drops what the last document needed beyond the fixed blocks.
  void release() {
    document.SetNull();
    values.Clear();
    stack.Clear();
    if (buffer.capacity() > keptText) {
      buffer = std::vector<char>();
    }
  }

  alignas(std::max_align_t) std::array<char, valueBlock> valueMemory;
  alignas(std::max_align_t) std::array<char, stackBlock> stackMemory;
  Pool values;
  Pool stack;
  Document document;
  std::vector<char> buffer;
  rapidjson::ParseResult result;
  bool tooDeep = false;
  bool numberTooBig = false;
};

namespace {

// The parse state of this thread's last finished document, for the next one. A document takes
// it away while it lives, so nested or overlapping documents each get their own.
thread_local std::unique_ptr<JsonDocument::Parsed> spareParsed;

// Keeps the memory of a finished parse for this thread's next document, unless a spare is kept
// already.
void keepSpare(std::unique_ptr<JsonDocument::Parsed> parsed) {
  if (!parsed) {
    return;
  }
  parsed->release();
  if (!spareParsed) {
    spareParsed = std::move(parsed);
  }
}

// The kept parse state, or a new one.
std::unique_ptr<JsonDocument::Parsed> takeParsed() {
  return spareParsed ? std::move(spareParsed) : std::make_unique<JsonDocument::Parsed>();
}

} // namespace

JsonDocument::JsonDocument(std::string_view text) : parsed_(takeParsed()) {
  if (!parsed_->parse(text)) {
    keepSpare(std::move(parsed_));
    fail("JSON text is not valid UTF-8");
  }
  checkParsed();
}

JsonDocument::JsonDocument(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {}

std::optional<JsonDocument> JsonDocument::inPlace(char* text, std::size_t size) {
  std::unique_ptr<Parsed> parsed = takeParsed();
  if (!parsed->parseInPlace(text, size)) {
    keepSpare(std::move(parsed));
    return std::nullopt;
  }
  JsonDocument document(std::move(parsed));
  document.checkParsed();
  return document;
}

void JsonDocument::checkParsed() {
  const rapidjson::ParseResult& result = parsed_->result;
  if (result.IsError()) {
    const rapidjson::ParseErrorCode code =
        parsed_->numberTooBig ? rapidjson::kParseErrorNumberTooBig : result.Code();
    std::string message =
        std::string("invalid JSON at offset ") + std::to_string(result.Offset()) + ": " +
        (parsed_->tooDeep ? "nested too deeply" : rapidjson::GetParseError_En(code));
    keepSpare(std::move(parsed_));
    fail(std::move(message));
  }
}

JsonDocument::~JsonDocument() {
  keepSpare(std::move(parsed_));
}

JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  parsed_ = std::move(other.parsed_);
  return *this;
}

JsonValue JsonDocument::root() const {
  return JsonValue(parsed_->document);
}

// MARK: Writing

struct JsonWriter::State {
  rapidjson::StringBuffer buffer;
  Writer writer{buffer};
  // Referenced values: where in the writer's own bytes each one stands, and its text.
  std::vector<std::pair<std::size_t, std::string_view>> references;
};

JsonWriter::JsonWriter() : state_(new State) {}
JsonWriter::~JsonWriter() = default;

namespace {

void check(bool written, const char* what) {
  if (!written) {
    fail(std::string("cannot write ") + what);
  }
}

// True when `text` is written as it stands between quotes: printable ASCII (0x7F included, as
// the writer leaves it unescaped) without a quote or a backslash. Eight bytes at a time, since
// ids, paths and names are nearly always such text.
bool plainText(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const auto anyByte = [](std::uint64_t word, unsigned char value) {
    const std::uint64_t equal = word ^ (ones * value);
    return (equal - ones) & ~equal & highs;
  };
  std::size_t index = 0;
  for (; index + 8 <= text.size(); index += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + index, 8);
    // A byte below 0x20 borrows into its high bit; a byte of 0x80 or more has it already.
    const std::uint64_t special = ((word - ones * 0x20) | word) & highs;
    if (special != 0 || anyByte(word, '"') != 0 || anyByte(word, '\\') != 0) {
      return false;
    }
  }
  for (; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') {
      return false;
    }
  }
  return true;
}

// Writes plain text as a string token: the writer places the separator, the bytes follow in
// one block. Byte for byte what the writer's own escaping loop would make of it.
void writePlain(Writer& writer, rapidjson::StringBuffer& buffer, std::string_view text) {
  check(writer.RawValue("\"", 0, rapidjson::kStringType), "a string here");
  char* out = buffer.Push(text.size() + 2);
  out[0] = '"';
  std::memcpy(out + 1, text.data(), text.size());
  out[text.size() + 1] = '"';
}

} // namespace

void JsonWriter::beginObject() {
  check(state_->writer.StartObject(), "an object here");
}
void JsonWriter::endObject() {
  check(state_->writer.EndObject(), "the end of an object here");
}
void JsonWriter::beginArray() {
  check(state_->writer.StartArray(), "an array here");
}
void JsonWriter::endArray() {
  check(state_->writer.EndArray(), "the end of an array here");
}

void JsonWriter::key(std::string_view name) {
  if (plainText(name) && name.size() <= std::numeric_limits<rapidjson::SizeType>::max()) {
    writePlain(state_->writer, state_->buffer, name);
    return;
  }
  check(state_->writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())),
        "a key that is not valid UTF-8, or a key outside an object");
}

void JsonWriter::string(std::string_view text) {
  if (text.size() > std::numeric_limits<rapidjson::SizeType>::max()) {
    fail("cannot write a string this long");
  }
  if (plainText(text)) {
    writePlain(state_->writer, state_->buffer, text);
    return;
  }
  check(state_->writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size())),
        "a string that is not valid UTF-8");
}

void JsonWriter::integer(std::int64_t number) {
  check(state_->writer.Int64(number), "a number");
}

void JsonWriter::number(double number) {
  if (!std::isfinite(number)) {
    fail("cannot write a number that is not finite");
  }
  check(state_->writer.Double(number), "a number");
}

void JsonWriter::boolean(bool flag) {
  check(state_->writer.Bool(flag), "a boolean");
}
void JsonWriter::null() {
  check(state_->writer.Null(), "null");
}

namespace {

// Places an encoded value starting with `first` in the writer: a separator before it, as for
// any value, and nothing of the value itself. The type only tells the writer what kind of token
// comes; a container and a scalar are placed alike.
void placeEncoded(Writer& writer, std::string_view first) {
  if (first.empty()) {
    fail("cannot write an empty encoded value");
  }
  const rapidjson::Type type = first.front() == '{'   ? rapidjson::kObjectType
                               : first.front() == '[' ? rapidjson::kArrayType
                                                      : rapidjson::kNumberType;
  check(writer.RawValue(first.data(), 0, type), "an encoded value here");
}

} // namespace

void JsonWriter::encoded(std::string_view json) {
  placeEncoded(state_->writer, json);
  // The bytes follow in one block, which the writer's own copy would take byte by byte.
  std::memcpy(state_->buffer.Push(json.size()), json.data(), json.size());
}

void JsonWriter::referenced(std::string_view json) {
  referenced(std::span(&json, 1));
}

void JsonWriter::referenced(std::span<const std::string_view> pieces) {
  placeEncoded(state_->writer, pieces.empty() ? std::string_view() : pieces.front());
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) {
      state_->references.emplace_back(state_->buffer.GetSize(), piece);
    }
  }
}

namespace {

// Writes `value` with the members of every object in the byte order of their keys. Numbers
// were read at full precision, so they are written back with the same text.
void writeSorted(const rapidjson::Value& value, Writer& out) {
  if (value.IsArray()) {
    out.StartArray();
    for (const rapidjson::Value& item : value.GetArray()) {
      writeSorted(item, out);
    }
    out.EndArray();
    return;
  }
  if (!value.IsObject()) {
    value.Accept(out);
    return;
  }
  std::vector<const rapidjson::Value::Member*> members;
  members.reserve(value.MemberCount());
  for (const auto& member : value.GetObject()) {
    members.push_back(&member);
  }
  std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
    return std::string_view(a->name.GetString(), a->name.GetStringLength()) <
           std::string_view(b->name.GetString(), b->name.GetStringLength());
  });
  out.StartObject();
  for (const auto* member : members) {
    out.Key(member->name.GetString(), member->name.GetStringLength());
    writeSorted(member->value, out);
  }
  out.EndObject();
}

// The same compact JSON text with every object's keys sorted. The text is the writer's own, as
// deep as the record that wrote it. Room is made after it for the parser's 16-byte scanning.
std::string sortedKeys(rapidjson::StringBuffer& written) {
  written.Reserve(JsonDocument::inPlacePadding);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(written.GetString(), written.GetSize());
  if (document.HasParseError()) {
    fail("cannot sort the keys of the written text");
  }
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writeSorted(document, writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

std::string JsonWriter::take(KeyOrder order) {
  if (!state_->writer.IsComplete()) {
    fail("cannot finish an incomplete JSON value");
  }
  // Referenced values join the writer's own bytes first.
  rapidjson::StringBuffer joined;
  rapidjson::StringBuffer* written = &state_->buffer;
  if (!state_->references.empty()) {
    for (const std::string_view piece : pieces()) {
      std::memcpy(joined.Push(piece.size()), piece.data(), piece.size());
    }
    written = &joined;
  }
  std::string text = order == KeyOrder::sorted
                         ? sortedKeys(*written)
                         : std::string(written->GetString(), written->GetSize());
  state_ = std::make_unique<State>();
  return text;
}

void JsonWriter::reserve(std::size_t bytes) {
  state_->buffer.Reserve(bytes);
}

std::string_view JsonWriter::text() const {
  if (!state_->writer.IsComplete()) {
    fail("cannot finish an incomplete JSON value");
  }
  if (!state_->references.empty()) {
    fail("cannot give a text with referenced values in one piece");
  }
  return {state_->buffer.GetString(), state_->buffer.GetSize()};
}

std::vector<std::string_view> JsonWriter::pieces() const {
  if (!state_->writer.IsComplete()) {
    fail("cannot finish an incomplete JSON value");
  }
  const std::string_view own(state_->buffer.GetString(), state_->buffer.GetSize());
  std::vector<std::string_view> pieces;
  pieces.reserve(state_->references.size() * 2 + 1);
  std::size_t from = 0;
  for (const auto& [at, piece] : state_->references) {
    if (at > from) {
      pieces.push_back(own.substr(from, at - from));
    }
    pieces.push_back(piece);
    from = at;
  }
  if (from < own.size()) {
    pieces.push_back(own.substr(from));
  }
  return pieces;
}

void JsonWriter::clear() {
  state_->buffer.Clear();
  state_->writer.Reset(state_->buffer);
  state_->references.clear();
}

// MARK: Common values

void write(JsonWriter& out, const std::string& value) {
  out.string(value);
}
void write(JsonWriter& out, std::string_view value) {
  out.string(value);
}
void write(JsonWriter& out, const char* value) {
  out.string(value);
}
void write(JsonWriter& out, const SharedText& value) {
  out.string(value.view());
}
void write(JsonWriter& out, bool value) {
  out.boolean(value);
}
void write(JsonWriter& out, int value) {
  out.integer(value);
}
void write(JsonWriter& out, std::int64_t value) {
  out.integer(value);
}
void write(JsonWriter& out, double value) {
  out.number(value);
}
void write(JsonWriter& out, const Date& value) {
  out.number(value.seconds);
}
void write(JsonWriter& out, const Uuid& value) {
  out.string(value.text());
}

void read(JsonValue in, std::string& value) {
  value.assign(in.asStringView());
}
void read(JsonValue in, SharedText& value) {
  value = SharedText(in.asStringView());
}
void read(JsonValue in, bool& value) {
  value = in.asBool();
}
void read(JsonValue in, std::int64_t& value) {
  value = in.asInt64();
}
void read(JsonValue in, double& value) {
  value = in.asDouble();
}
void read(JsonValue in, Date& value) {
  value = Date{in.asDouble()};
}

void read(JsonValue in, int& value) {
  const std::int64_t number = in.asInt64();
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    fail("integer out of range");
  }
  value = static_cast<int>(number);
}

void read(JsonValue in, Uuid& value) {
  const std::optional<Uuid> parsed = Uuid::parse(in.asStringView());
  if (!parsed) {
    fail("invalid UUID text");
  }
  value = *parsed;
}

} // namespace ostrel
