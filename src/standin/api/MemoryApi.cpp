/*
 * Answers the signed-in user's list of memories and the detail of a single one. Both handlers
 * parse the query before touching the store, then do their lookups and write the JSON inside one
 * store.read call. CardWriter supplies the photos and shared keys, with private addresses
 * throughout.
 */
#include "standin/api/MemoryApi.hpp"

#include "standin/api/CardWriter.hpp"
#include "standin/api/QueryParams.hpp"

namespace standin {

namespace {

constexpr std::int64_t defaultLimit = 20;
constexpr std::int64_t maxLimit = 100;
constexpr std::string_view notFound = "回忆不存在";

Reply memories(const Request& request, const User& user, Store& store, const MediaWriter& media) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  // readWindow fills limit and offset; a reply coming back means the values were refused, and it
  // is passed on as it is.
  if (auto refused = params->readWindow(defaultLimit, maxLimit, limit, offset)) {
    return std::move(*refused);
  }
  return store.read([&](Database& database) {
    // The count and the page use the same condition, so the total covers every matching memory,
    // not just this page: with 45 matches, limit 20 and offset 40, the page holds 5 and the total
    // says 45.
    const auto mine = libraryMemory("m", user.id);
    std::int64_t total = 0;
    database.run("SELECT COUNT(*) FROM memories m WHERE " + mine.sql, mine.params,
                 [&](const SqlRow& row) { total = row.integer(0); });
    // Limit and offset go last because their placeholders follow those of the condition.
    auto bound = mine.params;
    bound.insert(bound.end(), {limit, offset});
    std::vector<MemoryRecord> found;
    // "IS NULL" sorts as 0 for dated memories and 1 for undated ones, which puts the undated last.
    // The id breaks ties between equal times; without it, rows could repeat or go missing from one
    // page to the next.
    database.run("SELECT " + memoryColumns("m") + " FROM memories m WHERE " + mine.sql +
                     " ORDER BY m.time_start IS NULL, m.time_start DESC, m.id LIMIT ? OFFSET ?",
                 bound, [&](const SqlRow& row) { found.push_back(memoryFrom(row)); });
    CardWriter cards(database, media, MediaScope::Private);
    const auto seen = photoSeen("p", user.id);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "memories");
                         writer.StartArray();
                         for (const auto& memory : found) {
                           const auto photos = cards.memoryPhotos(memory.id, seen);
                           writer.StartObject();
                           cards.memoryKeys(writer, memory, memory.id, photos);
                           cards.previewPhotos(writer, memory, photos);
                           writer.EndObject();
                         }
                         writer.EndArray();
                         writeKey(writer, "total");
                         writer.Int64(total);
                         writer.EndObject();
                       }));
  });
}

Reply memory(const Request& request, const User& user, Store& store, const MediaWriter& media) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  const std::string id(request.param("id"));
  // Without this parameter the organization check is skipped. With it, a memory that belongs to no
  // organization also fails to match.
  const auto organization = params->text("organizationId");
  return store.read([&](Database& database) {
    const auto found = findMemoryRecord(database, id);
    // A missing memory and one the user has no right to get the same 404, so the answer does not
    // reveal which it was.
    const Right right = memoryRight(database, std::string_view(user.id), id);
    // Asked for as another organization's memory, it is not the memory the client means.
    if (!found || right == Right::None ||
        (organization && found->organizationId != std::optional<std::string>(*organization))) {
      return Reply::error(404, notFound);
    }
    CardWriter cards(database, media, MediaScope::Private);
    const auto photos = cards.memoryPhotos(id, photoSeen("p", user.id));
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         cards.memoryKeys(writer, *found, found->id, photos);
                         // A memory without a cover gets no media keys at all. The false leaves
                         // out the photo's id, because this object describes the memory.
                         if (const auto* cover = CardWriter::cover(*found, photos)) {
                           media.writeKeys(writer, cover->media, MediaScope::Private, false);
                         }
                         writeKey(writer, "photos");
                         cards.mediaList(writer, photos);
                         // Any right other than None lets the user read the memory; only Manage
                         // sets this to true.
                         writeKey(writer, "canManageShareLinks");
                         writer.Bool(right == Right::Manage);
                         writer.EndObject();
                       }));
  });
}

} // namespace

// Both handlers hold references, so `store` and `media` must outlive the routes.
void addMemoryRoutes(Router& router, Store& store, const MediaWriter& media) {
  router.addAuthenticated("GET", "/api/memories",
                          [&store, &media](const Request& request, const User& user) {
                            return memories(request, user, store, media);
                          });
  router.addAuthenticated("GET", "/api/memories/{id}",
                          [&store, &media](const Request& request, const User& user) {
                            return memory(request, user, store, media);
                          });
}

} // namespace standin
