#pragma once

// Filling the cloud library in process: photos with their pictures, later revisions, publishing
// and memories. Tests arrange their cases with the functions on a Store (one write transaction
// each); the demo seed builds its whole library in one transaction with a LibraryWriter.
// Pictures must be JPEGs (StandinError otherwise).

#include "standin/base/Clock.hpp"
#include "standin/store/Library.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace standin {

class BlobStore;
class Database;
class Store;

// An original that is not a JPEG, kept as given; the seed's JPEG is then its rendition.
struct OtherOriginal {
  std::string bytes;
  std::string contentType;
  // "heic", "png"…
  std::string extension;
};

struct PhotoSeed {
  std::string filename = "IMG_0001.jpg";
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<Millis> takenAt;
  std::optional<std::string> city;
  Visibility visibility = Visibility::Private;
  // The original picture of the first revision (its rendition when `other` is given).
  std::string jpeg;
  std::optional<OtherOriginal> other;
  ProcessingStatus status = ProcessingStatus::Ready;
  RevisionOperation operation = RevisionOperation::Upload;
  // Publishes the first revision (its pictures become public).
  bool published = false;
  // When the photo and its revision were made; the store's clock when not given.
  std::optional<Millis> createdAt;
};

struct SeededPhoto {
  std::string photoId;
  std::string revisionId;
};

// The same operations inside a write transaction the caller holds.
class LibraryWriter {
public:
  LibraryWriter(Database& database, BlobStore& blobs, Millis now)
      : database_(database), blobs_(blobs), now_(now) {}

  SeededPhoto photo(std::string_view ownerId, const PhotoSeed& seed);
  std::string revision(std::string_view photoId, std::string_view jpeg, RevisionOperation operation,
                       ProcessingStatus status, std::optional<Millis> createdAt);
  void publish(std::string_view photoId, std::optional<std::string_view> revisionId);
  std::string memory(MemoryRecord memory);

private:
  Database& database_;
  BlobStore& blobs_;
  Millis now_;
};

SeededPhoto seedPhoto(Store& store, std::string_view ownerId, const PhotoSeed& seed);

// Adds a revision of `photoId` and makes it current (the earlier ones stay); gives its id.
std::string seedRevision(Store& store, std::string_view photoId, std::string_view jpeg,
                         RevisionOperation operation,
                         ProcessingStatus status = ProcessingStatus::Ready,
                         std::optional<Millis> createdAt = std::nullopt);

// Publishes `revisionId` of the photo, or withdraws the photo when none: the pictures of the
// published revision turn public, those of the one published before private.
void publishRevision(Store& store, std::string_view photoId,
                     std::optional<std::string_view> revisionId);

// Puts `bytes` on the image hosts under `key` (a valid object key), public, exactly as given:
// nothing reads them first, so a test can serve a picture the stand-in would refuse to store
// (a header claiming 20,000 × 20,000 pixels, bytes that are no picture).
void seedHostedPicture(Store& store, std::string_view key, std::string_view bytes,
                       std::string contentType = "image/jpeg");

// Adds a memory with its photos in order; an empty id gets a new one, a zero creation time the
// store's clock. Gives the memory's id.
std::string seedMemory(Store& store, MemoryRecord memory);

} // namespace standin
