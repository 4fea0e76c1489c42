#pragma once

// The display texts of one original's image properties, as the photo info sheet shows them: the
// upright pixel size, the embedded colour profile's name, camera, lens and capture time, and one
// exposure line of focal length, aperture, shutter time and ISO. Every field is absent when the
// file does not supply it, or supplies something malformed; building never fails and may run on
// any thread. Numbers are written without the user's locale (NumberText).

#include "imaging/codecs/ImageProperties.hpp"

#include <optional>
#include <string>

namespace pelorin {

struct PhotoMetadata {
  // "6000 × 4000": the stored size, width and height exchanged for orientations 5 to 8 (those
  // that turn the picture by a quarter).
  std::optional<std::string> dimensions;
  // The colour profile's name, trimmed, at most 180 characters.
  std::optional<std::string> profile;
  // As the catalog's capture metadata reads them.
  std::optional<std::string> camera;
  std::optional<std::string> lens;
  std::optional<std::string> captured;
  // "35 mm   ƒ/2.8   1/250 s   ISO 200": the parts present, joined by three spaces.
  std::optional<std::string> exposure;

  PhotoMetadata() = default;
  explicit PhotoMetadata(const imaging::PropertyDictionary& properties);

  bool operator==(const PhotoMetadata&) const = default;
};

} // namespace pelorin
