#include "ostrel/ExportOptions.hpp"

#include "ostrel/Text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ostrel {

namespace {

constexpr std::array<std::string_view, 3> formatNames = {"JPEG", "PNG", "TIFF"};
constexpr std::array<std::string_view, 3> extensions = {"jpg", "png", "tiff"};

// Longest prefix, in UTF-8 bytes: with "-0001.tiff" and a numbered variant the name stays well
// inside the 255 bytes most file systems allow.
constexpr std::size_t maxPrefixBytes = 180;

// True when the text holds "/", ":", a control character (Cc) or a format character (Cf, such
// as the bidirectional overrides that make a name read differently from what it is). Bytes
// that are not UTF-8 count as control characters: they cannot be shown as a name.
bool hasForbiddenCharacter(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0 || c == '/' || c == ':') {
      return true;
    }
    const auto type = static_cast<UCharCategory>(u_charType(c));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string_view rawValue(ExportOptions::Format format) {
  return formatNames[static_cast<int>(format)];
}

std::optional<ExportOptions::Format> formatNamed(std::string_view name) {
  const auto found = std::find(formatNames.begin(), formatNames.end(), name);
  if (found == formatNames.end()) {
    return std::nullopt;
  }
  return ExportOptions::allFormats[found - formatNames.begin()];
}

std::string_view fileExtension(ExportOptions::Format format) {
  return extensions[static_cast<int>(format)];
}

void write(JsonWriter& out, ExportOptions::Format value) {
  out.string(rawValue(value));
}

void read(JsonValue in, ExportOptions::Format& value) {
  const std::optional<ExportOptions::Format> format = formatNamed(in.asStringView());
  if (!format) {
    throw JsonError("unknown export format");
  }
  value = *format;
}

std::string ExportOptions::filename(const Photo& photo, int index) const {
  const std::string trimmed = Text::trimmed(prefix);
  std::string base;
  if (trimmed.empty()) {
    base = std::filesystem::path(photo.path).stem().string();
  } else {
    if (trimmed.front() == '.') {
      throw OstrelError("前缀不能以点开头");
    }
    if (hasForbiddenCharacter(trimmed)) {
      throw OstrelError("前缀不能包含 /、冒号或控制字符");
    }
    if (trimmed.size() > maxPrefixBytes) {
      throw OstrelError("文件名前缀过长");
    }
    char number[16];
    std::snprintf(number, sizeof number, "-%04d", index);
    base = trimmed + number;
  }
  return base + "." + std::string(fileExtension(format));
}

bool ExportOptions::hasValidSettings() const {
  const bool qualityValid = quality >= 0 && quality <= 1; // a NaN fails both
  const bool edgeValid = !longEdge || (*longEdge >= 1 && *longEdge <= 65535);
  return qualityValid && edgeValid;
}

} // namespace ostrel

namespace ostrel {

// Encoding arrives with the image engine; until then every encode fails cleanly.
std::string ExportOptions::encode(const Photo&, const CancelToken& cancel) const {
  cancel.check();
  if (!hasValidSettings()) {
    throw OstrelError("导出参数无效");
  }
  throw OstrelError("无法生成成片");
}

} // namespace ostrel
