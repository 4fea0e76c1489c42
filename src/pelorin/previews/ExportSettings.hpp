#pragma once

// The export defaults remembered beside the catalog: format, long edge, JPEG quality and colour
// space, kept in "ExportSettings.json" in the catalog's folder. Prefix, watermark and camera
// fields are chosen anew for every export.
//
// The file is one compact JSON object: "format" ("JPEG", "PNG" or "TIFF", exactly so),
// "longEdge" (integer, left out when absent), "quality" (number), "displayP3" (boolean). Every
// key but "longEdge" is required and other keys are ignored. A file whose quality lies outside
// 0 to 1 or whose long edge lies outside 1 to 65535 is refused like a damaged one: taken as
// the form's defaults, it would make every photo of the next export fail.

#include "ostrel/base/Json.hpp"
#include "ostrel/render/ExportOptions.hpp"

#include <filesystem>
#include <optional>

namespace pelorin {

struct ExportSettings {
  ostrel::ExportOptions::Format format = ostrel::ExportOptions::Format::jpeg;
  std::optional<int> longEdge;
  double quality = 0.94;
  bool displayP3 = false;

  // The remembered part of `options`.
  static ExportSettings of(const ostrel::ExportOptions& options);
  // Default options with these four fields.
  ostrel::ExportOptions options() const;

  // "ExportSettings.json" in the folder of the catalog file.
  static std::filesystem::path fileBeside(const std::filesystem::path& database);
  // The settings saved beside the catalog, or absent when the file is missing, unreadable,
  // damaged or out of range.
  static std::optional<ExportSettings> load(const std::filesystem::path& database);
  // The options the export form opens with: the four saved fields when the saved settings are
  // acceptable as a whole (a quality of 0.1 to 1, no long edge or one of 1 to 65535), else the
  // defaults for all four, even those that were valid. Prefix, watermark and camera fields are
  // always the defaults.
  static ostrel::ExportOptions formDefaults(const std::filesystem::path& database);
  // Replaces the file beside the catalog atomically. Throws ostrel::FileError.
  void save(const std::filesystem::path& database) const;

  bool operator==(const ExportSettings&) const = default;
};

void write(ostrel::JsonWriter& out, const ExportSettings& value);
// Throws JsonError for a missing or mistyped key, an unknown format or a value out of range.
void read(ostrel::JsonValue in, ExportSettings& value);

} // namespace pelorin
