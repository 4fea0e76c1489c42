/*
 * Lists public photos and memories together in one feed and answers single public memories. square
 * turns the query string into a SquareQuery or a ready 400, then picks a Page in recent or random
 * order and writes its cards, all in one store read. Both orders draw on squareItems, which merges
 * the two kinds in SQL. Recent pages continue by cursor or page number, random ones by page number
 * under an unchanged seed. Access is judged throughout as for a caller without a user.
 */
#include "standin/api/SquareApi.hpp"

#include "standin/api/CardWriter.hpp"
#include "standin/api/QueryParams.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <variant>

namespace standin {

namespace {

constexpr std::int64_t maxLimit = 50;
constexpr std::int64_t defaultLimit = 20;
constexpr std::size_t maxSeen = 100;
constexpr std::size_t maxSeedBytes = 200;
// Part of a memory's key in the order, in cursors and in the seen list. Its characters must all
// pass validId, or placeOf and readQuery would refuse the keys of memories.
constexpr std::string_view memoryPrefix = "memory-";

// A place in the square's recent order: newest first, then by key, descending.
struct Place {
  // The largest time sorts ahead of real ones, so a default Place starts the recent order at its
  // top without a separate query.
  Millis at = std::numeric_limits<Millis>::max();
  std::string key;
};

// The text before encoding is the time, a colon and the key, such as "1700:memory-ab". placeOf
// undoes this, so the two must change together.
std::string cursorOf(const Place& place) {
  return base64url(concat({std::to_string(place.at), ":", place.key}));
}

// Refuses a cursor that lacks the colon, has a time that is not plain digits or holds a key that
// validId rejects. Splitting at the first colon is enough, since neither part may contain one.
std::optional<Place> placeOf(std::string_view cursor) {
  const auto text = fromBase64url(cursor);
  if (!text) {
    return std::nullopt;
  }
  const auto colon = text->find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  const auto at = decimalIn(std::string_view(*text).substr(0, colon), 0,
                            std::numeric_limits<Millis>::max());
  auto key = text->substr(colon + 1);
  if (!at || !validId(key)) {
    return std::nullopt;
  }
  return Place{*at, std::move(key)};
}

// One card of the square: a photo (key = its id) or a memory (key = "memory-" + its id).
struct Item {
  Place place;
  bool memory = false;
  // The bare id for lookups in the store, without the prefix a memory has in place.key.
  std::string id;
};

struct SquareQuery {
  std::int64_t limit = defaultLimit;
  std::int64_t page = 1;
  bool random = false;
  std::string seed;
  std::optional<Place> cursor;
  std::set<std::string, std::less<>> seen;
};

// Gives either a complete query or the reply to send. Checks run in sequence and the first failure
// decides the message.
std::variant<SquareQuery, Reply> readQuery(const Request& request) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  SquareQuery query;
  if (auto refused = params->readLimit(defaultLimit, maxLimit, query.limit)) {
    return std::move(*refused);
  }
  if (auto refused = params->readPage(query.page)) {
    return std::move(*refused);
  }
  const auto sort = params->text("sort").value_or("recent");
  if (sort != "recent" && sort != "random") {
    return Reply::error(400, "不支持的排序方式");
  }
  query.random = sort == "random";
  const auto seed = params->text("seed");
  // Only the random order needs a seed, but the length limit holds for both: a seed of 201 bytes
  // is refused even with "recent".
  if ((query.random && (!seed || seed->empty())) || (seed && seed->size() > maxSeedBytes)) {
    return Reply::error(400, "随机排序的种子无效");
  }
  query.seed = std::string(seed.value_or(""));
  // A missing parameter also differs from "false", so the client has to send it explicitly.
  if (params->text("enablePexels") != "false") {
    return Reply::error(400, "广场不提供外部图库的照片");
  }
  if (const auto cursor = params->text("cursor")) {
    query.cursor = placeOf(*cursor);
    if (!query.cursor) {
      return Reply::error(400, "分页游标无效");
    }
  }
  if (const auto seen = params->text("seen")) {
    std::string_view rest = *seen;
    while (true) {
      const auto comma = rest.find(',');
      const auto id = rest.substr(0, comma);
      // An empty list or a trailing comma produces an empty id, which validId refuses. The size is
      // tested before inserting, so a repeated id takes no extra room below the limit, but once
      // 100 different ids are in, any further entry is refused.
      if (!validId(id) || query.seen.size() == maxSeen) {
        return Reply::error(400, "已看过的照片列表无效");
      }
      query.seen.emplace(id);
      if (comma == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(comma + 1);
    }
  }
  return query;
}

// Every card of the square, as the rules let everyone see it; in the recent order after
// `after`, at most `count` from `skip` on, when an order is asked for.
std::vector<Item> squareItems(Database& database, const std::optional<Place>& after,
                              std::int64_t count, std::int64_t skip) {
  // The aliases "p" and "m" given here must match the table aliases in the SQL below.
  const auto photos = photoSeen("p", std::nullopt);
  const auto memories = memorySeen("m", std::nullopt);
  const std::string shown = photos.sql + " AND " + hasMediaCondition("p", MediaScope::Public);
  // Photos are placed by publication time, memories by creation time. A memory is listed only if
  // at least one of its photos would itself be shown, hence the second use of the photo condition.
  std::string sql = "SELECT memory, key, at, id FROM ("
                    "SELECT 0 AS memory, p.id AS key, p.published_at AS at, p.id AS id "
                    "FROM photos p WHERE " +
                    shown +
                    " UNION ALL SELECT 1, '" + std::string(memoryPrefix) +
                    "' || m.id, m.created_at, m.id FROM memories m WHERE " + memories.sql +
                    " AND EXISTS (SELECT 1 FROM memory_photos mp JOIN photos p "
                    "ON p.id = mp.photo_id WHERE mp.memory_id = m.id AND " +
                    shown + "))";
  std::vector<SqlValue> params;
  // Parameters bind by position. The photo condition stands in the SQL before and after the memory
  // condition, so its values go in twice, in that same sequence.
  for (const auto* condition : {&photos, &memories, &photos}) {
    params.insert(params.end(), condition->params.begin(), condition->params.end());
  }
  // After the place (500, "b") come (500, "a") and (400, "z"), but not (500, "c"). The key breaks
  // ties, so cards sharing a time are neither repeated nor lost between pages. Without a place,
  // count and skip are ignored and the rows come unordered.
  if (after) {
    sql += " WHERE at < ? OR (at = ? AND key < ?) ORDER BY at DESC, key DESC LIMIT ? OFFSET ?";
    params.insert(params.end(), {after->at, after->at, after->key, count, skip});
  }
  std::vector<Item> items;
  database.run(sql, params, [&](const SqlRow& row) {
    items.push_back({{row.integer(2), row.text(1)}, row.integer(0) != 0, row.text(3)});
  });
  return items;
}

// The page asked for, cut from the order before the seen cards are left out; whether more
// follow; the cursor after it in the recent order.
struct Page {
  std::vector<Item> items;
  bool hasMore = false;
  std::optional<std::string> nextCursor;
};

Page recentPage(Database& database, const SquareQuery& query) {
  const Place start = query.cursor.value_or(Place{});
  // A cursor overrides the page number. Without one, page 3 at limit 20 skips 40 rows.
  const std::int64_t skip = query.cursor ? 0 : (query.page - 1) * query.limit;
  Page page;
  // Asks for one row beyond the limit: 21 rows at limit 20 prove that more follow, without a count
  // query.
  page.items = squareItems(database, start, query.limit + 1, skip);
  page.hasMore = static_cast<std::int64_t>(page.items.size()) > query.limit;
  if (page.hasMore) {
    // The extra row has to go before the cursor is taken, or the next page would start after it
    // and lose that card. The limit is at least 1, so a last item remains.
    page.items.pop_back();
    page.nextCursor = cursorOf(page.items.back().place);
  }
  return page;
}

// Sorts all cards by a hash of seed and key. The same seed therefore gives the same order on each
// request, and a newly published card slots in without rearranging the others. nextCursor stays
// empty.
Page randomPage(Database& database, const SquareQuery& query) {
  auto items = squareItems(database, std::nullopt, 0, 0);
  std::vector<std::pair<std::string, Item>> shuffled;
  shuffled.reserve(items.size());
  for (auto& item : items) {
    // std::move is only a cast here; the item is moved inside emplace_back, after the hash has
    // read its key.
    shuffled.emplace_back(sha256(concat({query.seed, "\n", item.place.key})), std::move(item));
  }
  std::sort(shuffled.begin(), shuffled.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto total = static_cast<std::int64_t>(shuffled.size());
  // Clamping makes a page past the end empty instead of out of range. With 45 cards at limit 20,
  // page 3 covers 40 to 45, and page 4 starts and ends at 45.
  const auto from = std::min(total, (query.page - 1) * query.limit);
  const auto to = std::min(total, from + query.limit);
  Page page;
  for (auto i = from; i < to; ++i) {
    page.items.push_back(std::move(shuffled[static_cast<std::size_t>(i)].second));
  }
  page.hasMore = to < total;
  return page;
}

// Writes nothing when the record is not found, so the array simply has one card fewer.
void writeItem(JsonWriter& writer, Database& database, CardWriter& cards, const Item& item) {
  if (!item.memory) {
    if (const auto photo = findPhoto(database, item.id)) {
      cards.photoCard(writer, *photo);
    }
    return;
  }
  const auto memory = findMemoryRecord(database, item.id);
  if (!memory) {
    return;
  }
  // Filters the memory's photos again, since being listed takes only one visible photo and the
  // others may not be public.
  const auto photos = cards.memoryPhotos(memory->id, photoSeen("p", std::nullopt));
  writer.StartObject();
  // Passes the prefixed key, where publicMemory passes the bare id.
  cards.memoryKeys(writer, *memory, item.place.key, photos);
  cards.previewPhotos(writer, *memory, photos);
  writer.EndObject();
}

Reply square(const Request& request, Store& store, const MediaWriter& media) {
  auto read = readQuery(request);
  if (auto* refused = std::get_if<Reply>(&read)) {
    return std::move(*refused);
  }
  const auto& query = std::get<SquareQuery>(read);
  return store.read([&](Database& database) {
    const Page page = query.random ? randomPage(database, query) : recentPage(database, query);
    CardWriter cards(database, media, MediaScope::Public);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "photos");
                         writer.StartArray();
                         for (const auto& item : page.items) {
                           // Compares keys, so a seen memory must be sent with its prefix. Cards
                           // are dropped after the page was cut: a page can hold fewer than the
                           // limit, or none, while hasMore is still true.
                           if (!query.seen.contains(item.place.key)) {
                             writeItem(writer, database, cards, item);
                           }
                         }
                         writer.EndArray();
                         writeKey(writer, "pagination");
                         writer.StartObject();
                         writeKey(writer, "hasMore");
                         writer.Bool(page.hasMore);
                         writeKey(writer, "nextCursor");
                         // Null on the last recent page and throughout the random order.
                         if (page.nextCursor) {
                           writeString(writer, *page.nextCursor);
                         } else {
                           writer.Null();
                         }
                         writeKey(writer, "page");
                         writer.Int64(query.page);
                         writer.EndObject();
                         writer.EndObject();
                       }));
  });
}

