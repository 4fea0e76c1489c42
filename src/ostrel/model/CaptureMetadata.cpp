#include "ostrel/model/CaptureMetadata.hpp"

#include "ostrel/base/Text.hpp"

#include <cstdint>

namespace ostrel {

namespace {

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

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

bool isAsciiGraphic(char c) {
  return c > ' ' && c < '\x7F';
}

// A name that normalizing leaves as it is, recognised without the full work: well-formed, not
// beginning or ending with white space, and no longer in bytes than the limit in characters
// (every character takes at least one byte). Most camera and lens names are such.
// `wellFormed` says the text is known to be well-formed UTF-8 already (read from a checked JSON
// text), which saves checking it again.
bool isPlainName(std::string_view text, bool wellFormed = false) {
  return !text.empty() && text.size() <= CaptureMetadata::nameLimit &&
         isAsciiGraphic(text.front()) && isAsciiGraphic(text.back()) &&
         (wellFormed || Text::isValidUtf8(text));
}

// displayName as a shared text, without a copy of its own for a plain name.
std::optional<SharedText> sharedName(std::optional<std::string_view> text,
                                     bool wellFormed = false) {
  if (text && isPlainName(*text, wellFormed)) {
    return SharedText(*text);
  }
  std::optional<std::string> name = CaptureMetadata::displayName(text);
  return name ? std::optional<SharedText>(*name) : std::nullopt;
}

} // namespace

CaptureMetadata::CaptureMetadata(std::optional<std::string> camera, std::optional<std::string> lens,
                                 std::optional<std::string> captured)
    : camera(sharedName(camera)), lens(sharedName(lens)), captured(timestamp(captured, '-')) {}

std::optional<std::string> CaptureMetadata::displayName(std::optional<std::string_view> text) {
  if (!text) {
    return std::nullopt;
  }
  if (isPlainName(*text)) {
    return std::string(*text);
  }
  const std::string name = Text::trimmed(Text::wellFormed(*text));
  if (name.empty()) {
    return std::nullopt;
  }
  return Text::prefix(name, nameLimit);
}

std::optional<std::string> CaptureMetadata::timestamp(std::optional<std::string_view> text,
                                                      char separator) {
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
  if (year <= 0 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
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

void read(JsonValue in, CaptureMetadata& value) {
  const JsonObject object = in.asObject();
  // The same normalizing as the constructor, straight from the parsed texts.
  const auto text = [&object](std::string_view key) -> std::optional<std::string_view> {
    const std::optional<JsonValue> found = object.find(key);
    return found ? std::optional<std::string_view>(found->asStringView()) : std::nullopt;
  };
  const std::optional<std::string_view> camera = text("camera");
  const std::optional<std::string_view> lens = text("lens");
  const std::optional<std::string_view> captured = text("captured");
  value.camera = sharedName(camera);
  value.lens = sharedName(lens);
  value.captured = CaptureMetadata::timestamp(captured, '-');
}

bool scan(JsonCursor& in, CaptureMetadata& value) {
  if (!in.take('{')) {
    return false;
  }
  bool first = true;
  std::optional<std::string_view> texts[3];
  // Each key when it is next: null or a text.
  const auto member = [&](const auto& key, std::optional<std::string_view>& text) {
    if (!in.member(key, first)) {
      return true;
    }
    first = false;
    std::string_view read;
    if (in.takeNull()) {
      return true;
    }
    if (!in.string(read)) {
      return false;
    }
    text = read;
    return true;
  };
  static constexpr auto camera = memberKey<6>("camera");
  static constexpr auto lens = memberKey<4>("lens");
  static constexpr auto captured = memberKey<8>("captured");
  if (!member(camera, texts[0]) || !member(lens, texts[1]) || !member(captured, texts[2]) ||
      !in.take('}')) {
    return false;
  }
  // JsonCursor::string has checked the texts as UTF-8.
  value.camera = sharedName(texts[0], true);
  value.lens = sharedName(texts[1], true);
  value.captured = CaptureMetadata::timestamp(texts[2], '-');
  return true;
}

} // namespace ostrel
