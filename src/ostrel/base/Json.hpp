#pragma once

// The one JSON codec of the project: every record that is stored or sent as JSON (photo records,
// recipes, preferences, presets, export settings, the upload queue, sidecar and cloud results)
// goes through it, so the rules below hold everywhere.
//
// Reading is strict. The text must be valid JSON and valid UTF-8, with nothing after the value.
// A record reads its fields from a `JsonObject`: `require<T>(key)` fails when the key is missing,
// null or of the wrong type; `optional<T>(key)` gives nothing when the key is missing or null and
// fails when it has the wrong type; keys nobody asks for are ignored. Integers refuse numbers
// written with a fraction or an exponent (2.5, 2.0, 2e0) and numbers outside the target type;
// doubles accept integers. When an object repeats a key, the first occurrence counts. Every
// failure throws `JsonError`; the caller turns it into its own message.
//
// Writing emits keys in the order the record writes them, or, on request, every object's keys
// sorted by their UTF-8 bytes (for texts that must be the same for equal values whatever order
// a record writes its fields in, such as texts that are hashed into names). Doubles are written in
// the shortest form that reads back to the identical value; a NaN or infinite double, or a string
// that is not valid UTF-8, makes writing fail with `JsonError`.
//
// A record T plugs in with two free functions in its own namespace, found by argument-dependent
// lookup:
//
//   void write(JsonWriter& out, const T& value);   // writes one JSON value
//   void read(JsonValue in, T& value);             // reads one JSON value, throws JsonError
//
// after which `toJson(value)`, `fromJson<T>(text)`, `JsonObject::require<T>` and the containers
// below (vectors, sets, string-keyed maps, optionals) work for it.

#include "ostrel/base/Date.hpp"
#include "ostrel/base/SharedText.hpp"
#include "ostrel/base/SharedValue.hpp"
#include "ostrel/base/TextMap.hpp"
#include "ostrel/base/TextSet.hpp"
#include "ostrel/base/Uuid.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <rapidjson/fwd.h>
#include <set>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel {

// A JSON text could not be read into a record, or a record could not be written as JSON. The
// message names the cause for developers; users see the message of the operation that failed.
class JsonError : public std::exception {
public:
  explicit JsonError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};

class JsonObject;
class JsonArray;

// The order of the keys of written objects: as each record writes them, or sorted by their
// UTF-8 bytes in every object at every depth.
enum class KeyOrder { written, sorted };

// A read-only view of one value inside a `JsonDocument`; valid while the document lives.
class JsonValue {
public:
  explicit JsonValue(const rapidjson::Value& value) : value_(&value) {}

  bool isNull() const;
  bool isObject() const;
  bool isArray() const;
  bool isString() const;
  bool isNumber() const;
  bool isBool() const;

  // Each throws JsonError when the value has another type.
  std::string asString() const;
  std::string_view asStringView() const;
  std::int64_t asInt64() const;
  double asDouble() const;
  bool asBool() const;
  JsonObject asObject() const;
  JsonArray asArray() const;

  const rapidjson::Value& raw() const { return *value_; }

private:
  const rapidjson::Value* value_;
};

// A JSON object: keyed access for records, iteration for maps.
//
// Keyed access is quickest when a record asks for its keys in the order it writes them: the
// object remembers how far such an in-order walk has come and tries the next member first. It
// keeps that note in itself, so one JsonObject is used by one thread at a time.
class JsonObject {
public:
  explicit JsonObject(const rapidjson::Value& value) : value_(&value) {}

  // The value under `key`, or nothing when the key is missing or its value is null.
  std::optional<JsonValue> find(std::string_view key) const;
  // The value under `key`; throws JsonError when the key is missing or its value is null.
  JsonValue at(std::string_view key) const;

  template <class T> T require(std::string_view key) const;
  template <class T> std::optional<T> optional(std::string_view key) const;

  std::string requireString(std::string_view key) const { return require<std::string>(key); }
  std::int64_t requireInt64(std::string_view key) const { return require<std::int64_t>(key); }
  double requireDouble(std::string_view key) const { return require<double>(key); }
  bool requireBool(std::string_view key) const { return require<bool>(key); }
  JsonObject requireObject(std::string_view key) const { return at(key).asObject(); }
  JsonArray requireArray(std::string_view key) const;

