#pragma once

// What the application remembers about the user's desk between launches, kept in a small JSON
// file beside the catalog ("Library.sqlite.preferences.json"), so that a catalog carries its own
// desk. The catalog writer writes the file (whole and atomically, on its queue); the workspace
// reads it at start and takes the snapshot to save.
//
// The file is one compact JSON object: "size" (number), "sidebar", "order" (the sort order's
// raw value, such as "导入顺序"), "descending", "rememberFocus", "focus" (a UUID, left out when
// absent), "revealExportFolder", "backupDate" (seconds since 2001-01-01 UTC, left out when
// absent). Every key but "focus" and "backupDate" is required; a missing or mistyped key, an
// unknown order or text that is not such an object makes the whole file unusable, and then every
// value is its default. Unknown keys are ignored.

#include "ostrel/base/Date.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/Uuid.hpp"
#include "ostrel/browse/Selection.hpp"

#include <filesystem>
#include <optional>

namespace pelorin {

struct DeskPreferences {
  // The range of the thumbnail size slider; a size read from the file is clamped into it.
  static constexpr double minimumSize = 116;
  static constexpr double maximumSize = 310;

  double size = 176; // thumbnail size (the grid's minimum cell width) in points
  bool sidebar = true;
  ostrel::PhotoOrder order = ostrel::PhotoOrder::added;
  bool descending = false;
  bool rememberFocus = true;
  std::optional<ostrel::Uuid> focus; // the focused photo, kept only while rememberFocus is on
  bool revealExportFolder = true;
  std::optional<ostrel::Date> backupDate; // the last successful catalog backup

  // The preferences file of a catalog file: its name with ".preferences.json" appended.
  static std::filesystem::path fileFor(const std::filesystem::path& database);

  // Reads a preferences file. A missing, unreadable or unusable file gives the defaults, without
  // a message; a usable one has its size clamped to the slider's range.
  static DeskPreferences load(const std::filesystem::path& file);

  bool operator==(const DeskPreferences&) const = default;
};

void write(ostrel::JsonWriter& out, const DeskPreferences& value);
// Reads the fields as stored, without clamping; throws JsonError.
void read(ostrel::JsonValue in, DeskPreferences& value);

} // namespace pelorin
