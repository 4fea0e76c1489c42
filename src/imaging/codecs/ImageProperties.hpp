#pragma once

// The property dictionary of an image file, read from its headers without decoding pixels,
// shaped like the platform image reader's: top-level pixel size, orientation and colour-profile
// name, and the "{TIFF}" and "{Exif}" sub-dictionaries with the camera fields. Values keep their
// kind apart — integers, doubles, texts, lists and dictionaries — so a reader can tell a Make
// written as text from one written as a number.
//
// Sources: Exiv2 (with BMFF support switched on, for HEIF and CR3) for the metadata; our own
// header readers for pixel size and orientation (JPEG, PNG, TIFF, HEIF), LibRaw for raws — and
// LibRaw's header fields stand in when Exiv2 cannot parse a raw. Pixel sizes are as stored, with
// "Orientation" saying how to turn them, except for HEIF, whose transforms libheif applies: there
// the size is the displayed one and the orientation 1.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace imaging {

struct PropertyValue;
using PropertyList = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue, std::less<>>;

struct PropertyValue {
  std::variant<std::int64_t, double, std::string, PropertyList, PropertyDictionary> value;

  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
  const double* number() const { return std::get_if<double>(&value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
  const PropertyList* list() const { return std::get_if<PropertyList>(&value); }
  const PropertyDictionary* dictionary() const { return std::get_if<PropertyDictionary>(&value); }
  bool operator==(const PropertyValue&) const = default;
};

// The platform's property names.
namespace property {
inline constexpr std::string_view pixelWidth = "PixelWidth";
inline constexpr std::string_view pixelHeight = "PixelHeight";
inline constexpr std::string_view orientation = "Orientation";
inline constexpr std::string_view profileName = "ProfileName";
inline constexpr std::string_view tiffDictionary = "{TIFF}";
inline constexpr std::string_view exifDictionary = "{Exif}";
// In "{TIFF}":
inline constexpr std::string_view make = "Make";
inline constexpr std::string_view model = "Model";
// In "{Exif}":
inline constexpr std::string_view lensModel = "LensModel";
inline constexpr std::string_view dateTimeOriginal = "DateTimeOriginal";
inline constexpr std::string_view focalLength = "FocalLength";
inline constexpr std::string_view fNumber = "FNumber";
inline constexpr std::string_view exposureTime = "ExposureTime";
inline constexpr std::string_view isoSpeedRatings = "ISOSpeedRatings";
} // namespace property

// The dictionary of the file's first image. Throws ImagingError when the file is not an image we
// can open or its header is damaged.
PropertyDictionary readImageProperties(const std::filesystem::path& path);

// The pixel size of the image as displayed (orientation applied) from the header alone.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};
PixelSize originalSize(const std::filesystem::path& path);

} // namespace imaging
