/*
 * Checks the JSON file that remembers export choices beside the catalog database.
 * ExportSettings::of picks the remembered fields from the options, save writes them to
 * ExportSettings.json in the database's folder, and load followed by options() brings them back.
 * Content that cannot be decoded, or whose values are out of range, makes load return no settings.
 */
#include "pelorin/previews/ExportSettings.hpp"

#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "ostrel/base/Files.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::ExportSettings;
using Format = ostrel::ExportOptions::Format;

// Only JsonError counts as a refusal; another exception type would escape and fail the test.
std::optional<ExportSettings> decoded(const std::string& json) {
  try {
    return ostrel::fromJson<ExportSettings>(json);
  } catch (const ostrel::JsonError&) {
    return std::nullopt;
  }
}

TEST(ExportSettingsTest, SavedBesideTheCatalogAndReadBack) {
  fixtures::TempDir dir;
  // The database itself is never created: its path only serves to locate the settings file.
  // Loading before the first save therefore finds nothing.
  const std::filesystem::path database = dir / "Library.sqlite";
  EXPECT_EQ(ExportSettings::load(database), std::nullopt);

  ostrel::ExportOptions options;
  options.format = Format::png;
  options.longEdge = 2048;
  options.quality = 0.8;
  options.displayP3 = true;
  options.prefix = "Trip";
  options.watermark = "© me";
  options.cameraInfo = true;
  ExportSettings::of(options).save(database);

  // The exact text is compared, so the key order and the absence of the prefix, watermark and
  // camera keys are part of the format.
  EXPECT_EQ(ostrel::Files::readBounded(dir / "ExportSettings.json", 1024),
            R"({"format":"PNG","longEdge":2048,"quality":0.8,"displayP3":true})");
  const std::optional<ExportSettings> loaded = ExportSettings::load(database);
  ASSERT_TRUE(loaded);
  // Prefix, watermark and camera fields are not remembered.
  ostrel::ExportOptions expected;
  expected.format = Format::png;
  expected.longEdge = 2048;
  expected.quality = 0.8;
  expected.displayP3 = true;
  EXPECT_EQ(loaded->options(), expected);
  // Saving must not leave a temporary file next to the catalog.
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());

  // Without a long edge the key is left out.
  ExportSettings::of(ostrel::ExportOptions{}).save(database);
  // The second save replaces the whole file, so the earlier 2048 does not linger.
  EXPECT_EQ(ostrel::Files::readBounded(dir / "ExportSettings.json", 1024),
            R"({"format":"JPEG","quality":0.94,"displayP3":false})");
}

// The accepted rows sit on the limits: quality 0 and 1, long edge 65535. A null long edge counts
// as absent and the unknown key x is ignored. Format names are case-sensitive, and 1e3 is refused
// although it equals 1000, so the long edge has to be written as a plain integer.
TEST(ExportSettingsTest, FilesThatWouldFailTheExportAreRefused) {
  const struct {
    std::string json;
    bool usable;
  } cases[] = {
      {R"({"format":"TIFF","quality":1,"displayP3":false})", true},
      {R"({"format":"JPEG","quality":0,"displayP3":false,"longEdge":65535,"x":[1]})", true},
      {R"({"format":"JPEG","quality":0.5,"displayP3":false,"longEdge":null})", true},
      {R"({"format":"jpeg","quality":0.5,"displayP3":false})", false},
      {R"({"format":"GIF","quality":0.5,"displayP3":false})", false},
      {R"({"quality":0.5,"displayP3":false})", false},
      {R"({"format":"JPEG","displayP3":false})", false},
      {R"({"format":"JPEG","quality":0.5})", false},
      {R"({"format":"JPEG","quality":"0.5","displayP3":false})", false},
      // Out of range: every photo of the next export would fail with these.
      {R"({"format":"JPEG","quality":1.5,"displayP3":false})", false},
      {R"({"format":"JPEG","quality":-0.1,"displayP3":false})", false},
      {R"({"format":"JPEG","quality":0.5,"displayP3":false,"longEdge":0})", false},
      {R"({"format":"JPEG","quality":0.5,"displayP3":false,"longEdge":65536})", false},
      {R"({"format":"JPEG","quality":0.5,"displayP3":false,"longEdge":1e3})", false},
      {R"([1,2])", false},
      {R"({"format":"JPEG")", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded(c.json).has_value(), c.usable) << c.json;
  }
}

TEST(ExportSettingsTest, ADamagedFileReadsAsNoSettings) {
  fixtures::TempDir dir;
  const std::filesystem::path database = dir / "Library.sqlite";
  // This is well-formed JSON with a quality above 1, so the range check has to refuse it on load
  // as well.
  dir.write("ExportSettings.json", R"({"format":"JPEG","quality":7,"displayP3":false})");
  EXPECT_EQ(ExportSettings::load(database), std::nullopt);
  // 65,536 spaces contain no JSON value, and load must answer this with no settings too.
  dir.write("ExportSettings.json", std::string(64 * 1024, ' '));
  EXPECT_EQ(ExportSettings::load(database), std::nullopt);
}

} // namespace
