#pragma once

// The media record of a photo as every listing writes it: {id, url, originalUrl, listUrl,
// thumbnailUrl, detailUrl, width, height}, width and height as shown. Card records are flat, so
// a card's writer puts these keys beside its own in one object and writes "id" once.
//
// A private listing (the user's own photos, memories, timeline) points at the service host's
// "/api/photo-revisions/<revision>/file?variant=…" ("url": no variant, which is the detail),
// written relative for some photos and absolute for others, as the service does; the client
// must take both. A public listing points at the published revision's pictures on an image
// host, "https://<image host>/revisions/<revision>/<variant>.jpg", the host chosen by the
// revision id's digest.

#include "standin/Config.hpp"
#include "standin/base/Json.hpp"
#include "standin/store/Pictures.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace standin {

class Database;
struct PhotoRecord;

enum class MediaScope { Private, Public };

struct MediaSource {
  std::string photoId;
  std::string revisionId;
  int width = 0;
  int height = 0;
};

// The media of `photo` for a listing: its current revision for a private one, its published
// revision for a public one (nothing when it has none).
std::optional<MediaSource> mediaOf(Database& database, const PhotoRecord& photo, MediaScope scope);
// The same as a condition of listing queries over the row of `photos` named `alias`: true for
// the photos that have media in `scope`.
std::string hasMediaCondition(std::string_view alias, MediaScope scope);

class MediaWriter {
public:
  explicit MediaWriter(HostNames hosts) : hosts_(std::move(hosts)) {}

  // The address of one variant ("url" is the detail's address without a variant).
  std::string address(const MediaSource& media, std::optional<Variant> variant,
                      MediaScope scope) const;
  // Writes the media keys into an object already open; "id" only when `withId`.
  void writeKeys(JsonWriter& writer, const MediaSource& media, MediaScope scope,
                 bool withId = true) const;
  // Writes the media record as an object of its own.
  void write(JsonWriter& writer, const MediaSource& media, MediaScope scope) const;

  // True when the private addresses of `photoId` are written absolute.
  static bool absoluteFor(std::string_view photoId);

private:
  HostNames hosts_;
};

} // namespace standin
