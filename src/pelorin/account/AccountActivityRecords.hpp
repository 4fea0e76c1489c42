#pragma once

// The records of the account activity that the service sends: the user's notifications, the
// organizations the user belongs to, and an organization's members. They are read only (never
// sent), through the one JSON codec: keys are the field names, unknown keys are ignored, an
// optional field accepts a missing key or null, and a missing required key or a value of the
// wrong type fails the whole reply. Ids, titles and timestamps stay text, as received.

#include <optional>
#include <string>

namespace ostrel {
class JsonValue;
}

namespace pelorin {

struct AccountNotification {
  std::string id;
  std::string title;
  // The service's timestamp as received.
  std::string createdAt;
  std::optional<std::string> body;
  // Nothing while unread.
  std::optional<std::string> readAt;

  bool operator==(const AccountNotification&) const = default;
};

struct AccountOrganization {
  std::string id;
  std::string name;
  // The user's role in the organization, as the service sends it ("OWNER", "ADMIN", …).
  std::string role;
  std::optional<std::string> description;

  bool operator==(const AccountOrganization&) const = default;
};

struct OrganizationUser {
  struct User {
    std::optional<std::string> name;
    std::string email;

    bool operator==(const User&) const = default;
  };

  std::string id;
  std::string role;
  std::string status;
  User user;

  bool operator==(const OrganizationUser&) const = default;
};

void read(ostrel::JsonValue in, AccountNotification& notification);
void read(ostrel::JsonValue in, AccountOrganization& organization);
void read(ostrel::JsonValue in, OrganizationUser::User& user);
void read(ostrel::JsonValue in, OrganizationUser& member);

} // namespace pelorin
