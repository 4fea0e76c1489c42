#pragma once

// Sign-in tokens: 32 random bytes, handed out as unpadded base64url text (43 printable ASCII
// characters) and stored only as the SHA-256 of that text, with the owner and an expiry time.
// A stolen database therefore holds no usable token.

#include "standin/base/Clock.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace standin {

class Database;

struct TokenRecord {
  std::string userId;
  Millis expiresAt = 0;
};

// Issues a new token for `userId`, valid until `now + lifetime`, and returns its text.
std::string issueToken(Database& database, std::string_view userId, Millis now, Millis lifetime);

// The record of `token`, expired or not; nothing for an unknown token.
std::optional<TokenRecord> findToken(Database& database, std::string_view token);

// Removes every token that expired before `now`.
void removeExpiredTokens(Database& database, Millis now);

} // namespace standin
