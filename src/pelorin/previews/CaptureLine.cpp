/*
 * Builds a photo's caption in two steps: the EXIF entries are read into optional numbers, then
 * those present and above zero are formatted and joined. A file that cannot be read, or that has
 * no EXIF dictionary, gives empty values, so its line shrinks to the file type alone. Zero and
 * negative numbers pass the reading step and are dropped only while the line is put together.
 */
#include "pelorin/previews/CaptureLine.hpp"

#include "imaging/codecs/ImageProperties.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <QStringList>
#include <cmath>
#include <exception>

namespace pelorin {

namespace {

QString text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// 1/250 s for 0.004 s and 1/2 s for 0.5 s; 0.3 s, 1 s and 2 s as they are.
QString exposureText(double seconds) {
  // The caller passes only seconds above zero, so the division is defined. For 0.0167 s the
  // reciprocal is about 59.88, which is 0.12 from a whole number, so it stays "0.0167 s".
  const double reciprocal = 1 / seconds;
  // Halves round away from zero, as the reading of a shutter speed expects.
  if (reciprocal >= 2 && std::abs(reciprocal - std::round(reciprocal)) < 0.01) {
    return "1/" + text(NumberText::fixed(reciprocal, 0)) + " s";
  }
  return text(NumberText::general(seconds, 3)) + " s";
}

std::optional<double> numberIn(const imaging::PropertyDictionary& exif, std::string_view key) {
  const auto found = exif.find(key);
  if (found == exif.end()) {
    return std::nullopt;
  }
  if (const double* number = found->second.number()) {
    // An infinity would pass the above-zero tests in captureLine, so non-finite numbers count as
    // absent here.
    return std::isfinite(*number) ? std::optional<double>(*number) : std::nullopt;
  }
  if (const std::int64_t* integer = found->second.integer()) {
    return static_cast<double>(*integer);
  }
  return std::nullopt;
}

std::optional<long long> firstIsoIn(const imaging::PropertyDictionary& exif) {
  const auto found = exif.find(imaging::property::isoSpeedRatings);
  if (found == exif.end()) {
    return std::nullopt;
  }
  const imaging::PropertyList* list = found->second.list();
  // The empty test must come before front(), which is undefined on an empty list.
  if (list == nullptr || list->empty() || list->front().integer() == nullptr) {
    return std::nullopt;
  }
  return *list->front().integer();
}

} // namespace

QString captureLine(const QString& extension, const CaptureValues& values) {
  QStringList parts{extension.toUpper()};
  if (values.focalLength && *values.focalLength > 0) {
    parts << text(NumberText::general(*values.focalLength, 4)) + " mm";
  }
  if (values.fNumber && *values.fNumber > 0) {
    parts << QString::fromUtf8("ƒ/") + text(NumberText::general(*values.fNumber, 3));
  }
  if (values.exposureTime && *values.exposureTime > 0) {
    parts << exposureText(*values.exposureTime);
  }
  if (values.iso && *values.iso >= 1) {
    parts << "ISO " + QString::number(*values.iso);
  }
  return parts.join("    ");
}

CaptureValues readCaptureValues(const std::filesystem::path& path) {
  imaging::PropertyDictionary properties;
  try {
    properties = imaging::readImageProperties(path);
  } catch (const std::exception&) {
    return {};
  }
  const auto found = properties.find(imaging::property::exifDictionary);
  if (found == properties.end() || found->second.dictionary() == nullptr) {
    return {};
  }
  // This refers into `properties`, which is therefore declared outside the try block and must
  // outlive it.
  const imaging::PropertyDictionary& exif = *found->second.dictionary();
  return {numberIn(exif, imaging::property::focalLength),
          numberIn(exif, imaging::property::fNumber),
          numberIn(exif, imaging::property::exposureTime), firstIsoIn(exif)};
}

QString captureLineOf(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) {
    // The path's extension includes its dot: ".cr3" becomes "cr3".
    extension.erase(0, 1);
  }
  return captureLine(QString::fromStdString(extension), readCaptureValues(path));
}

} // namespace pelorin
