#pragma once

// Organizations and their members written straight into the stand-in's database, for tests that
// need a club around their photos and memories.

#include "standin/base/Database.hpp"

#include <string>

namespace support {

inline void addOrganization(standin::Database& database, const std::string& id,
                            const std::string& name) {
  database.run("INSERT INTO organizations(id, name, created_at) VALUES(?, ?, 0)", {id, name});
}

// `userId` a member of `organizationId` with `role` ("OWNER", "ADMIN", "VIEWER"…) and `status`
// ("ACTIVE", "PENDING"…); `id` names the membership.
inline void addMembership(standin::Database& database, const std::string& id,
                          const std::string& organizationId, const std::string& userId,
                          const std::string& role, const std::string& status = "ACTIVE") {
  database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, created_at) "
               "VALUES(?, ?, ?, ?, ?, 0)",
               {id, organizationId, userId, role, status});
}

} // namespace support
