/*
 * Stores the desk preferences as JSON and brings them back in a form the rest of the program can
 * use as it is. load runs the bounded read, the parse through read and the clamp in one try block,
 * so a failure at any of these steps ends in the same defaults. write and read are two halves of
 * one format: a key changed in one must change in the other.
 */
#include "pelorin/workspace/DeskPreferences.hpp"

#include "ostrel/base/Files.hpp"

#include <algorithm>
#include <exception>

namespace pelorin {
namespace {

// Far above any real file (a few hundred bytes), so a stray huge file is refused unread.
constexpr std::size_t maximumFileSize = 64 * 1024;

} // namespace

std::filesystem::path DeskPreferences::fileFor(const std::filesystem::path& database) {
  std::filesystem::path file = database;
  // Appends to the name as text; operator/= would make a subfolder and replace_extension would
  // drop ".sqlite".
  file += ".preferences.json";
  return file;
}

DeskPreferences DeskPreferences::load(const std::filesystem::path& file) {
  try {
    auto value =
        ostrel::fromJson<DeskPreferences>(ostrel::Files::readBounded(file, maximumFileSize));
    // A stored 500 becomes 310 and a stored 20 becomes 116.
    value.size = std::clamp(value.size, minimumSize, maximumSize);
    return value;
  } catch (const std::exception&) {
    return DeskPreferences{};
  }
}

void write(ostrel::JsonWriter& out, const DeskPreferences& value) {
  out.beginObject();
  out.field("size", value.size);
  out.field("sidebar", value.sidebar);
  out.field("order", value.order);
  out.field("descending", value.descending);
  out.field("rememberFocus", value.rememberFocus);
  out.field("focus", value.focus);
  out.field("revealExportFolder", value.revealExportFolder);
  out.field("backupDate", value.backupDate);
  out.endObject();
}

void read(ostrel::JsonValue in, DeskPreferences& value) {
  const ostrel::JsonObject object = in.asObject();
  // A throw part way leaves the earlier fields assigned; load discards such a half-filled value.
  value.size = object.require<double>("size");
  value.sidebar = object.require<bool>("sidebar");
  value.order = object.require<ostrel::PhotoOrder>("order");
  value.descending = object.require<bool>("descending");
  value.rememberFocus = object.require<bool>("rememberFocus");
  value.focus = object.optional<ostrel::Uuid>("focus");
  value.revealExportFolder = object.require<bool>("revealExportFolder");
  value.backupDate = object.optional<ostrel::Date>("backupDate");
}

} // namespace pelorin
