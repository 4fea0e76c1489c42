#pragma once

// One paged listing of the photo cloud: the public square in recent or random order, the
// signed-in user's memories, or the user's cloud photos (also as a semantic search). A plain
// value: it builds the address of its next page, and `load` gives the feed advanced by that page
// without touching the feed it was called on, so a view stores the result only on success and a
// failed or cancelled load asks for the same page again next time.
//
// Cards arrive in order and only grow; `ids` holds exactly their ids (a card already held is
// dropped, by one set lookup); `more` false ends the feed for good.

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Uuid.hpp"
#include "pelorin/cloud/FeedCard.hpp"

#include <QByteArrayView>
#include <QCoroTask>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pelorin {

class Account;
class ServiceHosts;

struct Feed {
  // Which listing: the public square in recent or in random order, the signed-in user's
  // memories, or the user's cloud photos. The window opens the square page in `recent` and the
  // cloud photos page in `photos`.
  enum class Mode { recent, random, cloud, photos };

  // The listings read with the sign-in token: the memories and the cloud photos, never the
  // square.
  static bool authenticated(Mode mode) { return mode == Mode::cloud || mode == Mode::photos; }
  // Records a page of each listing holds at most.
  static int pageSize(Mode mode) { return mode == Mode::photos ? 36 : 20; }
  // The square's whole request address stays within this many bytes.
  static constexpr std::size_t maxAddressBytes = 4096;
  // Ids the square's "seen" item names at most.
  static constexpr std::size_t maxSeen = 60;

  // Search words of the photos listing ("q").
  std::string query;
  // Visibility filter of the photos listing ("PRIVATE"); empty for none.
  std::string visibility;
  // The photos listing holds the user's own photos only.
  bool personalOnly = false;
  // The photos listing is a semantic search (mode `photos` only).
  bool semantic = false;
  Mode mode = Mode::recent;
  // The seed of the square's order, fixed for the life of the feed.
  std::string squareSeed = ostrel::Uuid::random().text();
  // The page of the next request (square and photos).
  std::int64_t page = 1;
  // Records received so far, dropped ones included (memories and photos).
  std::int64_t offset = 0;
  // The square's continuation cursor.
  std::optional<std::string> cursor;
  // Every cursor received together with hasMore true.
  std::unordered_set<std::string> issuedCursors;
  // The ids of `cards`.
  std::unordered_set<std::string> ids;
  // Square pages in a row that added no card.
  int pagesWithoutAdditions = 0;
  std::vector<FeedCard> cards;
  // Another page may be asked for.
  bool more = true;

  // Path and query of the next page, for a service whose base address is `baseText` (the
  // square's address budget counts it).
  std::string path(std::string_view baseText) const;

  // The feed advanced by its next page: nothing changes when `more` is false. Throws
  // ostrel::Cancelled, the errors of Account::request and ostrel::JsonError for a reply that does
  // not decode; this feed never changes.
  QCoro::Task<Feed> load(Account& account, ostrel::CancelToken token = {}) const;

  // Merges one reply of the listing into the feed: counters, `more` and the new cards. Throws
  // ostrel::JsonError, with the feed unchanged, when the reply does not decode.
  void merge(QByteArrayView reply, const ServiceHosts& hosts);

  bool operator==(const Feed&) const = default;
};

} // namespace pelorin
