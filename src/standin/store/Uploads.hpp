#pragma once

// The records of uploads: sessions, attempts and each user's storage.
//
// An attempt is one photo on its way in, keyed by the user and the client's upload id. It holds
// the photo id and object key it was given at its start (so a repeated start answers the same),
// its resume token only as the SHA-256 of the token's text with an expiry, whether its bytes
// reached the storage, and the revision its confirmation made. The photo itself exists only
// from the confirmation on, so an answer the client never saved leaves no photo behind.

#include "standin/base/Clock.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

class Database;

struct UploadAttempt {
  std::string userId;
  std::string clientUploadId;
  std::string photoId;
  std::string sessionId;
  std::string objectKey;
  std::string fileName;
  std::int64_t fileSize = 0;
  Millis tokenExpiresAt = 0;
  bool transferred = false;
  // Present once confirmed.
  std::optional<std::string> revisionId;
};

struct StorageAccount {
  // 0: no limit.
  std::int64_t limit = 0;
  std::int64_t used = 0;
};

// How long a resume token stays valid.
inline constexpr Millis resumeTokenLifetime = 24LL * 60 * 60 * 1000;

// A new session of `userId`; its id.
std::string insertUploadSession(Database& database, std::string_view userId, Millis now);
// True when `sessionId` is a session of `userId`.
bool uploadSessionOf(Database& database, std::string_view sessionId, std::string_view userId);

void insertUploadAttempt(Database& database, const UploadAttempt& attempt,
                         std::string_view tokenHash, Millis now);
std::optional<UploadAttempt> findUploadAttempt(Database& database, std::string_view userId,
                                               std::string_view clientUploadId);
std::optional<UploadAttempt> uploadAttemptByKey(Database& database, std::string_view objectKey);
std::optional<UploadAttempt> uploadAttemptByToken(Database& database, std::string_view tokenHash);
// Gives the attempt a new resume token (by its hash), valid until `expiresAt`.
void setUploadToken(Database& database, const UploadAttempt& attempt, std::string_view tokenHash,
                    Millis expiresAt);
void markUploadTransferred(Database& database, std::string_view objectKey);
void setUploadRevision(Database& database, const UploadAttempt& attempt,
                       std::string_view revisionId);

StorageAccount storageOf(Database& database, std::string_view userId);
void setStorageLimit(Database& database, std::string_view userId, std::int64_t limit);
void addStorageUsed(Database& database, std::string_view userId, std::int64_t bytes);

} // namespace standin
