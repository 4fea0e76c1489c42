#pragma once

// Reading a record straight from its JSON text, without building a document first, when the
// text is in the form `JsonWriter` writes it: compact (no white space), the record's keys in the
// order it writes them, no escaped characters in strings, and no keys the record does not know.
// Every record this program stored itself is in that form, and reading it this way skips the
// document, its memory and the key lookups of the general path; a catalog load reads hundreds of
// thousands of records.
//
// A scan only ever answers "read" or "not in written form". Any other text — hand-edited,
// written by an older or newer version, or invalid — makes it give up (return false) without
// deciding anything, and the caller reads the text with `JsonDocument`, whose result and errors
// count. A scan reads a text only when that reading equals the general path's: the same strict
// JSON syntax (checked for every byte it reads), well-formed UTF-8, the same number rules
// (`JsonNumber`), null taken as absent, and a value of the wrong type or out of range given up
// on rather than refused.
//
// A type plugs in with a free function in its own namespace, found by argument-dependent lookup
// like the codec's `read`:
//
//   bool scan(JsonCursor& in, T& value);   // reads one value; false when not in written form
//
// Tabled records get theirs from their field table (Fields.hpp); texts, numbers, booleans, dates,
// UUIDs and the containers below are here. After a false the value holds a partial reading.

#include "ostrel/base/Date.hpp"
#include "ostrel/base/JsonNumber.hpp"
#include "ostrel/base/TextMap.hpp"
#include "ostrel/base/Uuid.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ostrel {

// A position in a JSON text, read forward token by token. Each call consumes its token and
// returns true, or consumes nothing and returns false when the next token is not that one.
class JsonCursor {
public:
  explicit JsonCursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool atEnd() const { return at_ == end_; }
  // Consumes one punctuation byte: { } [ ] , :
  bool take(char c) {
    if (at_ != end_ && *at_ == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool takeNull() { return literal("null"); }
  // `"name":`, preceded by a comma unless it is the object's first member.
  bool member(std::string_view name, bool first);
  // A string without escapes or control characters; the view points into the text.
  bool string(std::string_view& text);
  // A number of JSON's syntax as the general path reads it; not one of extreme length or
  // magnitude (see JsonNumber::scan), which the writer never makes.
  bool number(JsonNumber& number);
  bool boolean(bool& value);
  // A quick look at the array ahead, which consumes nothing and checks nothing: its number of
  // elements if the text is in written form, and its length in bytes; {0, 0} when no array
  // starts here or it does not end.
  struct ArrayExtent {
    std::size_t elements = 0;
    std::size_t bytes = 0;
  };
  ArrayExtent arrayAhead() const;

private:
  bool literal(std::string_view word);

  const char* at_;
  const char* end_;
};

// True when the text is well-formed UTF-8 up to its first zero byte (the parser's own check).
bool wellFormedUpToZero(std::string_view text);

bool scan(JsonCursor& in, std::string& value);
bool scan(JsonCursor& in, SharedText& value);
bool scan(JsonCursor& in, bool& value);
bool scan(JsonCursor& in, int& value);
bool scan(JsonCursor& in, std::int64_t& value);
bool scan(JsonCursor& in, double& value);
bool scan(JsonCursor& in, Date& value);
bool scan(JsonCursor& in, Uuid& value);

// A list element by element; `add` puts one read element in.
template <class T, class Add> bool scanArray(JsonCursor& in, Add&& add) {
  if (!in.take('[')) {
    return false;
  }
  if (in.take(']')) {
    return true;
  }
  do {
    T value{};
    if (!scan(in, value)) {
      return false;
    }
    add(std::move(value));
  } while (in.take(','));
  return in.take(']');
}

template <class T> bool scan(JsonCursor& in, std::vector<T>& values) {
  values.clear();
  // A list of large records grows by moving every record it holds, several times over; a count
  // taken first saves that. It is only a hint: hostile text cannot make it reserve more than four
  // times the list's own text. Lists of shared texts are sized exactly too: a catalog holds
  // a list of keywords and one of collections per photo, and growing them by doubling would
  // leave unused room in most.
  if constexpr (sizeof(T) >= 256 || std::is_same_v<T, SharedText>) {
    const auto [elements, bytes] = in.arrayAhead();
    values.reserve(std::min(elements, bytes * 4 / sizeof(T)));
  }
  return scanArray<T>(in, [&values](T&& value) { values.push_back(std::move(value)); });
}

template <class T> bool scan(JsonCursor& in, std::set<T>& values) {
  values.clear();
  return scanArray<T>(in, [&values](T&& value) { values.insert(std::move(value)); });
}

// An object into a map by name. A repeated key is left to the general path, which keeps its
// first value without reading the later ones.
template <class Map> bool scanObject(JsonCursor& in, Map& values) {
  values.clear();
  if (!in.take('{')) {
    return false;
  }
  if (in.take('}')) {
    return true;
  }
  do {
    std::string_view name;
    if (!in.string(name) || !in.take(':')) {
      return false;
    }
    // A TextMap takes the name as it is; std::map wants a string of its own.
    const auto [slot, added] = [&] {
      if constexpr (requires { values.try_emplace(name); }) {
        return values.try_emplace(name);
      } else {
        return values.try_emplace(std::string(name));
      }
    }();
    if (!added || !scan(in, slot->second)) {
      return false;
    }
  } while (in.take(','));
  return in.take('}');
}

template <class T> bool scan(JsonCursor& in, std::map<std::string, T>& values) {
  return scanObject(in, values);
}

template <class T> bool scan(JsonCursor& in, TextMap<T>& values) { return scanObject(in, values); }

// Reads `value` from the whole of `text` when the text is in written form; false otherwise.
template <class T> bool scanJson(std::string_view text, T& value) {
  if (!wellFormedUpToZero(text)) {
    return false;
  }
  JsonCursor in(text);
  return scan(in, value) && in.atEnd();
}

} // namespace ostrel
