#pragma once

// The one-line summary of how a photo was taken, shown under the develop preview: the file type
// and the camera's focal length, aperture, exposure time and ISO, joined by four spaces
// ("CR3    35 mm    ƒ/2.8    1/250 s    ISO 400"). Numbers are written without the user's
// locale (NumberText), so the line reads the same everywhere.

#include <QString>
#include <filesystem>
#include <optional>

namespace pelorin {

struct CaptureValues {
  std::optional<double> focalLength; // millimetres
  std::optional<double> fNumber;
  std::optional<double> exposureTime; // seconds
  std::optional<long long> iso;       // the first ISO speed rating
};

// The line for a file with `extension` (without the dot, any case) and the values read from it.
// The upper-cased extension always comes first, even when empty; each value follows only when it
// is present and above zero: "%.4g mm", "ƒ/%.3g", the exposure as "1/N s" when its reciprocal is
// at least 2 and within 0.01 of a whole number N, else "%.3g s", and "ISO N".
QString captureLine(const QString& extension, const CaptureValues& values);

// The values of the file's EXIF data: those that are missing, not numbers, or unreadable are
// absent; a file that cannot be read gives no values.
CaptureValues readCaptureValues(const std::filesystem::path& path);

// captureLine of the file's extension and EXIF values.
QString captureLineOf(const std::filesystem::path& path);

} // namespace pelorin
