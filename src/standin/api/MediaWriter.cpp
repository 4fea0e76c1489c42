/*
 * Chooses which revision of a photo a listing shows and builds the addresses of its variants.
 * mediaOf picks the revision by scope, address turns it into a URL, and the write methods put all
 * addresses and the size into JSON. Digests decide the host or the address form, so the same id
 * gives the same result on every call.
 */
#include "standin/api/MediaWriter.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/store/Library.hpp"

#include <array>

namespace standin {

namespace {

// Key and variant of each address, in the order they are written ("url" has none).
struct AddressKey {
  std::string_view key;
  std::optional<Variant> variant;
};

const std::array<AddressKey, 5> addressKeys = {{
    {"url", std::nullopt},
    {"originalUrl", Variant::Original},
    {"listUrl", Variant::List},
    {"thumbnailUrl", Variant::Thumbnail},
    {"detailUrl", Variant::Detail},
}};

// The cast keeps the byte within 0 to 255; a negative char would make "% 2" yield -1, and
// absoluteFor would miss odd values.
unsigned char firstDigestByte(std::string_view text) {
  return static_cast<unsigned char>(sha256(text).front());
}

} // namespace

std::optional<MediaSource> mediaOf(Database& database, const PhotoRecord& photo, MediaScope scope) {
  const auto revisionId = scope == MediaScope::Private ? std::optional(photo.currentRevisionId)
                                                       : photo.publishedRevisionId;
  if (!revisionId) {
    return std::nullopt;
  }
  const auto revision = findRevision(database, *revisionId);
  if (!revision) {
    return std::nullopt;
  }
  return MediaSource{photo.id, revision->id, revision->width, revision->height};
}

// "1" is true for every row, so callers can join it with AND in either scope. For alias "p" the
// public form is "p.published_revision_id IS NOT NULL".
std::string hasMediaCondition(std::string_view alias, MediaScope scope) {
  // Every photo has a current revision; only a published one has public media.
  return scope == MediaScope::Private ? std::string("1")
                                      : concat({alias, ".published_revision_id IS NOT NULL"});
}

bool MediaWriter::absoluteFor(std::string_view photoId) {
  return firstDigestByte(photoId) % 2 == 1;
}

std::string MediaWriter::address(const MediaSource& media, std::optional<Variant> variant,
                                 MediaScope scope) const {
  if (scope == MediaScope::Public) {
    // Only the revision id counts here, so all variants of one revision share a host.
    const auto& host = firstDigestByte(media.revisionId) % 2 == 0 ? hosts_.image1 : hosts_.image2;
    return concat(
        {"https://", host, "/", pictureKey(media.revisionId, variant.value_or(Variant::Detail))});
  }
  std::string path = concat({"/api/photo-revisions/", media.revisionId, "/file"});
  if (variant) {
    path = concat({path, "?variant=", nameOf(*variant)});
  }
  // The form depends on the photo id, so it stays the same when the photo gets a new revision.
  return absoluteFor(media.photoId) ? concat({"https://", hosts_.service, path}) : path;
}

void MediaWriter::writeKeys(JsonWriter& writer, const MediaSource& media, MediaScope scope,
                            bool withId) const {
  if (withId) {
    writeKey(writer, "id");
    writeString(writer, media.photoId);
  }
  for (const auto& [key, variant] : addressKeys) {
    writeKey(writer, key);
    writeString(writer, address(media, variant, scope));
  }
  writeKey(writer, "width");
  writer.Int(media.width);
  writeKey(writer, "height");
  writer.Int(media.height);
}

void MediaWriter::write(JsonWriter& writer, const MediaSource& media, MediaScope scope) const {
  writer.StartObject();
  writeKeys(writer, media, scope);
  writer.EndObject();
}

} // namespace standin