  std::size_t size() const;
  // Calls `visit(key, value)` for every member in document order.
  template <class F> void forEach(F&& visit) const {
    const std::size_t count = size();
    for (std::size_t i = 0; i < count; ++i) {
      visit(keyAt(i), valueAt(i));
    }
  }

private:
  std::string_view keyAt(std::size_t index) const;
  JsonValue valueAt(std::size_t index) const;
  // The index of the first member named `key`, or size() when there is none.
  std::size_t indexOf(std::string_view key) const;

  const rapidjson::Value* value_;
  // Every member before this index is named by a key asked for earlier.
  mutable std::size_t walked_ = 0;
  // One bit (of 128, by a cheap hash) for each key asked for so far.
  mutable std::uint64_t asked_[2] = {};
};

// A JSON array.
class JsonArray {
public:
  explicit JsonArray(const rapidjson::Value& value) : value_(&value) {}

  std::size_t size() const;
  JsonValue operator[](std::size_t index) const;

private:
  const rapidjson::Value* value_;
};

// A parsed JSON text; owns the values its views point into.
//
// Parsing memory is reused: each thread keeps the memory of its last finished document and the
// next document on that thread starts from it, so reading many small records (a catalog load)
// costs no heap allocation for the parse itself.
class JsonDocument {
public:
  // Throws JsonError when the text is not one valid JSON value in valid UTF-8.
  explicit JsonDocument(std::string_view text);
  // What must follow a text parsed in place: the parser scans in aligned blocks of 16 bytes and
  // may read up to that far past the text's end.
  static constexpr std::size_t inPlacePadding = 16;

  // Parses the `size` bytes at `text`, which are followed by `inPlacePadding` zero bytes (at least
  // the first of them, and all of them readable), in place: strings are
  // decoded into the text itself instead of into a copy, so the text must outlive the document
  // and holds unspecified bytes afterwards. Gives nothing, with the text untouched, when it is
  // not valid UTF-8; throws JsonError when it is not one valid JSON value.
  static std::optional<JsonDocument> inPlace(char* text, std::size_t size);
  ~JsonDocument();
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  JsonValue root() const;

  // The parse state with its memory; defined in Json.cpp.
  struct Parsed;

private:
  explicit JsonDocument(std::unique_ptr<Parsed> parsed);
  // Throws the parse's failure, if any.
  void checkParsed();

  std::unique_ptr<Parsed> parsed_;
};

// Writes one JSON text. Each call adds one token; unwritable values (NaN, infinity, invalid
// UTF-8) and taking an unfinished text throw JsonError. Calls out of order (a key outside an
// object) are programming errors.
class JsonWriter {
public:
  JsonWriter();
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void string(std::string_view text);
  void integer(std::int64_t number);
  void number(double number);
  void boolean(bool flag);
  void null();
  // A value encoded before, by this writer's codec, written unchanged: one complete JSON value in
  // compact form (an object, an array or any other), which the caller vouches for. It lets a
  // large part that seldom changes (the photo records of an upload batch) be encoded once and
  // spliced into many documents.
  void encoded(std::string_view json);
  // The same, but the value is referenced instead of copied: its text (or its consecutive
  // `pieces`, which together make one value) must stay alive and unchanged until the writer's
  // text is taken or written out with `pieces()`. A document that is mostly such values (an
  // upload queue of tens of thousands of photos) is then written without copying them.
  void referenced(std::string_view json);
  void referenced(std::span<const std::string_view> pieces);

  // `key` followed by the value written by its `write` function.
  template <class T> void field(std::string_view name, const T& value);
  // Leaves the key out when the value is absent.
  template <class T> void field(std::string_view name, const std::optional<T>& value);
  template <class T> void field(std::string_view name, const SharedValue<T>& value);

  // The finished text, compact, with its keys in the given order; the writer is empty
  // afterwards.
  std::string take(KeyOrder order = KeyOrder::written);

