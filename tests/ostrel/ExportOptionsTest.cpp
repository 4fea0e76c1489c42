/*
 * Pins down the export settings: their defaults, the names and extensions of the formats, the file
 * names they produce and the ranges they accept. Bad prefixes are reported as an exception with a
 * message for the user when a file name is requested, while quality and long edge are judged by a
 * separate yes/no check. Photos here are bare paths, since a file name depends on the path, the
 * index and the options.
 */
#include "ostrel/ExportOptions.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace ostrel;

// Returns the message of an OstrelError, or an empty string if the action succeeds. Exceptions of
// other types pass through and fail the test.
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const OstrelError& error) {
    return error.message;
  }
  return "";
}

Photo photoAt(const std::string& path) {
  Photo photo;
  photo.path = path;
  return photo;
}

TEST(ExportOptionsTest, DefaultsAndFormats) {
  const ExportOptions options;
  EXPECT_EQ(options.format, ExportOptions::Format::jpeg);
  EXPECT_EQ(options.quality, 0.94);
  EXPECT_FALSE(options.longEdge);
  EXPECT_EQ(options.prefix, "");
  EXPECT_EQ(options.watermark, "");
  EXPECT_FALSE(options.displayP3);
  EXPECT_FALSE(options.cameraInfo);
  EXPECT_TRUE(options.hasValidSettings());

  ExportOptions other;
  // Equality is exact, so even a tiny change of quality makes two sets of options different.
  other.quality = 0.9400001;
  EXPECT_NE(options, other);

  const std::vector<std::tuple<ExportOptions::Format, std::string, std::string>> formats = {
      {ExportOptions::Format::jpeg, "JPEG", "jpg"},
      {ExportOptions::Format::png, "PNG", "png"},
      {ExportOptions::Format::tiff, "TIFF", "tiff"}};
  // Stops here on a mismatch, because the loop indexes both lists together. The order of the
  // formats is checked as well.
  ASSERT_EQ(ExportOptions::allFormats.size(), formats.size());
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto& [format, name, extension] = formats[i];
    EXPECT_EQ(ExportOptions::allFormats[i], format);
    EXPECT_EQ(rawValue(format), name);
    EXPECT_EQ(fileExtension(format), extension);
    EXPECT_EQ(formatNamed(name), format);
    EXPECT_EQ(toJson(format), "\"" + name + "\"");
    EXPECT_EQ(fromJson<ExportOptions::Format>("\"" + name + "\""), format);
  }
  // Lookup is exact and case-sensitive, and a file extension such as TIF is not accepted as a
  // format name.
  for (const char* name : {"jpeg", "Png", "JPG", "", "TIF"}) {
    EXPECT_FALSE(formatNamed(name)) << name;
  }
  EXPECT_THROW(fromJson<ExportOptions::Format>("\"jpeg\""), JsonError);
  EXPECT_THROW(fromJson<ExportOptions::Format>("1"), JsonError);
}

