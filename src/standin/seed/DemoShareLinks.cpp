/*
 * Gives a user's newest personal private memory and newest personal shared memory six share links
 * each, so at most twelve in one call. Each link is created with its password and end, then a
 * second statement on the same row sets its visits, limit and revocation. Times are offsets from
 * the `now` passed in, so the links stand in the same states whenever the seed runs.
 */
#include "standin/seed/DemoShareLinks.hpp"

#include "standin/base/Database.hpp"
#include "standin/store/ShareLinks.hpp"

#include <optional>
#include <string>

namespace standin {

namespace {

constexpr Millis day = 24LL * 60 * 60 * 1000;

// Organization memories are left out; of two made at the same moment the smaller id wins, so the
// pick is repeatable. Empty when the user has no such memory.
std::optional<std::string> newestMemory(Database& database, std::string_view userId,
                                        std::string_view visibility) {
  std::optional<std::string> id;
  database.run("SELECT id FROM memories WHERE user_id = ? AND organization_id IS NULL AND "
               "visibility = ? ORDER BY created_at DESC, id LIMIT 1",
               {userId, visibility}, [&](const SqlRow& row) { id = row.text(0); });
  return id;
}

// One link with its visits, limit and revocation set as given.
void addLink(Database& database, const NewShareLink& link, const KdfCost& cost, Millis createdAt,
             std::int64_t visits, std::optional<std::int64_t> limit, bool revoked) {
  const ShareLinkRecord made = addShareLink(database, link, cost, createdAt);
  database.run(
      "UPDATE share_links SET access_count = ?, access_limit = ?, revoked = ? WHERE id = ?",
      {visits, limit ? SqlValue(*limit) : SqlValue(nullptr), std::int64_t{revoked ? 1 : 0},
       std::string_view(made.id)});
}

} // namespace

void addDemoShareLinks(Database& database, std::string_view userId, const KdfCost& cost,
                       Millis now) {
  for (const std::string_view visibility : {"PRIVATE", "SHARED"}) {
    const auto memory = newestMemory(database, userId, visibility);
    if (!memory) {
      continue;
    }
    const auto link = [&](bool requireAuth, std::optional<std::string> password,
                          std::optional<Millis> expiresAt) {
      return NewShareLink{*memory, requireAuth, std::move(password), expiresAt};
    };
    // Oldest first, so the newest-first list reads from the live links down to the dead ones.
    addLink(database, link(false, std::nullopt, now - 20 * day), cost, now - 30 * day, 9, 9, false);
    // Its end is still three days ahead, so revocation alone makes it dead.
    addLink(database, link(true, std::nullopt, now + 3 * day), cost, now - 25 * day, 2,
            std::nullopt, true);
    addLink(database, link(true, "demo-share", now - 2 * day), cost, now - 20 * day, 0,
            std::nullopt, false);
    addLink(database, link(false, std::nullopt, std::nullopt), cost, now - 6 * day, 12,
            std::nullopt, false);
    // The last two are 2 ms and 1 ms old, not days: just enough to give them distinct creation
    // times and keep their order.
    addLink(database, link(true, std::nullopt, now + 7 * day), cost, now - 2, 3, std::nullopt,
            false);
    addLink(database, link(true, "demo-share", now + 30 * day), cost, now - 1, 1, std::nullopt,
            false);
  }
}

} // namespace standin
