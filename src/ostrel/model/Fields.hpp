#pragma once

// Field tables of stored records. A record lists its stored fields once, in stored key order, as
// `static constexpr std::tuple fields{...}` of `Field`s (JSON key, member, valid range, default);
// the functions below drive the record's JSON writing and reading (the `write` and `read` the JSON
// codec looks for), its hash and its validity from that list, so a field is added, renamed or
// re-ranged in one place. Editors read the same table for the ranges and defaults they offer
// (`describeFields`, `fieldNamed`, `fieldRange`).
//
// What a field's value type means to the table:
// - numbers (double, int): valid inside `range`, hashed by value (0 and -0 alike);
// - `std::optional<T>` and `SharedValue<T>`: left out of the JSON when absent, absent or null on
//   reading; valid when absent or when the value is; hashed as a presence marker and then the
//   value;
// - string-keyed maps: a JSON object; valid when every value is; hashed as the count and then
//   each key and value in key order;
// - enumerations: written as their raw text (`rawValue`, and `read` for the other way, found
//   next to the enumeration); hashed by their raw text;
// - dates: hashed by their seconds;
// - other values: their own `write`/`read` and `hash()`, and `isValid()` where they have one;
//   values without it (texts, lists, enumerations) are always valid.
//
// Reading requires every non-optional key and ignores keys it does not know. After the fields
// are read, a record that stores a format version may bring an older stored form up to date: it
// declares `static void upgrade(const JsonObject& stored, Record& record)`, which reading calls
// last, and `static bool isCurrent(const Record& record)`, true when the form read needs no
// upgrade (`scan`, which reads a text straight, reads only those).

#include "ostrel/base/Hash.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonCursor.hpp"
#include "ostrel/base/SharedValue.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ostrel {

// An inclusive range of numbers; a NaN lies in none.
struct Range {
  double lowest = -std::numeric_limits<double>::infinity();
  double highest = std::numeric_limits<double>::infinity();

  constexpr bool contains(double value) const { return value >= lowest && value <= highest; }
};

// One stored field of `Record`. `range` and `fallback` (the default) matter for numbers, also
// optional ones, whose default is absent and which read as `fallback` when absent.
template <class Record, class Value> struct Field {
  std::string_view name;
  Value Record::*member;
  Range range = {};
  double fallback = 0;
};

// What an editor needs to know of one field.
struct FieldInfo {
  std::string_view name;
  bool number = false; // a number or an optional number; ranges and defaults apply
  Range range;
  double fallback = 0;
};

namespace fields {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsOptional<SharedValue<T>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class T> struct IsMap<std::map<std::string, T>> : std::true_type {};
template <class T> struct IsMap<TextMap<T>> : std::true_type {};

template <class Value> constexpr bool isNumber() {
  if constexpr (IsOptional<Value>::value) {
    return std::is_arithmetic_v<typename Value::value_type>;
  } else {
    return std::is_arithmetic_v<Value>;
  }
}

template <class Value> bool valid(const Value& value, const Range& range) {
  if constexpr (std::is_arithmetic_v<Value>) {
    return range.contains(static_cast<double>(value));
  } else if constexpr (IsOptional<Value>::value) {
    return !value || valid(*value, range);
  } else if constexpr (IsMap<Value>::value) {
    return std::all_of(value.begin(), value.end(),
                       [&](const auto& entry) { return valid(entry.second, range); });
  } else if constexpr (requires { value.isValid(); }) {
    return value.isValid();
  } else {
    return true;
  }
}

template <class Value> void hash(Hasher& hasher, const Value& value) {
  if constexpr (std::is_arithmetic_v<Value>) {
    hasher.add(value);
  } else if constexpr (IsOptional<Value>::value) {
    hasher.add(value.has_value());
    if (value) {
      hash(hasher, *value);
    }
  } else if constexpr (IsMap<Value>::value) {
    hasher.add(value.size());
    for (const auto& [key, item] : value) {
      hasher.add(std::string_view(key));
      hash(hasher, item);
    }
  } else if constexpr (std::is_enum_v<Value>) {
    hasher.add(rawValue(value));
  } else if constexpr (std::is_same_v<Value, Date>) {
    hasher.add(value.seconds);
  } else {
    hasher.add(static_cast<std::uint64_t>(value.hash()));
  }
}

// Reads straight into the record's member, which every `read` replaces whole.
template <class Value> void read(const JsonObject& object, std::string_view name, Value& value) {
  if constexpr (IsOptional<Value>::value) {
    const std::optional<JsonValue> found = object.find(name);
    if (!found) {
      value.reset();
      return;
    }
    read(*found, value.emplace());
  } else {
    read(object.at(name), value);
  }
}

// The text of the record's field `index` as a member written after another: `,"name":`.
template <class Record, std::size_t index> struct MemberKey {
  static constexpr std::string_view name = std::get<index>(Record::fields).name;
  static constexpr auto text = memberKey<name.size()>(name);
};

// The same from a text in written form (JsonCursor.hpp): the field is the next member, or an
// optional field is absent when the next member is another.
template <class Value, std::size_t size>
bool scan(JsonCursor& in, const std::array<char, size>& key, bool& first, Value& value) {
  if (!in.member(key, first)) {
    if constexpr (IsOptional<Value>::value) {
      value.reset();
      return true;
    } else {
      return false;
    }
  }
  first = false;
  if constexpr (IsOptional<Value>::value) {
    if (in.takeNull()) {
      value.reset();
      return true;
    }
    if constexpr (requires { value.share(*value); }) {
      // Read into this thread's scratch value, whose lists keep their room from one record to
      // the next, and held shared with an equal value read just before when there is one.
      thread_local typename Value::value_type scratch;
      if (!scan(in, scratch)) {
        return false;
      }
      value.share(scratch);
      return true;
    } else {
      return scan(in, value.emplace());
    }
  } else {
    return scan(in, value);
  }
}

// Calls `visit(field)` for every field of the record's table, in stored order.
template <class Record, class Visit> constexpr void forEach(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, Record::fields);
}

} // namespace fields

