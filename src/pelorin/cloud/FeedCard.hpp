#pragma once

// A card of the cloud pages: a memory, or a single photo of the square, of the user's private
// cloud library or of a search. Every card-carrying reply (the square, the user's memories,
// cloud photos and their search, the timeline, a memory's detail, a newly created memory) is
// turned into cards by the one builder here; a record it refuses simply gives no card, and the
// callers skip it.
//
// The same type owns the one ISO 8601 reader and the one date label ("2024.05.01") of all cloud
// pages.
//
// Immutable; usable from any thread (the feed loader builds cards off the GUI thread).

#include "ostrel/base/Date.hpp"
#include "ostrel/base/Error.hpp"
#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/cloud/FeedPhoto.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class Account;
struct CardResponse;

class FeedCard {
public:
  // Builds the card of one record, or nothing when the record is refused. `privateFeed` marks
  // the user's own listings (memories, cloud photos, timeline, memory details), whose
  // service-host images need the sign-in token; `cloudPhoto` the cloud photo listing and its
  // search, whose records are photos carrying their revisions. The byline's date is labelled in
  // `zone`, the system's time zone when none is given.
  //
  // Refused: a record without an id; in the public square a "type" other than "photo" or
  // "memory"; a photo without a usable image; a memory whose path identifier (the id, less a
  // leading "memory-" in the square) or organization fails `CloudActions::validID`.
  static std::optional<FeedCard> build(const CardResponse& response, bool privateFeed,
                                       bool cloudPhoto, const ServiceHosts& hosts,
                                       const std::optional<QTimeZone>& zone = std::nullopt);
  // The card of a memory's reply body (its card and media keys at the top level), as a private
  // memory. Nothing for a body that does not decode or a refused card; never throws a decoding
  // error.
  static std::optional<FeedCard> fromMemoryData(QByteArrayView bytes, const ServiceHosts& hosts);

  // A service timestamp: "2024-05-01T08:30:00Z", with or without fractional seconds, the zone
  // "Z", "+hhmm" or "+hh:mm". Nothing for any other text: a space for "T" or a missing zone is
  // refused, not read as local time.
  static std::optional<ostrel::Date> parseDate(std::string_view text);
  // The photos of the card: for a memory, its photo list read from the memory's detail (a GET of
  // `memoryPath`, with the sign-in token exactly for a private card); for a single photo, its
  // photo, without a request. Elements without a usable small image are left out. Throws
  // ostrel::Cancelled, the errors of Account::request and ostrel::JsonError for a reply that
  // does not decode.
  QCoro::Task<std::vector<FeedPhoto>> photos(Account& account,
                                             ostrel::CancelToken token = {}) const;
  // The photos of a memory's detail reply: the whole reply of a private memory, the "memory" of
  // a public one's. An element is a media record, or an object holding one under "photo".
  // `beforeElement` runs before each element and stops the walk by throwing. Throws
  // ostrel::JsonError.
  static std::vector<FeedPhoto> readPhotos(QByteArrayView reply, bool privateFeed,
                                           const ServiceHosts& hosts,
                                           const std::function<void()>& beforeElement);

  // Year, month and day of `date` in `zone` (the system's time zone when none is given) as
  // "%04d.%02d.%02d": "2024.05.01".
  static std::string dateLabel(ostrel::Date date,
                               const std::optional<QTimeZone>& zone = std::nullopt);

  // The record's "id", never empty.
  const std::string& id() const { return id_; }
  // The trimmed title or filename, else "回忆" for a memory and the author or "照片" for a photo.
  const std::string& title() const { return title_; }
  // The record's "description", as sent.
  const std::optional<std::string>& caption() const { return caption_; }
  // Author, place, date and match joined by " · "; may be empty.
  const std::string& byline() const { return byline_; }
  // The number of photos of a memory; absent exactly for photo cards.
  const std::optional<std::int64_t>& count() const { return count_; }
  bool isMemory() const { return count_.has_value(); }
  // "PRIVATE", "SHARED" or "PUBLIC" as the service sends it, in private feeds only.
  const std::optional<std::string>& visibility() const { return visibility_; }
  // The photo's current and published revisions, in the cloud photo listing only.
  const std::optional<std::string>& currentRevisionID() const { return currentRevisionID_; }
  const std::optional<std::string>& publishedRevisionID() const { return publishedRevisionID_; }
  // The organization of a private memory.
  const std::optional<std::string>& organizationID() const { return organizationID_; }
  const std::optional<FeedImage>& cover() const { return cover_; }
  double aspectRatio() const { return aspectRatio_; }
  // The public web link of a card of the square.
  const std::optional<QUrl>& publicURL() const { return publicURL_; }
  // The service path that reads the memory's photos; memories only.
  const std::optional<QString>& memoryPath() const { return memoryPath_; }
  // The photo of the record's media keys: always there on a photo card, kept on a memory card.
  const std::optional<FeedPhoto>& photo() const { return photo_; }
  bool privateFeed() const { return privateFeed_; }

  bool operator==(const FeedCard&) const = default;

private:
  // Tests assemble cards the builder never makes (a photo of another id, a memory whose id is no
  // identifier) to show that the cloud actions refuse them all the same.
  friend struct FeedCardAssembly;

  FeedCard() = default;

  std::string id_;
  std::string title_;
  std::optional<std::string> caption_;
  std::string byline_;
  std::optional<std::int64_t> count_;
  std::optional<std::string> visibility_;
  std::optional<std::string> currentRevisionID_;
  std::optional<std::string> publishedRevisionID_;
  std::optional<std::string> organizationID_;
  std::optional<FeedImage> cover_;
  double aspectRatio_ = 0;
  std::optional<QUrl> publicURL_;
  std::optional<QString> memoryPath_;
  std::optional<FeedPhoto> photo_;
  bool privateFeed_ = false;
};

} // namespace pelorin
