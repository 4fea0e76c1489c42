/*
 * Brings three optional texts about a shot (camera, lens, capture time) into one tidy form, or
 * drops them when nothing usable is left. Names are converted to UTF-16 for ICU, trimmed, cut to a
 * number of visible characters and converted back; times are checked byte by byte as ASCII. The
 * constructor runs both steps, and reading from JSON goes through it as well, so a stored record
 * is held to the same rules as a fresh one.
 */
#include "ostrel/CaptureMetadata.hpp"

#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <vector>

namespace ostrel {

namespace {

// UTF-8 to UTF-16 with ill-formed bytes replaced by U+FFFD.
std::u16string toUtf16(std::string_view text) {
  // ICU is called twice. The first call has no buffer and just reports the length needed, which
  // ICU also flags as an overflow error.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  std::u16string result(static_cast<std::size_t>(length), u'\0');
  // The reset is needed because ICU functions return at once when they are handed a failed status.
  // The second call fills the string exactly, and the missing room for a terminator is a warning
  // that U_SUCCESS accepts.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(result.data(), length, &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  return U_SUCCESS(status) ? result : std::u16string();
}

// Measures first and then fills, as toUtf16 does; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                     nullptr, &status);
  std::string result(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                     0xFFFD, nullptr, &status);
  return U_SUCCESS(status) ? result : std::string();
}

// Strips Unicode white space from both ends, a whole code point at a time so that a surrogate pair
// is not split. The result is a view into the caller's buffer, which has to outlive it; text made
// of white space alone gives an empty view.
std::u16string_view trimmed(std::u16string_view text) {
  int32_t start = 0;
  int32_t end = static_cast<int32_t>(text.size());
  while (start < end) {
    UChar32 c;
    int32_t next = start;
    U16_NEXT(text.data(), next, end, c);
    if (!u_isUWhiteSpace(c)) {
      break;
    }
    start = next;
  }
  while (end > start) {
    UChar32 c;
    int32_t previous = end;
    U16_PREV(text.data(), start, previous, c);
    if (!u_isUWhiteSpace(c)) {
      break;
    }
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The first `limit` extended grapheme clusters of the text.
std::u16string_view firstCharacters(std::u16string_view text, int limit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> characters(
      ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<int32_t>(text.size()), &status),
      &ubrk_close);
  // Without a break iterator the text is passed on uncut.
  if (U_FAILURE(status)) {
    return text;
  }
  int32_t boundary = 0;
  for (int count = 0; count < limit; ++count) {
    const int32_t next = ubrk_next(characters.get());
    // The text has fewer clusters than the limit: with 5 clusters and a limit of 10, the sixth
    // call returns UBRK_DONE and the whole text is kept.
    if (next == UBRK_DONE) {
      return text;
    }
    boundary = next;
  }
  return text.substr(0, static_cast<std::size_t>(boundary));
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be within 1…12, since it indexes the table directly.
int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The number in bytes [first, first + count), or -1 when one of them is not an ASCII digit.
int digits(std::string_view text, std::size_t first, std::size_t count) {
  int value = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

} // namespace

// Inside the initialisers the names mean the parameters, not the members. The time must already
// use '-' between its date parts here.
CaptureMetadata::CaptureMetadata(std::optional<std::string> camera, std::optional<std::string> lens,
                                 std::optional<std::string> captured)
    : camera(displayName(camera)), lens(displayName(lens)), captured(timestamp(captured, '-')) {}

std::optional<std::string> CaptureMetadata::displayName(std::optional<std::string_view> text) {
  if (!text) {
    return std::nullopt;
  }
  // A name is at most 180 characters; no real one comes near this many bytes, and the cap keeps
  // sizes within ICU's 32-bit lengths.
  const std::u16string wide = toUtf16(text->substr(0, 1 << 20));
  const std::u16string_view name = trimmed(wide);
  // Covers a text of white space alone and a failed conversion, which also arrives here as an
  // empty string.
  if (name.empty()) {
    return std::nullopt;
  }
  return toUtf8(firstCharacters(name, nameLimit));
}

// Accepts exactly "YYYY-MM-DD HH:MM:SS", with `separator` between the date parts, and returns it
// with '-'. With ':' as the separator, "2024:02:29 10:00:00" becomes "2024-02-29 10:00:00", while
// the same day in 2023 is refused.
std::optional<std::string> CaptureMetadata::timestamp(std::optional<std::string_view> text,
                                                      char separator) {
  // The length check has to come first: the fixed positions read below all lie within 19 bytes.
  if (!text || text->size() != 19) {
    return std::nullopt;
  }
  const std::string_view t = *text;
  if (t[4] != separator || t[7] != separator || t[10] != ' ' || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  const int year = digits(t, 0, 4);
  const int month = digits(t, 5, 2);
  const int day = digits(t, 8, 2);
  const int hour = digits(t, 11, 2);
  const int minute = digits(t, 14, 2);
  const int second = digits(t, 17, 2);
  // The -1 that digits returns for a non-digit falls outside each of these ranges, so it needs no
  // test of its own. Year 0000 and second 60 are refused too.
  if (year <= 0 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
  // Tested after the month, because daysInMonth needs a valid one.
  if (day < 1 || day > daysInMonth(year, month)) {
    return std::nullopt;
  }
  std::string result(t);
  result[4] = '-';
  result[7] = '-';
  return result;
}

void write(JsonWriter& out, const CaptureMetadata& value) {
  out.beginObject();
  out.field("camera", value.camera);
  out.field("lens", value.lens);
  out.field("captured", value.captured);
  out.endObject();
}

// Builds the value through the constructor, so names and times from JSON are normalised again. A
// time written by this class passes unchanged.
void read(JsonValue in, CaptureMetadata& value) {
  const JsonObject object = in.asObject();
  value =
      CaptureMetadata(object.optional<std::string>("camera"), object.optional<std::string>("lens"),
                      object.optional<std::string>("captured"));
}

} // namespace ostrel
