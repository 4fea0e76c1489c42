/*
 * Decides access to photos and memories in two forms: functions that look up one row and return a
 * Right or a yes or no, and SQL conditions that listing queries embed. Both forms state the same
 * rules, so a change to one must be made in the other as well. Wherever a membership is consulted,
 * only the status ACTIVE counts. Each condition carries its values in the order of its "?" marks,
 * so its text and its `params` must change together.
 */
#include "standin/auth/CloudAccess.hpp"

#include "standin/base/Encoding.hpp"

#include <algorithm>

namespace standin {

namespace {

// Declared ahead because holdsPhoto uses it above its definition.
std::string inOrganizationMemory(std::string_view alias);

// The stronger of the right a membership gives (OWNER and ADMIN manage, other roles see).
Right membershipRight(const std::string& role) {
  // An EDITOR only sees here, whereas organizationRight lets the same role manage.
  return role == "OWNER" || role == "ADMIN" ? Right::Manage : Right::See;
}

} // namespace

Right photoRight(Database& database, std::optional<std::string_view> userId,
                 std::string_view photoId) {
  // Doubles as the sign that the photo exists: it stays empty when the query yields no row.
  std::optional<std::string> owner;
  bool isPublic = false;
  database.run("SELECT user_id, visibility FROM photos WHERE id = ?", {photoId},
               [&](const SqlRow& row) {
                 owner = row.text(0);
                 isPublic = row.text(1) == "PUBLIC";
               });
  if (!owner) {
    return Right::None;
  }
  if (userId && *owner == *userId) {
    return Right::Manage;
  }
  Right right = isPublic ? Right::See : Right::None;
  if (userId) {
    // A photo can lie in memories of several organizations, so several roles may come back and the
    // strongest wins: VIEWER in one and ADMIN in another gives Manage. The comparison relies on
    // Right being declared from weakest to strongest. Memories without an organization drop out of
    // the join.
    database.run("SELECT DISTINCT m.role FROM memory_photos p "
                 "JOIN memories o ON o.id = p.memory_id "
                 "JOIN memberships m ON m.organization_id = o.organization_id "
                 "WHERE p.photo_id = ? AND m.user_id = ? AND m.status = 'ACTIVE'",
                 {photoId, *userId},
                 [&](const SqlRow& row) { right = std::max(right, membershipRight(row.text(0))); });
  }
  return right;
}

Right memoryRight(Database& database, std::optional<std::string_view> userId,
                  std::string_view memoryId) {
  bool exists = false;
  std::string maker;
  std::optional<std::string> organization;
  bool isPublic = false;
  database.run("SELECT user_id, organization_id, visibility FROM memories WHERE id = ?",
               {memoryId}, [&](const SqlRow& row) {
                 exists = true;
                 maker = row.text(0);
                 organization = row.optionalText(1);
                 isPublic = row.text(2) == "PUBLIC";
               });
  if (!exists) {
    return Right::None;
  }
  // Comes before any membership check, so the maker keeps Manage on an organization's memory even
  // without an ACTIVE membership there.
  if (userId && maker == *userId) {
    return Right::Manage;
  }
  Right right = isPublic ? Right::See : Right::None;
  // Without an organization there are no members to ask, and only the maker and the visibility
  // count.
  if (userId && organization) {
    database.run("SELECT role FROM memberships "
                 "WHERE organization_id = ? AND user_id = ? AND status = 'ACTIVE'",
                 {*organization, *userId},
                 [&](const SqlRow& row) { right = std::max(right, membershipRight(row.text(0))); });
  }
  return right;
}

bool activeMember(Database& database, std::string_view userId, std::string_view organizationId) {
  bool member = false;
  database.run("SELECT 1 FROM memberships "
               "WHERE organization_id = ? AND user_id = ? AND status = 'ACTIVE'",
               {organizationId, userId}, [&](const SqlRow&) { member = true; });
  return member;
}

// Starts from None and is raised only by an ACTIVE row. Each role other than VIEWER gives Manage,
// so a newly added role would manage too unless it is handled here.
Right organizationRight(Database& database, std::string_view userId,
                        std::string_view organizationId) {
  Right right = Right::None;
  database.run("SELECT role FROM memberships "
               "WHERE organization_id = ? AND user_id = ? AND status = 'ACTIVE'",
               {organizationId, userId},
               [&](const SqlRow& row) { right = row.text(0) == "VIEWER" ? Right::See : Right::Manage; });
  return right;
}

bool holdsPhoto(Database& database, std::string_view userId, std::string_view photoId) {
  bool holds = false;
  // The parentheses around the OR matter: AND binds tighter, so without them each photo in the
  // user's organizations would match, whatever its id. The user id is bound twice, for the owner
  // and for the "?" inside inOrganizationMemory.
  database.run("SELECT 1 FROM photos p WHERE p.id = ? AND (p.user_id = ? OR " +
                   inOrganizationMemory("p") + ")",
               {photoId, userId, userId}, [&](const SqlRow&) { holds = true; });
  return holds;
}

int refusalStatus(Right held, Right needed) {
  if (held == Right::None) {
    return 404;
  }
  // Compares by the order of the enum: held See gives 403 when Manage is needed and 0 when See is
  // needed.
  return held < needed ? 403 : 0;
}

namespace {

// The photos held by a memory of an organization the user is an ACTIVE member of.
std::string inOrganizationMemory(std::string_view alias) {
  // EXISTS instead of a join keeps a photo held by several memories to one row in a listing. The
  // text has one "?", for the user id. The alias becomes part of the SQL itself, so it must be a
  // fixed name from the code.
  return concat({"EXISTS (SELECT 1 FROM memory_photos held "
                 "JOIN memories holder ON holder.id = held.memory_id "
                 "JOIN memberships member ON member.organization_id = holder.organization_id "
                 "WHERE held.photo_id = ",
                 alias,
                 ".id AND member.user_id = ? AND member.status = 'ACTIVE')"});
}

std::string ownedOrOrganization(std::string_view alias) {
  // Has two "?", both for the user id, and no outer parentheses, so callers must add them. A NULL
  // organization_id equals nothing, which leaves only the maker's half for personal memories.
  return concat({alias, ".user_id = ? OR EXISTS (SELECT 1 FROM memberships member "
                 "WHERE member.organization_id = ", alias, ".organization_id "
                 "AND member.user_id = ? AND member.status = 'ACTIVE')"});
}

} // namespace

RowCondition photoSeen(std::string_view alias, std::optional<std::string_view> userId) {
  const std::string everyone = concat({alias, ".visibility = 'PUBLIC'"});
  // Nobody is signed in, so the condition has no "?" and needs no values.
  if (!userId) {
    return {everyone, {}};
  }
  // The outer parentheses keep the ORs together when a query adds further conditions with AND.
  return {concat({"(", everyone, " OR ", alias, ".user_id = ? OR ", inOrganizationMemory(alias),
                  ")"}),
          {*userId, *userId}};
}

RowCondition libraryPhoto(std::string_view alias, std::string_view userId,
                          bool throughOrganizations) {
  if (!throughOrganizations) {
    return {concat({alias, ".user_id = ?"}), {userId}};
  }
  return {concat({"(", alias, ".user_id = ? OR ", inOrganizationMemory(alias), ")"}),
          {userId, userId}};
}

RowCondition memorySeen(std::string_view alias, std::optional<std::string_view> userId) {
  const std::string everyone = concat({alias, ".visibility = 'PUBLIC'"});
  if (!userId) {
    return {everyone, {}};
  }
  return {concat({"(", everyone, " OR ", ownedOrOrganization(alias), ")"}), {*userId, *userId}};
}

RowCondition libraryMemory(std::string_view alias, std::string_view userId) {
  return {concat({"(", ownedOrOrganization(alias), ")"}), {userId, userId}};
}

RowCondition personalMemory(std::string_view alias, std::string_view userId) {
  // IS NULL keeps this apart from organizationMemory, so no memory appears in both sources of the
  // timeline.
  return {concat({"(", alias, ".user_id = ? AND ", alias, ".organization_id IS NULL)"}), {userId}};
}

RowCondition organizationMemory(std::string_view alias, std::string_view organizationId) {
  return {concat({alias, ".organization_id = ?"}), {organizationId}};
}

} // namespace standin
