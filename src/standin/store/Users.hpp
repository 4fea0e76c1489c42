#pragma once

// Users of the service: a UUID id, the e-mail as given and its folded key (unique, so
// "Anna@Example.com" and "anna@example.com" are one account), an optional display name, a
// password hash, a disabled flag and an optional unique username (the handle cards show).

#include "standin/base/Clock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace standin {

class Database;

struct User {
  std::string id;
  std::string email;
  std::optional<std::string> name;
  bool disabled = false;
  std::optional<std::string> username;
  bool operator==(const User&) const = default;
};

struct StoredUser {
  User user;
  std::string passwordHash;
};

// True for an e-mail the service accepts: valid UTF-8 of at most 254 bytes, one "@" between a
// local part of 1 to 64 bytes and a domain of non-empty dot-separated labels, and no white
// space, control characters or the characters that need quoting in an address.
bool wellFormedEmail(std::string_view email);

// The key under which `email` is unique: its Unicode NFKC case fold. Nothing when the e-mail is
// not well formed.
std::optional<std::string> emailKey(std::string_view email);

std::optional<StoredUser> findUserByEmail(Database& database, std::string_view email);
std::optional<User> findUser(Database& database, std::string_view id);

// Adds a user with a new id. Throws StandinError when the e-mail is malformed or taken.
User insertUser(Database& database, std::string_view email, std::optional<std::string> name,
                std::string_view passwordHash, bool disabled, Millis now);

// Gives the user a username: 1 to 64 bytes of UTF-8, not another user's. Throws StandinError.
void setUsername(Database& database, std::string_view userId, std::string_view username);

} // namespace standin
