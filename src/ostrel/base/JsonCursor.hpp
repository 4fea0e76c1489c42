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
#include "ostrel/base/TextSet.hpp"
#include "ostrel/base/Uuid.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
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
  // `"name":`, preceded by a comma unless it is the object's first member. Inline: the names
  // come from field tables, so each comparison compiles to a few word compares of a known size.
  bool member(std::string_view name, bool first) {
    const std::size_t comma = first ? 0 : 1;
    const std::size_t length = comma + name.size() + 3;
    if (static_cast<std::size_t>(end_ - at_) < length || (!first && at_[0] != ',')) {
      return false;
    }
    const char* quoted = at_ + comma;
    if (quoted[0] != '"' || std::memcmp(quoted + 1, name.data(), name.size()) != 0 ||
        quoted[name.size() + 1] != '"' || quoted[name.size() + 2] != ':') {
      return false;
    }
    at_ += length;
    return true;
  }
  // The same for a member whose text is known when compiling (`memberKey`): a few word compares.
  template <std::size_t size> bool member(const std::array<char, size>& key, bool first) {
    const std::size_t length = first ? size - 1 : size;
    if (static_cast<std::size_t>(end_ - at_) < length) {
      return false;
    }
    const bool same = first ? std::memcmp(at_, key.data() + 1, size - 1) == 0
                            : std::memcmp(at_, key.data(), size) == 0;
    if (!same) {
      return false;
    }
    at_ += length;
    return true;
  }
  // A string without escapes or control characters, of well-formed UTF-8; the view points into
  // the text.
  bool string(std::string_view& text);
  // A number of JSON's syntax as the general path reads it; not one of extreme length or
  // magnitude (see JsonNumber::scan), which the writer never makes.
  bool number(JsonNumber& number);
  // The same as a double or an integer, the value `number` gives (see scan below); the short
  // numbers the writer makes are read in one pass without the general reading.
  bool real(double& value);
  bool integer(std::int64_t& value);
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

// The text `,"name":` of a member written after another, for JsonCursor::member; `length` is
// the name's.
template <std::size_t length>
constexpr std::array<char, length + 4> memberKey(std::string_view name) {
  std::array<char, length + 4> key{',', '"'};
  for (std::size_t i = 0; i < length; ++i) {
    key[i + 2] = name[i];
  }
  key[length + 2] = '"';
  key[length + 3] = ':';
  return key;
}

// True when the text is well-formed UTF-8 up to its first zero byte (the parser's own check).
// A scan needs no such pass: every byte it takes outside a string is ASCII, and `string` checks
// the bytes of each string.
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

// A set of texts, gathered first so that it is made in one allocation.
inline bool scan(JsonCursor& in, TextSet& values) {
  constexpr std::size_t few = 8;
  std::array<SharedText, few> first;
  std::size_t count = 0;
  std::vector<SharedText> more;
  const bool read = scanArray<SharedText>(in, [&](SharedText&& value) {
    if (count < few) {
      first[count++] = value;
    } else {
      if (more.empty()) {
        more.assign(first.begin(), first.end());
      }
      more.push_back(value);
    }
  });
  if (!read) {
    return false;
  }
  values.assign(more.empty() ? std::span<const SharedText>(first.data(), count)
                             : std::span<const SharedText>(more));
  return true;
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
  JsonCursor in(text);
  return scan(in, value) && in.atEnd();
}

} // namespace ostrel
