/*
 * Reads an ISO 8601 timestamp into a Date and writes a Date back as UTC text. Parsing runs left to
 * right: small helpers share one position in the text and advance it past what they accept, and
 * the zone must end exactly where the text ends. Calendar checks come before the arithmetic, which
 * counts seconds from the Unix epoch. Formatting goes the other way, splitting whole seconds into
 * calendar and clock fields.
 */
#include "ostrel/base/IsoDate.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace ostrel {

namespace {

// Reads exactly `width` ASCII digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t width) {
  // The subtraction cannot wrap, because `at` never passes the end of the text. On any failure
  // `at` stays where it was.
  if (text.size() - at < width) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  at += width;
  return value;
}

bool take(std::string_view text, std::size_t& at, char expected) {
  if (at >= text.size() || text[at] != expected) {
    return false;
  }
  ++at;
  return true;
}

// ".ddd…": one to nine digits, as a fraction of a second; nothing when absent.
std::optional<double> fraction(std::string_view text, std::size_t& at, bool& malformed) {
  // `malformed` is left untouched when there is no dot, so the caller must set it to false
  // beforehand.
  if (!take(text, at, '.')) {
    return std::nullopt;
  }
  double value = 0;
  double scale = 0.1;
  std::size_t count = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value += (text[at] - '0') * scale;
    scale /= 10;
    ++at;
    ++count;
  }
  // The loop takes every digit, so a bare "." and a tenth digit are both reported here rather than
  // left for the zone to trip over.
  malformed = count == 0 || count > 9;
  return value;
}

// The zone's offset east of UTC in seconds: "Z", "±hhmm" or "±hh:mm", ending the text.
std::optional<int> zone(std::string_view text, std::size_t& at) {
  if (take(text, at, 'Z')) {
    return at == text.size() ? std::optional(0) : std::nullopt;
  }
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) {
    return std::nullopt;
  }
  const int sign = text[at] == '-' ? -1 : 1;
  ++at;
  const auto hours = digits(text, at, 2);
  // The result is ignored because the colon is optional: "-0530" and "-05:30" both give -(5 * 3600
  // + 30 * 60) = -19800.
  take(text, at, ':');
  const auto minutes = digits(text, at, 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59 || at != text.size()) {
    return std::nullopt;
  }
  return sign * (*hours * 3600 + *minutes * 60);
}

} // namespace

std::optional<Date> parseIsoDate(std::string_view text, IsoDateOptions options) {
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  const bool dateSeparator = take(text, at, '-');
  const auto month = digits(text, at, 2);
  const bool daySeparator = take(text, at, '-');
  const auto day = digits(text, at, 2);
  const bool timeSeparator = take(text, at, 'T');
  const auto hour = digits(text, at, 2);
  const bool minuteSeparator = take(text, at, ':');
  const auto minute = digits(text, at, 2);
  const bool secondSeparator = take(text, at, ':');
  const auto second = digits(text, at, 2);
  // One check serves all fields: a helper that fails does not move the position, so the later ones
  // still run within bounds.
  if (!year || !month || !day || !hour || !minute || !second || !dateSeparator || !daySeparator ||
      !timeSeparator || !minuteSeparator || !secondSeparator) {
    return std::nullopt;
  }
  bool malformed = false;
  const std::optional<double> part = fraction(text, at, malformed);
  if (malformed || (options.fractionRequired && !part)) {
    return std::nullopt;
  }
  const std::optional<int> offset = zone(text, at);
  // A leap second written as 60 is refused too.
  if (!offset || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Must precede the conversion to days, which is only meaningful for a real date; 2025-02-29
  // stops here.
  if (!date.ok()) {
    return std::nullopt;
  }
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  // Local time minus the offset is UTC: 01:00 at "+02:00" becomes 23:00 of the previous day, with
  // no special case for the day change.
  const std::int64_t seconds =
      days * 86400 + *hour * 3600 + *minute * 60 + *second - static_cast<std::int64_t>(*offset);
  return Date::fromUnix(static_cast<double>(seconds) + part.value_or(0));
}

std::string formatIsoDate(Date date) {
  // Floor, not truncation, keeps times before 1970 in the right second: -0.5 becomes -1, written
  // 1969-12-31T23:59:59Z.
  const auto whole = static_cast<std::int64_t>(std::floor(date.unixSeconds()));
  const std::chrono::sys_seconds time{std::chrono::seconds(whole)};
  const auto days = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss clock{time - days};
  // "YYYY-MM-DDTHH:MM:SSZ"; years outside 0…9999 are not timestamps of this program.
  const std::array<std::pair<int, int>, 6> fields{{
      {static_cast<int>(ymd.year()), 4},
      {static_cast<int>(static_cast<unsigned>(ymd.month())), 2},
      {static_cast<int>(static_cast<unsigned>(ymd.day())), 2},
      {static_cast<int>(clock.hours().count()), 2},
      {static_cast<int>(clock.minutes().count()), 2},
      {static_cast<int>(clock.seconds().count()), 2},
  }};
  constexpr std::array<char, 6> after{'-', '-', 'T', ':', ':', 'Z'};
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::array<char, 8> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), fields[i].first);
    const auto length = static_cast<std::size_t>(end - buffer.data());
    // Pads with zeros up to the field's width: month 3 has length 1 and becomes "03".
    if (error == std::errc() && length < static_cast<std::size_t>(fields[i].second)) {
      out.append(static_cast<std::size_t>(fields[i].second) - length, '0');
    }
    out.append(buffer.data(), length);
    out.push_back(after[i]);
  }
  return out;
}

} // namespace ostrel
