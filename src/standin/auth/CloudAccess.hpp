#pragma once

// Who may do what with the cloud library: the one permission rule of every photo and memory
// endpoint.
//
//  - A photo is seen by its owner, by an ACTIVE member of an organization that has a memory
//    holding the photo, and by everyone when it is PUBLIC; it is managed by its owner and by an
//    ACTIVE OWNER or ADMIN of such an organization.
//  - A memory is seen by the user who made it, by the ACTIVE members of its organization and by
//    everyone when it is PUBLIC; it is managed by its maker and by the organization's ACTIVE
//    OWNERs and ADMINs.
//
// Answers follow the service's status discipline: what a user cannot see is answered like what
// does not exist (404); what a user sees but may not change is 403.

#include "standin/base/Database.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class Right { None, See, Manage };

// The right of `userId` (none: nobody signed in) on a photo or memory; None when it does not
// exist.
Right photoRight(Database& database, std::optional<std::string_view> userId,
                 std::string_view photoId);
Right memoryRight(Database& database, std::optional<std::string_view> userId,
                  std::string_view memoryId);

// True when `userId` is an ACTIVE member of the organization: who may read its timeline and its
// members.
bool activeMember(Database& database, std::string_view userId, std::string_view organizationId);
// What `userId` may do with an organization's memories as a member: None unless an ACTIVE
// member (not a member, PENDING or SUSPENDED: answered as missing), See for a VIEWER, Manage
// for an OWNER, ADMIN or EDITOR, who may create its memories.
Right organizationRight(Database& database, std::string_view userId,
                        std::string_view organizationId);
// Whether `userId` holds the photo's files: its owner, or an ACTIVE member of an organization
// that has a memory holding it (seeing a PUBLIC photo is not enough to take its original).
bool holdsPhoto(Database& database, std::string_view userId, std::string_view photoId);

// The status refusing a request that needs `needed` from someone who holds `held`: 404 when
// they do not see it at all, 403 when they see it but need more, 0 when they may go on.
int refusalStatus(Right held, Right needed);

// The same rules as conditions of listing queries, so a listing holds exactly what the rules
// let a user see: `sql` is a condition over the row of `photos` (or `memories`) named `alias`,
// `params` its values for the "?" in it, in order; they point into the user id given.
struct RowCondition {
  std::string sql;
  std::vector<SqlValue> params;
};

// The photos `userId` sees (none: those everyone sees).
RowCondition photoSeen(std::string_view alias, std::optional<std::string_view> userId);
// The photos of a user's cloud library: their own and, `throughOrganizations`, those the
// memories of their organizations hold (what they see only because it is PUBLIC is not theirs).
RowCondition libraryPhoto(std::string_view alias, std::string_view userId,
                          bool throughOrganizations);
// The memories `userId` sees (none: those everyone sees).
RowCondition memorySeen(std::string_view alias, std::optional<std::string_view> userId);
// The memories of a user's timeline: made by them or their organizations'.
RowCondition libraryMemory(std::string_view alias, std::string_view userId);
// The two sources of the timeline apart: the memories a user made outside any organization, and
// an organization's memories (for its ACTIVE members: check `activeMember` first).
RowCondition personalMemory(std::string_view alias, std::string_view userId);
RowCondition organizationMemory(std::string_view alias, std::string_view organizationId);

} // namespace standin
