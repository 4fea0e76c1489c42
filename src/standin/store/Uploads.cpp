/*
 * Reads and writes upload sessions, upload attempts and per-user storage figures through SQL on
 * the caller's Database; nothing is kept in memory between calls. An attempt row is inserted with
 * its token hash, may be given a newer hash, and is later marked as transferred and given a
 * revision. The attempt lookups share one query and one row mapping, so they return the same
 * fields whichever key found the row. No function here opens a transaction itself.
 */
#include "standin/store/Uploads.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Database.hpp"

namespace standin {

namespace {

// The column order is a contract with the row indexes 0 to 9 in findWhere. The text ends at WHERE,
// so a condition must follow.
constexpr std::string_view attemptColumns =
    "SELECT user_id, client_upload_id, photo_id, session_id, object_key, file_name, file_size, "
    "token_expires_at, transferred, revision_id FROM upload_attempts WHERE ";

// `condition` becomes part of the SQL text, so callers pass fixed text and put values in
// `parameters`.
std::optional<UploadAttempt> findWhere(Database& database, std::string_view condition,
                                       const std::vector<SqlValue>& parameters) {
  std::optional<UploadAttempt> found;
  database.run(std::string(attemptColumns) + std::string(condition), parameters,
               [&](const SqlRow& row) {
                 // The fields are filled by position, in the order UploadAttempt declares them.
                 // The token hash is not read back.
                 found = UploadAttempt{row.text(0),        row.text(1),
                                       row.text(2),        row.text(3),
                                       row.text(4),        row.text(5),
                                       row.integer(6),     row.integer(7),
                                       row.integer(8) != 0, row.optionalText(9)};
               });
  return found;
}

} // namespace

std::string insertUploadSession(Database& database, std::string_view userId, Millis now) {
  std::string id = newUuid();
  database.run("INSERT INTO upload_sessions(id, user_id, created_at) VALUES(?, ?, ?)",
               {id, userId, now});
  return id;
}

bool uploadSessionOf(Database& database, std::string_view sessionId, std::string_view userId) {
  bool found = false;
  // Both columns must match, so another user's session id gives false, just like an unknown one.
  database.run("SELECT 1 FROM upload_sessions WHERE id = ? AND user_id = ?", {sessionId, userId},
               [&](const SqlRow&) { found = true; });
  return found;
}

void insertUploadAttempt(Database& database, const UploadAttempt& attempt,
                         std::string_view tokenHash, Millis now) {
  // A new row starts with transferred = 0 and no revision named, whatever `attempt` holds in those
  // two fields.
  database.run("INSERT INTO upload_attempts(user_id, client_upload_id, photo_id, session_id, "
               "object_key, file_name, file_size, token_hash, token_expires_at, transferred, "
               "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
               {attempt.userId, attempt.clientUploadId, attempt.photoId, attempt.sessionId,
                attempt.objectKey, attempt.fileName, attempt.fileSize, Blob{tokenHash},
                attempt.tokenExpiresAt, now});
}

std::optional<UploadAttempt> findUploadAttempt(Database& database, std::string_view userId,
                                               std::string_view clientUploadId) {
  return findWhere(database, "user_id = ? AND client_upload_id = ?", {userId, clientUploadId});
}

std::optional<UploadAttempt> uploadAttemptByKey(Database& database, std::string_view objectKey) {
  return findWhere(database, "object_key = ?", {objectKey});
}

std::optional<UploadAttempt> uploadAttemptByToken(Database& database, std::string_view tokenHash) {
  // The expiry plays no part in the match; the caller finds it in tokenExpiresAt.
  return findWhere(database, "token_hash = ?", {Blob{tokenHash}});
}

void setUploadToken(Database& database, const UploadAttempt& attempt, std::string_view tokenHash,
                    Millis expiresAt) {
  // The old hash is overwritten, so the previous token stops finding this attempt. Only the two
  // key fields of `attempt` are used, and the caller's copy keeps its old expiry.
  database.run("UPDATE upload_attempts SET token_hash = ?, token_expires_at = ? "
               "WHERE user_id = ? AND client_upload_id = ?",
               {Blob{tokenHash}, expiresAt, attempt.userId, attempt.clientUploadId});
}

void markUploadTransferred(Database& database, std::string_view objectKey) {
  database.run("UPDATE upload_attempts SET transferred = 1 WHERE object_key = ?", {objectKey});
}

void setUploadRevision(Database& database, const UploadAttempt& attempt,
                       std::string_view revisionId) {
  database.run("UPDATE upload_attempts SET revision_id = ? "
               "WHERE user_id = ? AND client_upload_id = ?",
               {revisionId, attempt.userId, attempt.clientUploadId});
}

StorageAccount storageOf(Database& database, std::string_view userId) {
  // A user without a row gets the defaults: nothing used and a limit of 0, meaning no limit.
  StorageAccount account;
  database.run("SELECT storage_limit, storage_used FROM storage_accounts WHERE user_id = ?",
               {userId}, [&](const SqlRow& row) {
                 account = StorageAccount{row.integer(0), row.integer(1)};
               });
  return account;
}

void setStorageLimit(Database& database, std::string_view userId, std::int64_t limit) {
  // An existing row keeps its storage_used; only the limit is replaced.
  database.run("INSERT INTO storage_accounts(user_id, storage_limit) VALUES(?, ?) "
               "ON CONFLICT(user_id) DO UPDATE SET storage_limit = excluded.storage_limit",
               {userId, limit});
}

void addStorageUsed(Database& database, std::string_view userId, std::int64_t bytes) {
  // `excluded` is the row that failed to insert, so this adds to the total: 500 stored and 200
  // passed gives 700. The limit is not consulted.
  database.run("INSERT INTO storage_accounts(user_id, storage_used) VALUES(?, ?) "
               "ON CONFLICT(user_id) DO UPDATE SET storage_used = storage_used + excluded.storage_used",
               {userId, bytes});
}

} // namespace standin
