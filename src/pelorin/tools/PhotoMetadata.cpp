/*
 * Turns the property dictionary of an image into ready display texts, each of which stays empty
 * when its source is missing or unusable. Small readers look up a key and check the type of its
 * value; the functions above them form the pixel size, colour profile and exposure line. The
 * constructor combines these with the camera, lens and capture time that CaptureMetadata extracts
 * from the same dictionary.
 */
#include "pelorin/tools/PhotoMetadata.hpp"

#include "ostrel/model/CaptureMetadata.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace pelorin {

namespace {

namespace property = imaging::property;

// Null when the key is missing. The pointer leads into the dictionary and is valid only as long as
// that entry exists.
const imaging::PropertyValue* valueIn(const imaging::PropertyDictionary& dictionary,
                                      std::string_view key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : &found->second;
}

// Accepts only a value stored as an integer; a double gives nothing, even a whole one such as
// 6000.0. Use numberOf() where both kinds are welcome.
std::optional<std::int64_t> integerIn(const imaging::PropertyDictionary& dictionary,
                                      std::string_view key) {
  const imaging::PropertyValue* value = valueIn(dictionary, key);
  if (value == nullptr || value->integer() == nullptr) {
    return std::nullopt;
  }
  return *value->integer();
}

// Integers and doubles alike: what the image reader calls a number.
std::optional<double> numberOf(const imaging::PropertyValue& value) {
  if (const double* number = value.number()) {
    return *number;
  }
  if (const std::int64_t* integer = value.integer()) {
    return static_cast<double>(*integer);
  }
  return std::nullopt;
}

// A number that can be a length, an aperture or a time: finite and above zero.
std::optional<double> positiveIn(const imaging::PropertyDictionary& dictionary,
                                 std::string_view key) {
  const imaging::PropertyValue* value = valueIn(dictionary, key);
  const std::optional<double> number = value ? numberOf(*value) : std::nullopt;
  // Zero, negative, infinite and NaN values count as missing, so shutterText() can divide by its
  // argument.
  if (!number || !std::isfinite(*number) || *number <= 0) {
    return std::nullopt;
  }
  return number;
}

std::optional<std::string> dimensionsOf(const imaging::PropertyDictionary& properties) {
  std::optional<std::int64_t> width = integerIn(properties, property::pixelWidth);
  std::optional<std::int64_t> height = integerIn(properties, property::pixelHeight);
  if (!width || !height) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> orientation = integerIn(properties, property::orientation);
  // EXIF orientations 5 to 8 include a quarter turn, so the stored sides are exchanged to match
  // the upright picture: 6000 by 4000 with orientation 6 reads "4000 × 6000". A missing
  // orientation leaves them as stored.
  if (orientation && *orientation >= 5 && *orientation <= 8) {
    std::swap(width, height);
  }
  return std::to_string(*width) + " × " + std::to_string(*height);
}

std::optional<std::string> profileOf(const imaging::PropertyDictionary& properties) {
  const imaging::PropertyValue* value = valueIn(properties, property::profileName);
  if (value == nullptr || value->text() == nullptr) {
    return std::nullopt;
  }
  return ostrel::CaptureMetadata::displayName(*value->text());
}

// 1/60 s for 0.0166667 s: a time below a second whose reciprocal is within 0.01 of a whole
// number reads as that fraction; other times as they are, to three significant digits.
std::string shutterText(double seconds) {
  const double reciprocal = 1 / seconds;
  // For 0.4 s the reciprocal is 2.5, half away from a whole number, so the time stays decimal. The
  // finite test covers tiny times whose reciprocal overflows to infinity.
  if (seconds < 1 && std::isfinite(reciprocal) &&
      std::abs(reciprocal - std::round(reciprocal)) < 0.01) {
    return "1/" + NumberText::fixed(reciprocal, 0) + " s";
  }
  return NumberText::general(seconds, 3) + " s";
}

// The first ISO speed rating, when the list holds only numbers and the first is at least 1.
std::optional<std::string> isoText(const imaging::PropertyDictionary& exif) {
  const imaging::PropertyValue* value = valueIn(exif, property::isoSpeedRatings);
  const imaging::PropertyList* list = value ? value->list() : nullptr;
  if (list == nullptr || list->empty()) {
    return std::nullopt;
  }
  // One entry that is not a number rejects the whole list, even though only the first is shown.
  // After this loop the first entry can be dereferenced without a test.
  for (const imaging::PropertyValue& each : *list) {
    if (!numberOf(each)) {
      return std::nullopt;
    }
  }
  const double first = *numberOf(list->front());
  // Written as a negation so that NaN is rejected as well. The upper bound keeps the cast below
  // defined, since a double outside the range of int64 must not be converted; within it a fraction
  // is cut off, 100.8 giving 100.
  if (!(first >= 1) || first >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return "ISO " + std::to_string(static_cast<std::int64_t>(first));
}

std::optional<std::string> exposureOf(const imaging::PropertyDictionary& properties) {
  // Stands in when there is no EXIF dictionary, so the lookups below need no null test. It is
  // static so that the reference bound to it stays valid.
  static const imaging::PropertyDictionary none;
  const imaging::PropertyValue* value = valueIn(properties, property::exifDictionary);
  const imaging::PropertyDictionary& exif =
      value && value->dictionary() ? *value->dictionary() : none;
  // Parts are added in display order and a missing one is skipped, without a gap: focal length,
  // aperture, time and ISO read "35 mm   ƒ/2.8   1/60 s   ISO 200", and without the aperture "35
  // mm   1/60 s   ISO 200".
  std::vector<std::string> parts;
  if (const auto focal = positiveIn(exif, property::focalLength)) {
    parts.push_back(NumberText::general(*focal, 4) + " mm");
  }
  if (const auto aperture = positiveIn(exif, property::fNumber)) {
    parts.push_back("ƒ/" + NumberText::general(*aperture, 3));
  }
  if (const auto time = positiveIn(exif, property::exposureTime)) {
    parts.push_back(shutterText(*time));
  }
  if (auto iso = isoText(exif)) {
    parts.push_back(std::move(*iso));
  }
  // No text at all, rather than an empty one, tells the caller that there is no exposure line to
  // show.
  if (parts.empty()) {
    return std::nullopt;
  }
  std::string line = parts.front();
  for (std::size_t index = 1; index < parts.size(); ++index) {
    line += "   " + parts[index];
  }
  return line;
}

} // namespace

PhotoMetadata::PhotoMetadata(const imaging::PropertyDictionary& properties)
    : dimensions(dimensionsOf(properties)), profile(profileOf(properties)),
      exposure(exposureOf(properties)) {
  // A local object that is not used afterwards, so its texts can be moved out instead of copied.
  ostrel::CaptureMetadata capture(properties);
  camera = std::move(capture.camera);
  lens = std::move(capture.lens);
  captured = std::move(capture.captured);
}

} // namespace pelorin