  // For writers that make many large texts on one thread (the upload queue's documents): room
  // for `bytes` of text made at once; the finished text in written order, read in place and
  // valid until the next call; and an empty writer that keeps its memory for the next text.
  void reserve(std::size_t bytes);
  std::string_view text() const;
  void clear();
  // The finished text as consecutive pieces: the writer's own bytes and the referenced values
  // in document order, valid until the next call. `text()` is for writers without references.
  std::vector<std::string_view> pieces() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Values every record uses.
void write(JsonWriter& out, const std::string& value);
void write(JsonWriter& out, std::string_view value);
void write(JsonWriter& out, const char* value);
void write(JsonWriter& out, const SharedText& value);
void write(JsonWriter& out, bool value);
void write(JsonWriter& out, int value);
void write(JsonWriter& out, std::int64_t value);
void write(JsonWriter& out, double value);
// A date as seconds since 2001-01-01 00:00:00 UTC.
void write(JsonWriter& out, const Date& value);
// A UUID as its 36-character upper-case text.
void write(JsonWriter& out, const Uuid& value);

void read(JsonValue in, std::string& value);
void read(JsonValue in, SharedText& value);
void read(JsonValue in, bool& value);
void read(JsonValue in, int& value);
void read(JsonValue in, std::int64_t& value);
void read(JsonValue in, double& value);
void read(JsonValue in, Date& value);
void read(JsonValue in, Uuid& value);

// Lists as arrays in order; sets as arrays (written in the set's order, read in any order);
// string-keyed maps as objects.
template <class T> void write(JsonWriter& out, const std::vector<T>& values) {
  out.beginArray();
  for (const T& value : values) {
    write(out, value);
  }
  out.endArray();
}

template <class T> void write(JsonWriter& out, const std::set<T>& values) {
  out.beginArray();
  for (const T& value : values) {
    write(out, value);
  }
  out.endArray();
}

inline void write(JsonWriter& out, const TextSet& values) {
  out.beginArray();
  for (const SharedText& value : values) {
    write(out, value);
  }
  out.endArray();
}

template <class T> void write(JsonWriter& out, const std::map<std::string, T>& values) {
  out.beginObject();
  for (const auto& [name, value] : values) {
    out.field(name, value);
  }
  out.endObject();
}

template <class T> void write(JsonWriter& out, const TextMap<T>& values) {
  out.beginObject();
  for (const auto& [name, value] : values) {
    out.field(name.view(), value);
  }
  out.endObject();
}

template <class T> void read(JsonValue in, std::vector<T>& values) {
  const JsonArray array = in.asArray();
  values.clear();
  values.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    T value{};
    read(array[i], value);
    values.push_back(std::move(value));
  }
}

template <class T> void read(JsonValue in, std::set<T>& values) {
  const JsonArray array = in.asArray();
  values.clear();
  for (std::size_t i = 0; i < array.size(); ++i) {
    T value{};
    read(array[i], value);
    values.insert(std::move(value));
  }
}

inline void read(JsonValue in, TextSet& values) {
  const JsonArray array = in.asArray();
  std::vector<SharedText> read(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    ostrel::read(array[i], read[i]);
  }
  values.assign(read);
}

template <class T> void read(JsonValue in, std::map<std::string, T>& values) {
  values.clear();
  in.asObject().forEach([&values](std::string_view name, JsonValue item) {
    if (values.contains(std::string(name))) {
      return;
    }
    T value{};
    read(item, value);
    values.emplace(std::string(name), std::move(value));
  });
}

template <class T> void read(JsonValue in, TextMap<T>& values) {
  values.clear();
  in.asObject().forEach([&values](std::string_view name, JsonValue item) {
    if (values.contains(name)) {
      return;
    }
    T value{};
    read(item, value);
    values.try_emplace(name, std::move(value));
  });
}

template <class T> T JsonObject::require(std::string_view name) const {
  T value{};
  read(at(name), value);
  return value;
}

template <class T> std::optional<T> JsonObject::optional(std::string_view name) const {
  const std::optional<JsonValue> found = find(name);
  if (!found) {
    return std::nullopt;
  }
  T value{};
  read(*found, value);
  return value;
}

template <class T> void JsonWriter::field(std::string_view name, const T& value) {
  key(name);
  write(*this, value);
}

template <class T> void JsonWriter::field(std::string_view name, const std::optional<T>& value) {
  if (!value) {
    return;
  }
  key(name);
  write(*this, *value);
}

template <class T> void JsonWriter::field(std::string_view name, const SharedValue<T>& value) {
  if (!value) {
    return;
  }
  key(name);
  write(*this, *value);
}

// The JSON text of a value.
template <class T> std::string toJson(const T& value, KeyOrder order = KeyOrder::written) {
  JsonWriter out;
  write(out, value);
  return out.take(order);
}

// Reads a value from a JSON text; throws JsonError.
template <class T> T fromJson(std::string_view text) {
  const JsonDocument document(text);
  T value{};
  read(document.root(), value);
  return value;
}

} // namespace ostrel
