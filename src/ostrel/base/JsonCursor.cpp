#include "ostrel/base/JsonCursor.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unicode/utf8.h>

namespace ostrel {

bool JsonCursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - at_) < word.size() ||
      std::memcmp(at_, word.data(), word.size()) != 0) {
    return false;
  }
  at_ += word.size();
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

namespace {

constexpr std::uint64_t everyByte(unsigned char byte) {
  return 0x0101010101010101ull * byte;
}

// Marks the bytes of `word` that end a plain run of string text: a quote, a backslash, a control
// character or a byte above 0x7F, each by its high bit. Bytes above the first marked one may be
// marked wrongly (a borrow runs upwards), so only the lowest mark counts.
std::uint64_t stringStops(std::uint64_t word) {
  constexpr std::uint64_t high = everyByte(0x80);
  const auto zeroAt = [](std::uint64_t bytes) { return (bytes - everyByte(1)) & ~bytes & high; };
  const std::uint64_t control = (word - everyByte(0x20)) & ~word & high;
  return control | (word & high) | zeroAt(word ^ everyByte('"')) | zeroAt(word ^ everyByte('\\'));
}

} // namespace

// Plain text is passed over eight bytes at a time; each byte above 0x7F starts a sequence that
// must be well-formed UTF-8 (no surrogates, no overlong forms, nothing past U+10FFFF), as the
// parser requires of the whole text.
bool JsonCursor::string(std::string_view& text) {
  if (at_ == end_ || *at_ != '"') {
    return false;
  }
  const char* first = at_ + 1;
  const char* c = first;
  while (c != end_) {
    if (end_ - c >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, c, sizeof word);
      const std::uint64_t stops = stringStops(word);
      if (stops == 0) {
        c += 8;
        continue;
      }
      c += std::countr_zero(stops) / 8;
    }
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"') {
      text = std::string_view(first, static_cast<std::size_t>(c - first));
      at_ = c + 1;
      return true;
    }
    // An escape is left to the general path; a control character is not valid JSON.
    if (byte == '\\' || byte < 0x20) {
      return false;
    }
    if (byte < 0x80) {
      ++c;
      continue;
    }
    std::int64_t length = 0;
    UChar32 point = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(c), length, end_ - c, point);
    if (point < 0) {
      return false;
    }
    c += length;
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

namespace {

// A number in the short form the writer makes: at most 19 digits, no exponent.
struct ShortNumber {
  std::uint64_t digits = 0; // all digits as one integer
  int fraction = 0;         // how many of them follow the point
  bool negative = false;
  bool integral = true;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Adds the digits from `c` on to `digits` (wrapping past 2^64, for numbers too long to count);
// returns where they end.
[[gnu::always_inline]] inline const char* readDigits(const char* c, const char* end,
                                                     std::uint64_t& digits) {
  std::uint64_t value = digits;
  for (; c != end; ++c) {
    const unsigned digit = static_cast<unsigned char>(*c) - unsigned{'0'};
    if (digit > 9) {
      break;
    }
    value = value * 10 + digit;
  }
  digits = value;
  return c;
}

// Reads a number of JSON's syntax in short form at `c`, checking the syntax on the way as
// JsonNumber::scan does; returns where it ends, or nullptr when the text is not one (invalid, or
// long or with an exponent, for the general reading to decide).
// Inlined into each reader so that the number stays in registers.
[[gnu::always_inline]] inline const char* readShort(const char* c, const char* end,
                                                    ShortNumber& number) {
  const bool negative = c != end && *c == '-';
  c += negative ? 1 : 0;
  if (c == end || !isDigit(*c)) {
    return nullptr;
  }
  std::uint64_t digits = 0;
  const char* first = c;
  if (*c == '0') {
    // No leading zeros: a zero is the whole integer part (and no digit of the number).
    ++c;
    ++first;
  } else {
    c = readDigits(c, end, digits);
  }
  std::ptrdiff_t count = c - first;
  std::ptrdiff_t fraction = 0;
  if (c != end && *c == '.') {
    const char* point = ++c;
    c = readDigits(c, end, digits);
    fraction = c - point;
    if (fraction == 0) {
      return nullptr;
    }
  }
  count += fraction;
  if (count > 19 || (c != end && (*c == 'e' || *c == 'E'))) {
    return nullptr;
  }
  number.digits = digits;
  number.fraction = static_cast<int>(fraction);
  number.negative = negative;
  number.integral = fraction == 0;
  return c;
}

// The general reading's number as a double: any but one too big.
bool realOf(const JsonNumber& number, double& value) {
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

// The general reading's number as an integer: one without a fraction or an exponent that fits.
bool integerOf(const JsonNumber& number, std::int64_t& value) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (number.kind == JsonNumber::Kind::signedInteger) {
    value = number.signedValue;
    return true;
  }
  if (number.kind == JsonNumber::Kind::unsignedInteger && number.unsignedValue <= largest) {
    value = static_cast<std::int64_t>(number.unsignedValue);
    return true;
  }
  return false;
}

} // namespace

// The short forms give what JsonNumber::scan gives for them (the same integer readings, the same
// single correctly rounded division); every other text takes the general reading.
bool JsonCursor::real(double& value) {
  ShortNumber short_;
  if (const char* end = readShort(at_, end_, short_)) {
    constexpr std::uint64_t exactLimit = std::uint64_t{1} << 53;
    constexpr std::uint64_t signedLimit = std::uint64_t{1} << 63;
    if (short_.integral && (!short_.negative || short_.digits <= signedLimit)) {
      value = short_.negative ? static_cast<double>(static_cast<std::int64_t>(0 - short_.digits))
                              : static_cast<double>(short_.digits);
      at_ = end;
      return true;
    }
    if (!short_.integral && short_.digits <= exactLimit && short_.fraction <= 22) {
      const double magnitude =
          static_cast<double>(short_.digits) / JsonNumber::exactPowersOfTen[short_.fraction];
      value = short_.negative ? -magnitude : magnitude;
      at_ = end;
      return true;
    }
    // More digits than a double holds exactly (as in 0.15000000000000002): the general reading
    // hands such a text to from_chars, which cannot fail on a short number.
    if (!short_.integral && std::from_chars(at_, end, value).ptr == end) {
      at_ = end;
      return true;
    }
  }
  JsonNumber number;
  return this->number(number) && realOf(number, value);
}

// Integers are those written without a fraction or an exponent that fit, as on the general
// path.
bool JsonCursor::integer(std::int64_t& value) {
  ShortNumber short_;
  if (const char* end = readShort(at_, end_, short_)) {
    if (!short_.integral) {
      return false;
    }
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (short_.digits <= largest + (short_.negative ? 1 : 0)) {
      value = short_.negative ? static_cast<std::int64_t>(0 - short_.digits)
                              : static_cast<std::int64_t>(short_.digits);
      at_ = end;
      return true;
    }
  }
  JsonNumber number;
  return this->number(number) && integerOf(number, value);
}

bool scan(JsonCursor& in, std::int64_t& value) {
  return in.integer(value);
}

bool scan(JsonCursor& in, int& value) {
  std::int64_t number = 0;
  if (!in.integer(number) || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

bool scan(JsonCursor& in, double& value) {
  return in.real(value);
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
