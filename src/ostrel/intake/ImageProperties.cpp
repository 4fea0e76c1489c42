// Reading an original's image properties and the capture metadata they give: the guarded read
// of Photo::readImageProperties and the rules that turn TIFF and EXIF fields into a
// CaptureMetadata record.

#include "imaging/codecs/ImageProperties.hpp"

#include "imaging/Error.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "ostrel/model/Models.hpp"
#include "ostrel/base/Text.hpp"

namespace ostrel {
namespace {

const imaging::PropertyDictionary& subDictionary(const imaging::PropertyDictionary& properties,
                                                 std::string_view key) {
  static const imaging::PropertyDictionary empty;
  const auto it = properties.find(key);
  if (it == properties.end() || it->second.dictionary() == nullptr) {
    return empty;
  }
  return *it->second.dictionary();
}

// The field when it is text; numbers, lists and data count as missing.
std::optional<std::string_view> textField(const imaging::PropertyDictionary& dictionary,
                                          std::string_view key) {
  const auto it = dictionary.find(key);
  if (it == dictionary.end() || it->second.text() == nullptr) {
    return std::nullopt;
  }
  return std::string_view(*it->second.text());
}

// The camera name: the model alone when there is no make or it already names its maker, the
// make alone when there is no model, else both joined by a space.
std::optional<std::string> cameraName(const std::optional<std::string>& make,
                                      const std::optional<std::string>& model) {
  if (!make) {
    return model;
  }
  if (!model) {
    return make;
  }
  if (Text::lowercased(*model).starts_with(Text::lowercased(*make))) {
    return model;
  }
  return CaptureMetadata::displayName(*make + " " + *model);
}

} // namespace

CaptureMetadata::CaptureMetadata(const imaging::PropertyDictionary& properties) {
  const auto& tiff = subDictionary(properties, imaging::property::tiffDictionary);
  const auto& exif = subDictionary(properties, imaging::property::exifDictionary);
  const std::optional<std::string> make = displayName(textField(tiff, imaging::property::make));
  const std::optional<std::string> model = displayName(textField(tiff, imaging::property::model));
  camera = cameraName(make, model);
  lens = displayName(textField(exif, imaging::property::lensModel));
  captured = timestamp(textField(exif, imaging::property::dateTimeOriginal), ':');
}

CaptureMetadata CaptureMetadata::read(const Photo& photo, const CancelToken& cancel) {
  return CaptureMetadata(photo.readImageProperties(cancel));
}

imaging::PropertyDictionary Photo::readImageProperties(const CancelToken& cancel) const {
  cancel.check();
  checkOriginal();
  imaging::PropertyDictionary properties;
  try {
    properties = imaging::readImageProperties(url());
  } catch (const imaging::ImagingError&) {
    throw OstrelError("无法读取照片信息");
  }
  checkOriginal();
  cancel.check();
  return properties;
}

} // namespace ostrel
