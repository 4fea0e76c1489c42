#include "ostrel/base/JsonNumber.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace ostrel {

namespace {

// The power of ten of the first nonzero digit of a number text that is not zero, for telling an
// overflow from an underflow; far-out exponents saturate.
std::int64_t decimalMagnitude(std::string_view text) {
  const std::size_t exponentAt = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, exponentAt);
  std::int64_t exponent = 0;
  if (exponentAt != std::string_view::npos) {
    std::string_view digits = text.substr(exponentAt + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      digits.remove_prefix(1);
    }
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (error != std::errc()) {
      exponent = std::numeric_limits<std::int32_t>::max();
    }
    exponent = negative ? -exponent : exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t firstDigit = mantissa.find_first_of("123456789");
  if (firstDigit == std::string_view::npos) {
    return exponent;
  }
  const auto offset = static_cast<std::int64_t>(point) - static_cast<std::int64_t>(firstDigit);
  return exponent + (firstDigit < point ? offset - 1 : offset);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The reading of a number text past the common ones: integers that do not fit, more digits than
// the quick reading takes, exponents beyond it.
JsonNumber readSlowly(std::string_view text) {
  JsonNumber reading;
  const char* first = text.data();
  const char* last = first + text.size();
  bool integral = true;
  for (char c : text) {
    integral = integral && c != '.' && c != 'e' && c != 'E';
  }
  if (integral && text.front() == '-') {
    const auto [end, error] = std::from_chars(first, last, reading.signedValue);
    if (error == std::errc() && end == last) {
      reading.kind = JsonNumber::Kind::signedInteger;
      return reading;
    }
  } else if (integral) {
    const auto [end, error] = std::from_chars(first, last, reading.unsignedValue);
    if (error == std::errc() && end == last) {
      reading.kind = JsonNumber::Kind::unsignedInteger;
      return reading;
    }
  }
  const auto [end, error] = std::from_chars(first, last, reading.realValue);
  if (error == std::errc() && end == last) {
    return reading;
  }
  // Out of range: beyond the largest double, or nearer to zero than half the smallest.
  if (decimalMagnitude(text) > 0) {
    reading.kind = JsonNumber::Kind::tooBig;
    return reading;
  }
  reading.realValue = text.front() == '-' ? -0.0 : 0.0;
  return reading;
}

} // namespace

// One pass checks the syntax and reads the common texts, those with at most 19 digits: integers
// that fit, and doubles whose digits make an integer of at most 2^53 scaled by at most 10^22
// either way, both exact, so one multiplication or division rounds correctly. Every other text
// is read by `readSlowly`.
const char* JsonNumber::scan(const char* first, const char* last, JsonNumber& reading,
                             bool moderateOnly) {
  constexpr const double* powersOfTen = exactPowersOfTen;
  constexpr int maxScale = 22;
  constexpr int maxDigits = 19;
  const char* c = first;
  const bool negative = c != last && *c == '-';
  c += negative ? 1 : 0;
  std::uint64_t digits = 0;
  int count = 0;
  int scale = 0;
  bool integral = true;
  bool quick = true;
  // Reads a run of digits, at least one; those of the fraction also scale the number down.
  const auto digitRun = [&](bool fraction) {
    const char* start = c;
    for (; c != last && isDigit(*c); ++c) {
      if (++count > maxDigits) {
        quick = false;
        continue;
      }
      digits = digits * 10 + static_cast<unsigned>(*c - '0');
      scale -= fraction ? 1 : 0;
    }
    return c != start;
  };
  if (c == last || !isDigit(*c)) {
    return nullptr;
  }
  const char* integerPart = c;
  if (*c == '0') {
    // No leading zeros: a zero is the whole integer part.
    ++c;
  } else {
    digitRun(false);
  }
  // Far beyond any number the writer makes, and below the parser's own limits.
  constexpr std::ptrdiff_t moderate = 300;
  bool extreme = c - integerPart > moderate;
  if (c != last && *c == '.') {
    integral = false;
    ++c;
    if (!digitRun(true)) {
      return nullptr;
    }
  }
  if (c != last && (*c == 'e' || *c == 'E')) {
    integral = false;
    ++c;
    const bool negativeExponent = c != last && *c == '-';
    c += c != last && (*c == '-' || *c == '+') ? 1 : 0;
    const char* start = c;
    // Saturates far past any exponent the quick reading takes (the scale then leaves its range).
    int exponent = 0;
    for (; c != last && isDigit(*c); ++c) {
      exponent = std::min(exponent * 10 + (*c - '0'), 100'000);
    }
    if (c == start) {
      return nullptr;
    }
    scale += negativeExponent ? -exponent : exponent;
    extreme = extreme || (!negativeExponent && exponent > moderate);
  }
  if (moderateOnly && extreme) {
    return nullptr;
  }
  constexpr std::uint64_t signedLimit = std::uint64_t{1} << 63;
  if (quick && integral && negative && digits <= signedLimit) {
    reading.kind = JsonNumber::Kind::signedInteger;
    reading.signedValue = static_cast<std::int64_t>(0 - digits);
    return c;
  }
  if (quick && integral && !negative) {
    reading.kind = JsonNumber::Kind::unsignedInteger;
    reading.unsignedValue = digits;
    return c;
  }
  if (quick && !integral && digits <= std::uint64_t{1} << 53 && scale >= -maxScale &&
      scale <= maxScale) {
    const double magnitude = scale < 0 ? static_cast<double>(digits) / powersOfTen[-scale]
                                       : static_cast<double>(digits) * powersOfTen[scale];
    reading.kind = JsonNumber::Kind::real;
    reading.realValue = negative ? -magnitude : magnitude;
    return c;
  }
  reading = readSlowly(std::string_view(first, static_cast<std::size_t>(c - first)));
  return c;
}

JsonNumber JsonNumber::read(std::string_view text) {
  JsonNumber reading;
  scan(text.data(), text.data() + text.size(), reading);
  return reading;
}

} // namespace ostrel
