/*
 * Answers two read-only queries over one set of memories, either the user's own or an
 * organization's. Each handler parses the query string first and then, inside a single store read,
 * lets sourceOf return either an SQL condition or the reply that refuses the request. The
 * condition's text is spliced into the handler's statement while its values are bound as
 * parameters. range reduces the matching rows to two times, and events cuts a page from them and
 * has CardWriter write each one.
 */
#include "standin/api/TimelineApi.hpp"

#include "standin/api/CardWriter.hpp"
#include "standin/api/QueryParams.hpp"

#include <algorithm>
#include <variant>

namespace standin {

namespace {

constexpr std::int64_t defaultLimit = 20;
constexpr std::int64_t maxLimit = 100;

// The memories of the request's source, or the reply refusing it.
std::variant<RowCondition, Reply> sourceOf(Database& database, const QueryParams& params,
                                           const User& user) {
  const auto organization = params.text("organizationId");
  if (!organization) {
    // The "m" given to both conditions must stay the alias that range and events use for the
    // memories table.
    return personalMemory("m", user.id);
  }
  if (!validId(*organization)) {
    return Reply::error(400, "组织标识无效");
  }
  // One reply covers a missing organization and a missing membership, so the caller cannot tell
  // which it was.
  if (!activeMember(database, user.id, *organization)) {
    return Reply::error(404, "组织不存在");
  }
  return organizationMemory("m", *organization);
}

Reply range(const Request& request, const User& user, Store& store) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  return store.read([&](Database& database) {
    auto source = sourceOf(database, *params, user);
    if (auto* refused = std::get_if<Reply>(&source)) {
      return std::move(*refused);
    }
    const auto& memories = std::get<RowCondition>(source);
    std::optional<Millis> earliest;
    std::optional<Millis> latest;
    database.run("SELECT MIN(m.time_start), MAX(m.time_start) FROM memories m WHERE " +
                     memories.sql,
                 memories.params, [&](const SqlRow& row) {
                   // An aggregate without GROUP BY yields one row even when nothing matches, with
                   // NULL in both columns. MIN and MAX skip NULL times, so they are NULL together
                   // and testing the first is enough.
                   if (!row.isNull(0)) {
                     earliest = row.integer(0);
                     latest = row.integer(1);
                   }
                 });
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         if (earliest) {
                           writeKey(writer, "minTimeStart");
                           writeString(writer, formatTimestamp(*earliest));
                           writeKey(writer, "maxTimeStart");
                           writeString(writer, formatTimestamp(*latest));
                         }
                         writer.EndObject();
                       }));
  });
}

Reply events(const Request& request, const User& user, Store& store, const MediaWriter& media) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  if (auto refused = params->readWindow(defaultLimit, maxLimit, limit, offset)) {
    return std::move(*refused);
  }
  return store.read([&](Database& database) {
    auto source = sourceOf(database, *params, user);
    if (auto* refused = std::get_if<Reply>(&source)) {
      return std::move(*refused);
    }
    const auto& memories = std::get<RowCondition>(source);
    // Copied so that the page values can be added behind the condition's own; the LIMIT and OFFSET
    // placeholders come last in the statement.
    auto bound = memories.params;
    // One more than asked for tells whether more follow.
    bound.insert(bound.end(), {limit + 1, offset});
    std::vector<MemoryRecord> found;
    // "IS NULL" sorts as 0 before 1, which puts memories without a time last. The id settles equal
    // times, so the order is fixed and offset pages do not overlap while the data stays the same.
    database.run("SELECT " + memoryColumns("m") + " FROM memories m WHERE " + memories.sql +
                     " ORDER BY m.time_start IS NULL, m.time_start DESC, m.id LIMIT ? OFFSET ?",
                 bound, [&](const SqlRow& row) { found.push_back(memoryFrom(row)); });
    // With a limit of 20 the query asks for 21 rows: 21 found means more follow and the extra one
    // is dropped, while 20 or fewer means this is the last page.
    const bool more = static_cast<std::int64_t>(found.size()) > limit;
    if (more) {
      found.pop_back();
    }
    // Built on the database handle of this read, so the cards and the JSON writing that uses them
    // must stay inside the callback.
    CardWriter cards(database, media, MediaScope::Private);
    // Built from the reader's id, also when the memories belong to an organization.
    const auto seen = photoSeen("p", user.id);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "events");
                         writer.StartArray();
                         for (const auto& memory : found) {
                           cards.timelineEvent(writer, memory, cards.memoryPhotos(memory.id, seen));
                         }
                         writer.EndArray();
                         writeKey(writer, "hasMore");
                         writer.Bool(more);
                         writer.EndObject();
                       }));
  });
}

} // namespace

// The handlers keep references to `store` and `media`, so both must outlive the router.
void addTimelineRoutes(Router& router, Store& store, const MediaWriter& media) {
  router.addAuthenticated(
      "GET", "/api/timeline/range",
      [&store](const Request& request, const User& user) { return range(request, user, store); });
  router.addAuthenticated("GET", "/api/timeline",
                          [&store, &media](const Request& request, const User& user) {
                            return events(request, user, store, media);
                          });
}

} // namespace standin