// A record with a field table.
template <class Record>
concept TabledRecord = requires {
  std::tuple_size<decltype(Record::fields)>::value;
};

// The record as one JSON object, its fields in table order.
template <TabledRecord Record> void write(JsonWriter& out, const Record& record) {
  out.beginObject();
  fields::forEach<Record>([&](const auto& field) { out.field(field.name, record.*field.member); });
  out.endObject();
}

// Reads every field of the table, then runs the record's `upgrade` when it has one. Throws
// JsonError.
template <TabledRecord Record> void read(JsonValue in, Record& record) {
  const JsonObject object = in.asObject();
  fields::forEach<Record>(
      [&](const auto& field) { fields::read(object, field.name, record.*field.member); });
  if constexpr (requires { Record::upgrade(object, record); }) {
    Record::upgrade(object, record);
  }
}

// Reads every field of the table from a text in written form: the fields in table order and no
// other member. A record with an `upgrade` is read this way only when its `isCurrent` says the
// stored form needs none; otherwise the general path reads it and upgrades it.
template <TabledRecord Record> bool scan(JsonCursor& in, Record& record) {
  if (!in.take('{')) {
    return false;
  }
  bool first = true;
  // Field by field with each field's key known when compiling; the first miss ends the reading.
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record::fields)>>;
  const bool inForm = [&]<std::size_t... index>(std::index_sequence<index...>) {
    return (fields::scan(in, fields::MemberKey<Record, index>::text, first,
                         record.*std::get<index>(Record::fields).member) &&
            ...);
  }(std::make_index_sequence<count>());
  if (!inForm || !in.take('}')) {
    return false;
  }
  if constexpr (requires(const JsonObject& stored) { Record::upgrade(stored, record); }) {
    return Record::isCurrent(record);
  }
  return true;
}

// Every field in table order.
template <class Record> std::size_t hashFields(const Record& record) {
  Hasher hasher;
  fields::forEach<Record>([&](const auto& field) { fields::hash(hasher, record.*field.member); });
  return hasher.result();
}

// True when every field holds a valid value. Rules that join several fields stay with the
// record.
template <class Record> bool fieldsValid(const Record& record) {
  bool valid = true;
  fields::forEach<Record>([&](const auto& field) {
    valid = valid && fields::valid(record.*field.member, field.range);
  });
  return valid;
}

// The record's fields for editors, in stored order.
template <class Record> constexpr auto describeFields() {
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record::fields)>>;
  std::array<FieldInfo, count> infos{};
  std::size_t next = 0;
  fields::forEach<Record>([&](const auto& field) {
    using Value = std::remove_cvref_t<decltype(std::declval<Record>().*field.member)>;
    infos[next++] = FieldInfo{field.name, fields::isNumber<Value>(), field.range, field.fallback};
  });
  return infos;
}

// The valid range of the field stored in `member` (no bounds when the table has no such field).
template <class Record, class Value> constexpr Range fieldRange(Value Record::*member) {
  Range range;
  fields::forEach<Record>([&](const auto& field) {
    if constexpr (std::is_same_v<decltype(field.member), Value Record::*>) {
      if (field.member == member) {
        range = field.range;
      }
    }
  });
  return range;
}

// The field stored under `name`, or nothing.
template <class Record> constexpr std::optional<FieldInfo> fieldNamed(std::string_view name) {
  for (const FieldInfo& info : describeFields<Record>()) {
    if (info.name == name) {
      return info;
    }
  }
  return std::nullopt;
}

} // namespace ostrel

// Tabled records with a `hash()` can key unordered containers.
template <ostrel::TabledRecord Record>
  requires requires(const Record& record) { record.hash(); }
struct std::hash<Record> {
  std::size_t operator()(const Record& value) const { return value.hash(); }
};
