/*
 * Writes photos, revisions, publications and memories into the library, keeping the database rows
 * and the stored pictures in step. A new picture is prepared first, which yields its size and
 * object key; the revision record is filled from that, and then the rows and object records are
 * written on one database handle. The wrappers that take a Store open a write transaction and hand
 * it to a LibraryWriter, so both ways in run the same code. The hosted picture goes round the
 * writer, since it belongs to no photo.
 */
#include "standin/seed/LibrarySeed.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Error.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Pictures.hpp"
#include "standin/store/Store.hpp"

#include <utility>

namespace standin {

namespace {

// The picture of a new revision and its record (neither stored yet).
std::pair<OriginalPicture, RevisionRecord>
newRevision(BlobStore& blobs, std::string_view photoId, std::string_view jpeg,
            RevisionOperation operation, ProcessingStatus status, Millis createdAt, bool isPublic,
            const std::optional<OtherOriginal>& other = std::nullopt) {
  RevisionRecord revision;
  // The id has to exist before the picture is prepared, as the preparing functions take it.
  revision.id = newUuid();
  auto picture = other ? prepareOtherOriginal(blobs, revision.id, other->bytes, other->contentType,
                                              other->extension, jpeg, isPublic)
                       : prepareOriginal(blobs, revision.id, jpeg, isPublic);
  revision.photoId = std::string(photoId);
  revision.operation = operation;
  revision.processingStatus = status;
  revision.createdAt = createdAt;
  revision.width = picture.width;
  revision.height = picture.height;
  revision.fileSize = picture.object.size;
  revision.objectKey = picture.object.key;
  return {std::move(picture), std::move(revision)};
}

// The clock is read once per transaction, so the records made by `work` share one default time.
template <typename Work> auto inOneWrite(Store& store, Work&& work) {
  return store.write([&](Database& database) {
    LibraryWriter writer(database, store.blobs(), store.now());
    return work(writer);
  });
}

} // namespace

SeededPhoto LibraryWriter::photo(std::string_view ownerId, const PhotoSeed& seed) {
  const Millis createdAt = seed.createdAt.value_or(now_);
  PhotoRecord photo;
  photo.id = newUuid();
  auto [picture, revision] = newRevision(blobs_, photo.id, seed.jpeg, seed.operation, seed.status,
                                         createdAt, seed.published, seed.other);
  photo.userId = std::string(ownerId);
  photo.filename = seed.filename;
  photo.title = seed.title;
  photo.description = seed.description;
  photo.takenAt = seed.takenAt;
  photo.city = seed.city;
  photo.visibility = seed.visibility;
  // The first revision is current from the start; insertPhoto refuses a photo whose current id is
  // not this revision's.
  photo.currentRevisionId = revision.id;
  if (seed.published) {
    // Both fields are set together, since insertPhoto throws when only one of them is.
    photo.publishedRevisionId = revision.id;
    photo.publishedAt = createdAt;
  }
  photo.createdAt = createdAt;
  insertPhoto(database_, photo, revision);
  putObject(database_, picture.object, createdAt);
  if (picture.rendition) {
    putObject(database_, *picture.rendition, createdAt);
  }
  return {photo.id, revision.id};
}

std::string LibraryWriter::revision(std::string_view photoId, std::string_view jpeg,
                                    RevisionOperation operation, ProcessingStatus status,
                                    std::optional<Millis> createdAt) {
  const Millis at = createdAt.value_or(now_);
  // A later revision starts private, even on a published photo; publish() turns it public.
  auto [picture, revision] = newRevision(blobs_, photoId, jpeg, operation, status, at, false);
  // The row must be in before setCurrentRevision below, which looks the revision up and throws
  // when it is not one of this photo.
  insertRevision(database_, revision);
  putObject(database_, picture.object, at);
  setCurrentRevision(database_, photoId, revision.id);
  return revision.id;
}

void LibraryWriter::publish(std::string_view photoId, std::optional<std::string_view> revisionId) {
  // The old published id is read before setPublishedRevision overwrites it, or its pictures would
  // stay public. Publishing the same revision again turns them private and then public, so they
  // end public.
  if (const auto photo = findPhoto(database_, photoId); photo && photo->publishedRevisionId) {
    setPicturesPublic(database_, *photo->publishedRevisionId, false);
  }
  setPublishedRevision(database_, photoId, revisionId, now_);
  if (revisionId) {
    setPicturesPublic(database_, *revisionId, true);
  }
}

std::string LibraryWriter::memory(MemoryRecord memory) {
  if (memory.id.empty()) {
    memory.id = newUuid();
  }
  if (memory.createdAt == 0) {
    memory.createdAt = now_;
  }
  insertMemory(database_, memory);
  return memory.id;
}

SeededPhoto seedPhoto(Store& store, std::string_view ownerId, const PhotoSeed& seed) {
  return inOneWrite(store, [&](LibraryWriter& writer) { return writer.photo(ownerId, seed); });
}

std::string seedRevision(Store& store, std::string_view photoId, std::string_view jpeg,
                         RevisionOperation operation, ProcessingStatus status,
                         std::optional<Millis> createdAt) {
  return inOneWrite(store, [&](LibraryWriter& writer) {
    return writer.revision(photoId, jpeg, operation, status, createdAt);
  });
}

void publishRevision(Store& store, std::string_view photoId,
                     std::optional<std::string_view> revisionId) {
  inOneWrite(store, [&](LibraryWriter& writer) { writer.publish(photoId, revisionId); });
}

std::string seedMemory(Store& store, MemoryRecord memory) {
  return inOneWrite(store, [&](LibraryWriter& writer) { return writer.memory(std::move(memory)); });
}

void seedHostedPicture(Store& store, std::string_view key, std::string_view bytes,
                       std::string contentType) {
  if (!validObjectKey(key)) {
    throw StandinError("no valid object key: " + std::string(key));
  }
  // The bytes go to the blob store before the write transaction opens; just the object record is
  // written inside it.
  StoredObject object{std::string(key), store.blobs().put(bytes), std::move(contentType),
                      static_cast<std::int64_t>(bytes.size()), 0, 0, true};
  store.write([&](Database& database) { putObject(database, object, store.now()); });
}

} // namespace standin
