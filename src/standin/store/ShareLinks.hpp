#pragma once

// The share links of memories: who holds a link's address may open the memory while the link is
// neither revoked, expired nor used up, signed in when the link asks for it and with its
// password when it has one. The address carries a random token; the password is kept only as
// its scrypt hash (store/Passwords), never as typed.

#include "standin/base/Clock.hpp"
#include "standin/base/Crypto.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class Database;
class Store;

struct ShareLinkRecord {
  std::string id;
  std::string memoryId;
  // 32 random bytes in unpadded base64url: the last part of the address.
  std::string token;
  bool requireAuth = false;
  bool password = false;
  std::optional<Millis> expiresAt;
  bool revoked = false;
  std::int64_t accessCount = 0;
  // How many visits the link allows; none for any number.
  std::optional<std::int64_t> accessLimit;
  Millis createdAt = 0;

  bool expired(Millis now) const { return expiresAt && *expiresAt <= now; }
  bool quotaUsed() const { return accessLimit && accessCount >= *accessLimit; }
};

struct NewShareLink {
  std::string memoryId;
  bool requireAuth = false;
  std::optional<std::string> password;
  std::optional<Millis> expiresAt;
};

// Adds a link with a new id and token (the password hashed at `cost`) and gives it.
ShareLinkRecord addShareLink(Database& database, const NewShareLink& link, const KdfCost& cost,
                             Millis now);
// Every link of the memory, newest first.
std::vector<ShareLinkRecord> shareLinksOf(Database& database, std::string_view memoryId);
std::int64_t unrevokedShareLinks(Database& database, std::string_view memoryId);
std::optional<ShareLinkRecord> findShareLink(Database& database, std::string_view id);
void revokeShareLink(Database& database, std::string_view id);

enum class VisitOutcome {
  Opened,
  NotFound,
  Revoked,
  Expired,
  QuotaUsed,
  SignInNeeded,
  WrongPassword
};

// A visit of the link with `token`: opened (its access count rises by one) or why not. The
// password is checked through the KDF, and only after everything else allows the visit.
VisitOutcome visitShareLink(Store& store, std::string_view token,
                            std::optional<std::string_view> password,
                            std::optional<std::string_view> userId);
// Limits the link to `limit` visits in all (none: any number).
void setShareLinkAccessLimit(Store& store, std::string_view linkId,
                             std::optional<std::int64_t> limit);

} // namespace standin
