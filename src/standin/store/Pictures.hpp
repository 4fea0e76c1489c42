#pragma once

// The pictures of revisions, kept as stored objects named by revision:
// "revisions/<revision>/original.jpg" as uploaded, and the reduced variants "thumbnail.jpg"
// (long side at most 400), "list.jpg" (1080) and "detail.jpg" (2048) beside it. A variant is
// made from the original on its first request (upright, area-averaged) and kept as an object of
// its own, so later requests and restarts serve the same bytes. The pictures of a published
// revision are public: the image hosts serve them.

#include "standin/store/Objects.hpp"
#include "standin/store/Store.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace standin {

enum class Variant { Thumbnail, List, Detail, Original };

std::optional<Variant> variantNamed(std::string_view name);
std::string_view nameOf(Variant variant);
// The longest side of a variant; 0 (no limit) for the original.
int longSideOf(Variant variant);

std::string pictureKey(std::string_view revisionId, Variant variant);

struct OriginalPicture {
  // Not stored yet: the caller puts it (and the rendition) in the transaction that adds its
  // revision.
  StoredObject object;
  // For an original that is not a JPEG: the JPEG its variants are made from.
  std::optional<StoredObject> rendition;
  // The size as shown (orientation applied).
  int width = 0;
  int height = 0;
};

// Keeps `jpeg` as the blob of revision `revisionId`'s original. Throws StandinError when it is
// not a JPEG.
OriginalPicture prepareOriginal(BlobStore& blobs, std::string_view revisionId,
                                std::string_view jpeg, bool isPublic);

// An original in another format (HEIF, PNG…), kept under "original.<extension>" with its own
// content type; `jpeg`, the same picture as a JPEG, is what the picture routes serve of it and
// what its variants are made from. Throws StandinError when `jpeg` is not a JPEG or the
// extension is not a plain lower-case word.
OriginalPicture prepareOtherOriginal(BlobStore& blobs, std::string_view revisionId,
                                     std::string_view bytes, std::string contentType,
                                     std::string_view extension, std::string_view jpeg,
                                     bool isPublic);

// The bytes of a revision's variant, made and kept on first request; nothing when the revision
// has no readable original.
std::optional<std::string> pictureBytes(Store& store, std::string_view revisionId, Variant variant);

// For the image hosts: the public picture stored under `key`, a variant of a published revision
// made on its first request; nothing when there is no such public picture.
std::optional<StoredObject> publicPicture(Store& store, std::string_view key);

// Marks every picture kept for `revisionId` public or private (publishing, withdrawing).
void setPicturesPublic(Database& database, std::string_view revisionId, bool isPublic);

} // namespace standin
