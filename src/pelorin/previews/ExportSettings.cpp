#include "pelorin/previews/ExportSettings.hpp"

#include "ostrel/base/Files.hpp"

#include <exception>

namespace pelorin {

namespace {

// Far above any real file (under a hundred bytes), so a stray huge file is refused unread.
constexpr std::size_t maximumFileSize = 16 * 1024;

constexpr double minimumFormQuality = 0.1;

} // namespace

ExportSettings ExportSettings::of(const ostrel::ExportOptions& options) {
  return ExportSettings{options.format, options.longEdge, options.quality, options.displayP3};
}

ostrel::ExportOptions ExportSettings::options() const {
  ostrel::ExportOptions result;
  result.format = format;
  result.longEdge = longEdge;
  result.quality = quality;
  result.displayP3 = displayP3;
  return result;
}

std::filesystem::path ExportSettings::fileBeside(const std::filesystem::path& database) {
  return database.parent_path() / "ExportSettings.json";
}

std::optional<ExportSettings> ExportSettings::load(const std::filesystem::path& database) {
  try {
    return ostrel::fromJson<ExportSettings>(
        ostrel::Files::readBounded(fileBeside(database), maximumFileSize));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ostrel::ExportOptions ExportSettings::formDefaults(const std::filesystem::path& database) {
  const std::optional<ExportSettings> saved = load(database);
  // The form's slider starts at 0.1: a lower saved quality cannot be shown, so nothing saved is.
  if (!saved || !(saved->quality >= minimumFormQuality && saved->quality <= 1)) {
    return {};
  }
  return saved->options();
}

void ExportSettings::save(const std::filesystem::path& database) const {
  ostrel::Files::writeAtomically(fileBeside(database), ostrel::toJson(*this));
}

void write(ostrel::JsonWriter& out, const ExportSettings& value) {
  out.beginObject();
  out.field("format", value.format);
  out.field("longEdge", value.longEdge);
  out.field("quality", value.quality);
  out.field("displayP3", value.displayP3);
  out.endObject();
}

void read(ostrel::JsonValue in, ExportSettings& value) {
  const ostrel::JsonObject object = in.asObject();
  value.format = object.require<ostrel::ExportOptions::Format>("format");
  // A null long edge counts as none, as a missing key does.
  const std::optional<ostrel::JsonValue> longEdge = object.find("longEdge");
  value.longEdge = longEdge && !longEdge->isNull() ? std::optional(object.require<int>("longEdge"))
                                                   : std::nullopt;
  value.quality = object.require<double>("quality");
  value.displayP3 = object.require<bool>("displayP3");
  if (!value.options().hasValidSettings()) {
    throw ostrel::JsonError("export settings out of range");
  }
}

} // namespace pelorin
