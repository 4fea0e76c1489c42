#include "pelorin/kit/NumberText.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace pelorin::NumberText {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// True when `text` (without its sign) is digits with at most one point and at least one digit.
bool isPlainDecimal(std::string_view text) {
  bool point = false;
  bool digit = false;
  for (const char c : text) {
    if (isDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// True when the digits before the point of a plain decimal are all zeros, so its magnitude is
// below 1.
bool belowOne(std::string_view text) {
  const std::string_view whole = text.substr(0, text.find('.'));
  return std::all_of(whole.begin(), whole.end(), [](char c) { return c == '0'; });
}

} // namespace

std::string fixed(double value, int precision) {
  // 309 integer digits, a sign, a point and the fraction digits asked for.
  std::string text(320 + static_cast<std::size_t>(std::max(precision, 0)), '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, std::max(precision, 0));
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

std::string general(double value, int significant) {
  // At most 17 significant digits matter; 340 leaves room for a sign, a point and an exponent.
  std::array<char, 340> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::general, std::clamp(significant, 1, 17));
  return std::string(buffer.data(), result.ptr);
}

std::string shortest(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string shortestPointed(double value) {
  // 309 integer digits, or 324 fraction digits for the smallest doubles, and a sign.
  std::array<char, 360> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text(buffer.data(), result.ptr);
  if (std::isfinite(value) && text.find('.') == std::string::npos) {
    text += ".0";
  }
  return text;
}

std::optional<double> decimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  if (!isPlainDecimal(text)) {
    return std::nullopt;
  }
  double value = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range && belowOne(text)) {
    value = 0;
  } else if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
             !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string fileSize(std::int64_t bytes) {
  if (bytes < 1000) {
    return std::to_string(std::max<std::int64_t>(bytes, 0)) + " 字节";
  }
  static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
  static constexpr std::array<int, 5> digits{0, 1, 2, 2, 2};
  double value = static_cast<double>(bytes) / 1000;
  for (std::size_t unit = 0; unit < units.size(); ++unit) {
    std::string text = fixed(value, digits[unit]);
    const bool last = unit + 1 == units.size();
    // 999.95 MB reads as 1000.0: that is 1 GB.
    if (last || *decimal(text) < 1000) {
      if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
          text.pop_back();
        }
      }
      return text + " " + units[unit];
    }
    value /= 1000;
  }
  return {};
}

} // namespace pelorin::NumberText
