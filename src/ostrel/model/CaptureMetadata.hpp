#pragma once

// The small part of an original's embedded metadata that the catalog keeps in the photo record:
// camera, lens and capture time as display texts. Every way in goes through the normalizing
// constructor, so a stored record always holds trimmed names of at most 180 characters and
// either a real capture time in the form "YYYY-MM-DD HH:MM:SS" or none.
//
// The record is read from an image file's property dictionary (ImageProperties.cpp): only the
// TIFF Make and Model and the EXIF LensModel and DateTimeOriginal text fields count.

#include "imaging/codecs/ImageProperties.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonCursor.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct Photo;

struct CaptureMetadata {
  std::optional<SharedText> camera;
  std::optional<SharedText> lens;
  // Capture time as the camera wrote it, local to the camera, without a time zone.
  std::optional<std::string> captured;

  // The record with all three fields absent (a valid value, unlike no record at all).
  CaptureMetadata() = default;
  // Normalizes: camera and lens through `displayName`, the capture time through `timestamp`
  // with the hyphen as date separator, so only a canonical, real capture time survives.
  CaptureMetadata(std::optional<std::string> camera, std::optional<std::string> lens,
                  std::optional<std::string> captured);

  // From an image's property dictionary: camera from the "{TIFF}" Make and Model (the model
  // alone when it already begins with the make, compared lower-cased), lens from the "{Exif}"
  // LensModel, capture time from the "{Exif}" DateTimeOriginal in the camera's colon form. Fields
  // that are missing, empty or not text are absent; never fails.
  explicit CaptureMetadata(const imaging::PropertyDictionary& properties);

  // The record of the photo's original, from Photo::readImageProperties (whose errors pass
  // through).
  static CaptureMetadata read(const Photo& photo, const CancelToken& cancel = {});

  // Longest camera or lens name, in user-perceived characters.
  static constexpr int nameLimit = 180;

  // Trims white space and line breaks from both ends; an empty result gives nothing, a longer
  // one is cut to its first 180 user-perceived characters (an accent or emoji is never split).
  // Bytes that are not valid UTF-8 become U+FFFD.
  static std::optional<std::string> displayName(std::optional<std::string_view> text);

  // Validates a capture time "YYYY?MM?DD HH:MM:SS" whose date parts are separated by
  // `separator` and gives it with hyphens in the date, or nothing when it is not exactly that
  // form or not a real date and time of the Gregorian calendar (no leap seconds, year above 0).
  static std::optional<std::string> timestamp(std::optional<std::string_view> text, char separator);

  bool operator==(const CaptureMetadata&) const = default;
};

// Each key is written only when present; reading passes the values through the normalizing
// constructor. A value that is not a string fails.
void write(JsonWriter& out, const CaptureMetadata& value);
void read(JsonValue in, CaptureMetadata& value);
bool scan(JsonCursor& in, CaptureMetadata& value);

} // namespace ostrel
