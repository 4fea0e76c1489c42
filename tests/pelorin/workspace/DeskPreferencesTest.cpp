/*
 * Checks how desk preferences are read from and written to a JSON file kept beside the catalog.
 * Most reading tests take one complete file text, alter a single key and compare the loaded value
 * with stored(), its counterpart in memory. Loading never yields a partial mix: an unusable file
 * gives the defaults throughout.
 */
#include "pelorin/workspace/DeskPreferences.hpp"

#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

using ostrel::PhotoOrder;
using pelorin::DeskPreferences;

const std::string focusText = "0B7E4A7C-5D2E-4A55-9C4B-2B1F0C3D4E5F";

// A complete file with one key replaced (or removed, when `value` is empty).
std::string fileWith(const std::string& key, const std::string& value) {
  // The values are raw JSON, so strings carry their own quotes. An empty key matches no name,
  // which makes fileWith("", "") the complete file.
  const std::vector<std::pair<std::string, std::string>> keys{
      {"size", "200"},
      {"sidebar", "false"},
      {"order", "\"星级\""},
      {"descending", "true"},
      {"rememberFocus", "true"},
      {"focus", "\"" + focusText + "\""},
      {"revealExportFolder", "false"},
      {"backupDate", "725000000.5"},
  };
  std::string text = "{";
  for (const auto& [name, original] : keys) {
    const std::string written = name == key ? value : original;
    if (written.empty()) {
      continue;
    }
    // More than the opening brace means a key has been written, so the commas stay right even when
    // the first key is left out.
    if (text.size() > 1) {
      text += ",";
    }
    text += "\"" + name + "\":" + written;
  }
  return text + "}";
}

// Must agree with the table in fileWith. Every field except rememberFocus differs from its
// default, so falling back to the defaults cannot pass for a successful read.
DeskPreferences stored() {
  DeskPreferences value;
  value.size = 200;
  value.sidebar = false;
  value.order = PhotoOrder::rating;
  value.descending = true;
  value.rememberFocus = true;
  value.focus = ostrel::Uuid::parse(focusText);
  value.revealExportFolder = false;
  value.backupDate = ostrel::Date{725000000.5};
  return value;
}

TEST(DeskPreferencesTest, AFileIsReadWholeOrNotAtAll) {
  DeskPreferences small = stored();
  // 116 and 310 are the ends of the range to which load limits the size.
  small.size = 116;
  DeskPreferences large = stored();
  large.size = 310;
  DeskPreferences noFocus = stored();
  noFocus.focus.reset();
  DeskPreferences noBackup = stored();
  noBackup.backupDate.reset();
  const DeskPreferences defaults;

  struct Case {
    const char* name;
    std::optional<std::string> text; // nothing: no file
    DeskPreferences expected;
  };
  // Out of range sizes are corrected, and focus or backup date may be absent. Any other defect
  // discards the whole file: a sidebar of 1 also loses the valid size of 200.
  const std::vector<Case> cases{
      {"complete", fileWith("", ""), stored()},
      {"size 50 is raised to the slider's minimum", fileWith("size", "50"), small},
      {"size 1000 is lowered to the slider's maximum", fileWith("size", "1000"), large},
      {"focus may be missing", fileWith("focus", ""), noFocus},
      {"focus may be null", fileWith("focus", "null"), noFocus},
      {"focus in lower case", fileWith("focus", "\"0b7e4a7c-5d2e-4a55-9c4b-2b1f0c3d4e5f\""),
       stored()},
      {"backup date may be missing", fileWith("backupDate", ""), noBackup},
      {"trailing white space", fileWith("", "") + "\n", stored()},
      {"missing required key", fileWith("revealExportFolder", ""), defaults},
      {"missing size", fileWith("size", ""), defaults},
      {"unknown order", fileWith("order", "\"颜色\""), defaults},
      {"mistyped flag", fileWith("sidebar", "1"), defaults},
      {"bad focus", fileWith("focus", "\"not-a-uuid\""), defaults},
      {"mistyped backup date", fileWith("backupDate", "\"yesterday\""), defaults},
      {"not an object", std::string("[176]"), defaults},
      {"not JSON", std::string("{\"size\":"), defaults},
      {"empty file", std::string(), defaults},
      {"no file", std::nullopt, defaults},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps an earlier file from being found by the case that
    // expects none.
    fixtures::TempDir dir;
    const auto file = dir / "Library.sqlite.preferences.json";
    if (c.text) {
      dir.write("Library.sqlite.preferences.json", *c.text);
    }
    EXPECT_EQ(DeskPreferences::load(file), c.expected) << c.name;
  }
}

TEST(DeskPreferencesTest, UnknownKeysInTheFileAreIgnored) {
  fixtures::TempDir dir;
  const auto text = fileWith("", "");
  // Cuts off the closing brace to append one more key, whose array value must not disturb the read
  // either.
  const auto file = dir.write("p.json", text.substr(0, text.size() - 1) + ",\"zoom\":[1,2]}");
  EXPECT_EQ(DeskPreferences::load(file), stored());
}

TEST(DeskPreferencesTest, WritesCompactlyInFieldOrderLeavingAbsentValuesOut) {
  const DeskPreferences defaults;
  // Pins the exact text: key order, no spaces, a decimal point even in whole numbers, and absent
  // values omitted rather than written as null.
  EXPECT_EQ(ostrel::toJson(defaults),
            "{\"size\":176.0,\"sidebar\":true,\"order\":\"导入顺序\",\"descending\":false,"
            "\"rememberFocus\":true,\"revealExportFolder\":true}");

  // The clamp belongs to reading: a value is written as it is.
  DeskPreferences value = stored();
  value.size = 50;
  const std::string text = ostrel::toJson(value);
  EXPECT_NE(text.find("\"focus\":\"" + focusText + "\""), std::string::npos);
  EXPECT_NE(text.find("\"backupDate\":725000000.5"), std::string::npos);
  // The size comes back as 50 here, whereas load raises the same number to 116, so the limit is
  // applied by load and not by the JSON conversion.
  EXPECT_EQ(ostrel::fromJson<DeskPreferences>(text), value);
}

TEST(DeskPreferencesTest, TheFileIsNamedAfterTheCatalog) {
  // The suffix follows the full file name, extension included, so catalogs with different names in
  // one folder keep separate preferences.
  EXPECT_EQ(DeskPreferences::fileFor("/a/Library.sqlite"), "/a/Library.sqlite.preferences.json");
}

} // namespace
