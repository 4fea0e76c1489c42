/*
 * Issues sign-in tokens and looks them up by hashing the presented text again, so both sides must
 * hash the same base64url text, not the raw bytes.
 */
#include "standin/store/Tokens.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Database.hpp"
#include "standin/base/Encoding.hpp"

namespace standin {

std::string issueToken(Database& database, std::string_view userId, Millis now, Millis lifetime) {
  const std::string token = base64url(randomBytes(32));
  const std::string hash = sha256(token);
  database.run("INSERT INTO tokens(hash, user_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
               {Blob{hash}, userId, now, now + lifetime});
  return token;
}

std::optional<TokenRecord> findToken(Database& database, std::string_view token) {
  const std::string hash = sha256(token);
  std::optional<TokenRecord> found;
  database.run("SELECT user_id, expires_at FROM tokens WHERE hash = ?", {Blob{hash}},
               [&](const SqlRow& row) {
                 found = TokenRecord{row.text(0), row.integer(1)};
               });
  return found;
}

// The bound is inclusive: a token issued at 1000 with a lifetime of 500 is removed from 1500 on.
void removeExpiredTokens(Database& database, Millis now) {
  database.run("DELETE FROM tokens WHERE expires_at <= ?", {now});
}

} // namespace standin
