#pragma once

// What a cached image of a photo was made from: the photo's id, the path and stamp of its
// original, the develop recipe and the pixel limit. Two keys are equal only when all five are;
// a key hashes by the id alone, so that a lookup costs one hash of 16 bytes however large the
// recipe, and the few states of one photo are told apart by equality.
//
// The same state, without the limit, written out as one line of text (the key text), names the
// image files kept on disk (thumbnails and offline previews): the SHA-256 of that text in
// lower-case hexadecimal and ".jpg". A new recipe, a replaced original (new stamp), a relinked
// original (new path) or a new id each give a new name; a file of an older state is left alone.

#include "ostrel/model/Models.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pelorin {

struct ImageKey {
  ostrel::Uuid id;
  std::string path;
  std::optional<ostrel::Stamp> stamp;
  ostrel::Recipe recipe;
  std::optional<int> limit; // the long side in pixels; absent for thumbnails and full size

  // The key of the photo as it is now, rendered at `limit`.
  explicit ImageKey(const ostrel::Photo& photo, std::optional<int> limit = std::nullopt);

  bool operator==(const ImageKey&) const = default;
};

struct ImageKeyHash {
  std::size_t operator()(const ImageKey& key) const noexcept {
    return std::hash<ostrel::Uuid>{}(key.id);
  }
};

// The key text of the photo's state: its id (upper-case UUID text), path, the stamp's date in
// seconds since 1970 (shortest exact decimal, always with a fraction: whole seconds end in
// ".0"; "0.0" without a stamp), the stamp's byte count ("0" without one) and the recipe as
// compact JSON with sorted keys in Base64 (standard alphabet, padded), joined by "-".
std::string previewKeyText(const ostrel::Photo& photo);

// The name of the photo's preview files: the SHA-256 of its key text as 64 lower-case
// hexadecimal digits, then ".jpg".
std::string previewFileName(const ostrel::Photo& photo);

} // namespace pelorin
