#include "ostrel/base/JsonCursor.hpp"

#include <cstring>
#include <limits>

namespace ostrel {

bool JsonCursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - at_) < word.size() ||
      std::memcmp(at_, word.data(), word.size()) != 0) {
    return false;
  }
  at_ += word.size();
  return true;
}

bool JsonCursor::member(std::string_view name, bool first) {
  const std::size_t comma = first ? 0 : 1;
  const std::size_t length = comma + name.size() + 3;
  if (static_cast<std::size_t>(end_ - at_) < length || (!first && at_[0] != ',')) {
    return false;
  }
  const char* quoted = at_ + comma;
  if (quoted[0] != '"' || quoted[name.size() + 1] != '"' || quoted[name.size() + 2] != ':') {
    return false;
  }
  // Keys are short: a plain loop beats calling memcmp.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (quoted[i + 1] != name[i]) {
      return false;
    }
  }
  at_ += length;
  return true;
}

JsonCursor::ArrayExtent JsonCursor::arrayAhead() const {
  if (at_ == end_ || *at_ != '[') {
    return {};
  }
  std::size_t depth = 0;
  std::size_t commas = 0;
  bool empty = true;
  for (const char* c = at_; c != end_; ++c) {
    switch (*c) {
    case '"': {
      // Written strings have no escapes: the next quote closes this one.
      const void* close = std::memchr(c + 1, '"', static_cast<std::size_t>(end_ - c - 1));
      if (!close) {
        return {};
      }
      c = static_cast<const char*>(close);
      empty = false;
      break;
    }
    case '[':
    case '{':
      empty = empty && depth == 0;
      ++depth;
      break;
    case ']':
    case '}':
      if (--depth == 0) {
        return {empty ? 0 : commas + 1, static_cast<std::size_t>(c + 1 - at_)};
      }
      break;
    case ',':
      commas += depth == 1 ? 1 : 0;
      break;
    default:
      empty = false;
      break;
    }
  }
  return {};
}

bool JsonCursor::string(std::string_view& text) {
  if (at_ == end_ || *at_ != '"') {
    return false;
  }
  const char* first = at_ + 1;
  for (const char* c = first; c != end_; ++c) {
    if (*c == '"') {
      text = std::string_view(first, static_cast<std::size_t>(c - first));
      at_ = c + 1;
      return true;
    }
    // An escape is left to the general path; a control character is not valid JSON.
    if (*c == '\\' || static_cast<unsigned char>(*c) < 0x20) {
      return false;
    }
  }
  return false;
}

bool JsonCursor::number(JsonNumber& number) {
  const char* end = JsonNumber::scan(at_, end_, number, true);
  if (!end || number.kind == JsonNumber::Kind::tooBig) {
    return false;
  }
  at_ = end;
  return true;
}

bool JsonCursor::boolean(bool& value) {
  if (literal("true")) {
    value = true;
    return true;
  }
  if (literal("false")) {
    value = false;
    return true;
  }
  return false;
}

bool scan(JsonCursor& in, std::string& value) {
  std::string_view text;
  if (!in.string(text)) {
    return false;
  }
  value.assign(text);
  return true;
}

bool scan(JsonCursor& in, SharedText& value) {
  std::string_view text;
  if (!in.string(text)) {
    return false;
  }
  value = SharedText(text);
  return true;
}

bool scan(JsonCursor& in, bool& value) {
  return in.boolean(value);
}

// Integers are those written without a fraction or an exponent that fit, as on the general
// path.
bool scan(JsonCursor& in, std::int64_t& value) {
  JsonNumber number;
  if (!in.number(number)) {
    return false;
  }
  switch (number.kind) {
  case JsonNumber::Kind::signedInteger:
    value = number.signedValue;
    return true;
  case JsonNumber::Kind::unsignedInteger:
    if (number.unsignedValue >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return false;
    }
    value = static_cast<std::int64_t>(number.unsignedValue);
    return true;
  default:
    return false;
  }
}

bool scan(JsonCursor& in, int& value) {
  std::int64_t number = 0;
  if (!scan(in, number) || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

bool scan(JsonCursor& in, double& value) {
  JsonNumber number;
  if (!in.number(number)) {
    return false;
  }
  switch (number.kind) {
  case JsonNumber::Kind::signedInteger:
    value = static_cast<double>(number.signedValue);
    return true;
  case JsonNumber::Kind::unsignedInteger:
    value = static_cast<double>(number.unsignedValue);
    return true;
  case JsonNumber::Kind::real:
    value = number.realValue;
    return true;
  case JsonNumber::Kind::tooBig:
    break;
  }
  return false;
}

bool scan(JsonCursor& in, Date& value) {
  return scan(in, value.seconds);
}

bool scan(JsonCursor& in, Uuid& value) {
  std::string_view text;
  if (!in.string(text)) {
    return false;
  }
  const std::optional<Uuid> parsed = Uuid::parse(text);
  if (!parsed) {
    return false;
  }
  value = *parsed;
  return true;
}

} // namespace ostrel
