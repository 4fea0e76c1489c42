#include "standin/auth/CloudAccess.hpp"

#include "standin/base/Database.hpp"

#include <algorithm>

namespace standin {

namespace {

// The stronger of the right a membership gives (OWNER and ADMIN manage, other roles see).
Right membershipRight(const std::string& role) {
  return role == "OWNER" || role == "ADMIN" ? Right::Manage : Right::See;
}

} // namespace

Right photoRight(Database& database, std::optional<std::string_view> userId,
                 std::string_view photoId) {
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
  database.run("SELECT user_id, organization_id FROM memories WHERE id = ?", {memoryId},
               [&](const SqlRow& row) {
                 exists = true;
                 maker = row.text(0);
                 organization = row.optionalText(1);
               });
  if (!exists || !userId) {
    return Right::None;
  }
  if (maker == *userId) {
    return Right::Manage;
  }
  Right right = Right::None;
  if (organization) {
    database.run("SELECT role FROM memberships "
                 "WHERE organization_id = ? AND user_id = ? AND status = 'ACTIVE'",
                 {*organization, *userId},
                 [&](const SqlRow& row) { right = membershipRight(row.text(0)); });
  }
  return right;
}

int refusalStatus(Right held, Right needed) {
  if (held == Right::None) {
    return 404;
  }
  return held < needed ? 403 : 0;
}

} // namespace standin
