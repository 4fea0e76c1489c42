/*
 * Keeps the share links of memories in one table and decides whether a visit may open one. The
 * queries that return links share one column list and one row reader. A visit reads the link,
 * checks it in memory without holding the store's lock, then counts itself with a conditional
 * update that has the last word. Revoking and limiting change only the row, so they take effect at
 * a visit's next look at it.
 */
#include "standin/store/ShareLinks.hpp"

#include "standin/base/Database.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/store/Passwords.hpp"
#include "standin/store/Store.hpp"

namespace standin {

namespace {

constexpr std::size_t tokenBytes = 32;

// linkFrom reads these columns by number, so their order is fixed. The hash comes last, as column
// 10, and only visitShareLink reads it; the records tell merely whether there is one. The trailing
// space lets callers append their WHERE clause.
constexpr std::string_view linkColumns =
    "SELECT id, memory_id, token, require_auth, password_hash IS NOT NULL, expires_at, "
    "revoked, access_count, access_limit, created_at, password_hash FROM share_links ";

ShareLinkRecord linkFrom(const SqlRow& row) {
  ShareLinkRecord link;
  link.id = row.text(0);
  link.memoryId = row.text(1);
  link.token = row.text(2);
  link.requireAuth = row.integer(3) != 0;
  link.password = row.integer(4) != 0;
  if (!row.isNull(5)) {
    link.expiresAt = row.integer(5);
  }
  link.revoked = row.integer(6) != 0;
  link.accessCount = row.integer(7);
  if (!row.isNull(8)) {
    link.accessLimit = row.integer(8);
  }
  link.createdAt = row.integer(9);
  return link;
}

SqlValue optionalValue(const std::optional<std::int64_t>& value) {
  return value ? SqlValue(*value) : SqlValue(nullptr);
}

} // namespace

// The record's revoked, accessCount and accessLimit keep their defaults, which match the 0, 0 and
// NULL written by the INSERT, so the returned record equals what a later read would give.
ShareLinkRecord addShareLink(Database& database, const NewShareLink& link, const KdfCost& cost,
                             Millis now) {
  ShareLinkRecord record;
  record.id = newUuid();
  record.memoryId = link.memoryId;
  record.token = base64url(randomBytes(tokenBytes));
  record.requireAuth = link.requireAuth;
  record.password = link.password.has_value();
  record.expiresAt = link.expiresAt;
  record.createdAt = now;
  const std::optional<std::string> hash =
      link.password ? std::optional<std::string>(hashPassword(*link.password, cost)) : std::nullopt;
  database.run("INSERT INTO share_links(id, memory_id, token, require_auth, password_hash, "
               "expires_at, revoked, access_count, access_limit, created_at) "
               "VALUES(?, ?, ?, ?, ?, ?, 0, 0, NULL, ?)",
               {record.id, record.memoryId, record.token, std::int64_t{record.requireAuth ? 1 : 0},
                hash ? SqlValue(std::string_view(*hash)) : SqlValue(nullptr),
                optionalValue(record.expiresAt), now});
  return record;
}

// Links made in the same millisecond are ordered by sequence, the table's integer key, which
// SQLite assigns upwards, so the later one comes first.
std::vector<ShareLinkRecord> shareLinksOf(Database& database, std::string_view memoryId) {
  std::vector<ShareLinkRecord> links;
  database.run(std::string(linkColumns) +
                   "WHERE memory_id = ? ORDER BY created_at DESC, sequence DESC",
               {memoryId}, [&](const SqlRow& row) { links.push_back(linkFrom(row)); });
  return links;
}

// Looks at the revoked flag alone: links that have expired or used up their visits are counted
// too.
std::int64_t unrevokedShareLinks(Database& database, std::string_view memoryId) {
  std::int64_t count = 0;
  database.run("SELECT COUNT(*) FROM share_links WHERE memory_id = ? AND revoked = 0", {memoryId},
               [&](const SqlRow& row) { count = row.integer(0); });
  return count;
}

std::optional<ShareLinkRecord> findShareLink(Database& database, std::string_view id) {
  std::optional<ShareLinkRecord> link;
  database.run(std::string(linkColumns) + "WHERE id = ?", {id},
               [&](const SqlRow& row) { link = linkFrom(row); });
  return link;
}

void revokeShareLink(Database& database, std::string_view id) {
  database.run("UPDATE share_links SET revoked = 1 WHERE id = ?", {id});
}

// Takes the Store rather than a Database because it needs two separate turns on the connection,
// one to read and one to count. It must not be called from inside a read or write callback, since
// the store's mutex is not recursive.
VisitOutcome visitShareLink(Store& store, std::string_view token,
                            std::optional<std::string_view> password,
                            std::optional<std::string_view> userId) {
  const Millis now = store.now();
  // The link as it stands, its hash with it; the slow check runs outside the write lock.
  struct Found {
    ShareLinkRecord link;
    std::optional<std::string> hash;
  };
  const std::optional<Found> found = store.read([&](Database& database) {
    std::optional<Found> result;
    database.run(std::string(linkColumns) + "WHERE token = ?", {token}, [&](const SqlRow& row) {
      result = Found{linkFrom(row), row.optionalText(10)};
    });
    return result;
  });
  if (!found) {
    return VisitOutcome::NotFound;
  }
  const ShareLinkRecord& link = found->link;
  // The order of the checks picks the answer when several apply: a link both revoked and expired
  // reports Revoked.
  if (link.revoked) {
    return VisitOutcome::Revoked;
  }
  if (link.expired(now)) {
    return VisitOutcome::Expired;
  }
  if (link.quotaUsed()) {
    return VisitOutcome::QuotaUsed;
  }
  if (link.requireAuth && !userId) {
    return VisitOutcome::SignInNeeded;
  }
  // A missing password is answered like a wrong one, without running the KDF. A link without a
  // hash ignores whatever password is given.
  if (found->hash && !(password && verifyPassword(*password, *found->hash))) {
    return VisitOutcome::WrongPassword;
  }
  // Counted only while the link still allows it: a revocation or the last allowed visit may
  // have come in between.
  const int counted = store.write([&](Database& database) {
    // The update repeats the checks that may have gone stale. With a limit of 3 and a count of 2,
    // two visits can both pass quotaUsed; the first raises the count to 3, then the second finds 3
    // < 3 false, changes no row and is not opened.
    return database.run("UPDATE share_links SET access_count = access_count + 1 "
                        "WHERE id = ? AND revoked = 0 AND "
                        "(access_limit IS NULL OR access_count < access_limit)",
                        {std::string_view(link.id)});
  });
  return counted == 1 ? VisitOutcome::Opened : VisitOutcome::QuotaUsed;
}

// The visits already counted stay counted: a link with 5 visits given a limit of 5 is used up at
// once, and a higher limit or none opens it again.
void setShareLinkAccessLimit(Store& store, std::string_view linkId,
                             std::optional<std::int64_t> limit) {
  store.write([&](Database& database) {
    database.run("UPDATE share_links SET access_limit = ? WHERE id = ?",
                 {optionalValue(limit), linkId});
  });
}

} // namespace standin
