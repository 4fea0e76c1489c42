/*
 * Fills the account activity records from parsed JSON, with one read overload for each record
 * type. An overload takes its value as an object and then assigns the fields in turn, so when a
 * required key fails, the fields before it are already set and the half-filled record must not be
 * used.
 */
#include "pelorin/account/AccountActivityRecords.hpp"

#include "ostrel/base/Json.hpp"

namespace pelorin {

void read(ostrel::JsonValue in, AccountNotification& notification) {
  const ostrel::JsonObject object = in.asObject();
  notification.id = object.require<std::string>("id");
  notification.title = object.require<std::string>("title");
  notification.createdAt = object.require<std::string>("createdAt");
  notification.body = object.optional<std::string>("body");
  notification.readAt = object.optional<std::string>("readAt");
}

void read(ostrel::JsonValue in, AccountOrganization& organization) {
  const ostrel::JsonObject object = in.asObject();
  organization.id = object.require<std::string>("id");
  organization.name = object.require<std::string>("name");
  organization.role = object.require<std::string>("role");
  organization.description = object.optional<std::string>("description");
}

void read(ostrel::JsonValue in, OrganizationUser::User& user) {
  const ostrel::JsonObject object = in.asObject();
  user.name = object.optional<std::string>("name");
  user.email = object.require<std::string>("email");
}

void read(ostrel::JsonValue in, OrganizationUser& member) {
  const ostrel::JsonObject object = in.asObject();
  member.id = object.require<std::string>("id");
  member.role = object.require<std::string>("role");
  member.status = object.require<std::string>("status");
  // Goes through the overload for User above, so a user object without an email fails the member
  // too, while one without a name still reads.
  member.user = object.require<OrganizationUser::User>("user");
}

} // namespace pelorin