Reply publicMemory(const Request& request, Store& store, const MediaWriter& media) {
  const std::string id(request.param("id"));
  return store.read([&](Database& database) {
    const auto memory = findMemoryRecord(database, id);
    // A memory that exists but is not public gets the same 404 as a missing one, so its existence
    // does not show.
    if (!memory || memoryRight(database, std::nullopt, id) == Right::None) {
      return Reply::error(404, "回忆不存在");
    }
    CardWriter cards(database, media, MediaScope::Public);
    const auto photos = cards.memoryPhotos(id, photoSeen("p", std::nullopt));
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "memory");
                         writer.StartObject();
                         cards.memoryKeys(writer, *memory, memory->id, photos);
                         writeKey(writer, "photos");
                         cards.mediaList(writer, photos);
                         writer.EndObject();
                         writer.EndObject();
                       }));
  });
}

} // namespace

void addSquareRoutes(Router& router, Store& store, const MediaWriter& media) {
  // Both handlers keep references to the store and the media writer, which must outlive the
  // router.
  router.add("GET", "/api/public/photos", [&store, &media](const Request& request) {
    return square(request, store, media);
  });
  router.add("GET", "/api/public/memories/{id}", [&store, &media](const Request& request) {
    return publicMemory(request, store, media);
  });
}

} // namespace standin