TEST(ExportOptionsTest, FileNames) {
  struct Case {
    std::string prefix;
    int index;
    ExportOptions::Format format;
    std::string path;
    std::string expected;
  };
  // The prefix is trimmed first, including line breaks and the ideographic space U+3000. If
  // nothing is left, the original name is kept, the index is ignored and just the last extension
  // is replaced: a.b.heic becomes a.b.jpg. Otherwise the index is padded to at least four digits,
  // so 3 gives 0003 while 12345 keeps its five.
  const std::vector<Case> cases = {
      {" trip\n", 3, ExportOptions::Format::png, "/p/IMG_9.JPG", "trip-0003.png"},
      {"", 1, ExportOptions::Format::jpeg, "/p/IMG_1.CR3", "IMG_1.jpg"},
      {" \t\u3000", 7, ExportOptions::Format::tiff, "/p/IMG_1.CR3", "IMG_1.tiff"},
      {"", 1, ExportOptions::Format::jpeg, "/p/a.b.heic", "a.b.jpg"},
      {"", 1, ExportOptions::Format::png, "/p/noextension", "noextension.png"},
      {"x", 12345, ExportOptions::Format::jpeg, "/p/a.jpg", "x-12345.jpg"},
      {"旅行 日记", 42, ExportOptions::Format::jpeg, "/p/a.jpg", "旅行 日记-0042.jpg"},
      {"a.b", 1, ExportOptions::Format::jpeg, "/p/a.jpg", "a.b-0001.jpg"},
      {std::string(180, 'a'), 1, ExportOptions::Format::jpeg, "/p/a.jpg",
       std::string(180, 'a') + "-0001.jpg"},
  };
  for (const Case& item : cases) {
    ExportOptions options;
    options.prefix = item.prefix;
    options.format = item.format;
    EXPECT_EQ(options.filename(photoAt(item.path), item.index), item.expected) << item.prefix;
  }

  std::string cjk;
  for (int i = 0; i < 60; ++i) {
    cjk += "照";
  }
  // The length limit counts UTF-8 bytes, not characters: 60 characters of three bytes each reach
  // exactly 180, which is still accepted.
  ASSERT_EQ(cjk.size(), 180u);
  ExportOptions options;
  options.prefix = cjk;
  EXPECT_EQ(options.filename(photoAt("/p/a.jpg"), 1), cjk + "-0001.jpg");
}

TEST(ExportOptionsTest, RefusedPrefixes) {
  // Trimming comes before these tests, so " .a:b" counts as starting with a dot. A tab inside the
  // text is refused, although one at the ends would be trimmed. U+202E reverses the displayed
  // order and could make an .exe name look like a .jpg. The last case has 180 characters but 182
  // bytes, so it is too long.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".hidden", "前缀不能以点开头"},
      {" .a:b", "前缀不能以点开头"}, // the dot is tested before the colon
      {"a:b", "前缀不能包含 /、冒号或控制字符"},
      {"a/b", "前缀不能包含 /、冒号或控制字符"},
      {"a\tb", "前缀不能包含 /、冒号或控制字符"},
      {"a\x7f", "前缀不能包含 /、冒号或控制字符"},
      {"a\u200Eb", "前缀不能包含 /、冒号或控制字符"}, // left-to-right mark (Cf)
      {"a\u202Egpj.exe", "前缀不能包含 /、冒号或控制字符"},
      {"a\xff", "前缀不能包含 /、冒号或控制字符"}, // not UTF-8
      {std::string(181, 'a'), "文件名前缀过长"},
      {std::string(179, 'a') + "照", "文件名前缀过长"},
  };
  for (const auto& [prefix, message] : cases) {
    ExportOptions options;
    options.prefix = prefix;
    EXPECT_EQ(messageOf([&] { options.filename(photoAt("/p/a.jpg"), 1); }), message) << prefix;
  }
}

TEST(ExportOptionsTest, SettingsRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both ends of each range are valid: quality 0 to 1, long edge 1 to 65535, and no long edge at
  // all. NaN needs its own row because it compares false with both limits, so a test for "too
  // small or too large" alone would let it through.
  const std::vector<std::tuple<double, std::optional<int>, bool>> cases = {
      {1.0, std::nullopt, true},
      {0.0, std::nullopt, true},
      {1.01, std::nullopt, false},
      {-0.01, std::nullopt, false},
      {nan, std::nullopt, false},
      {0.5, 65535, true},
      {0.5, 1, true},
      {0.5, 65536, false},
      {0.5, 0, false},
      {0.5, -3, false},
  };
  for (const auto& [quality, edge, valid] : cases) {
    ExportOptions options;
    options.quality = quality;
    options.longEdge = edge;
    EXPECT_EQ(options.hasValidSettings(), valid) << quality << " " << edge.value_or(-1);
  }
}

} // namespace
