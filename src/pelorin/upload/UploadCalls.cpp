// The upload queue's service calls: tickets, confirmation, the batch's new memory, the reuse
// check and the quota. The answers' records and rules are UploadTicket.hpp's.

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/upload/CloudUpload.hpp"

namespace pelorin {

namespace {

constexpr std::string_view notTransferred = "未完成照片传输";

// The view borrows the reply's bytes for the parse, so the reply must outlive this call.
template <class Record> Record decoded(const QByteArray& reply) {
  return ostrel::fromJson<Record>(
      std::string_view(reply.data(), static_cast<std::size_t>(reply.size())));
}

} // namespace

QCoro::Task<UploadTicket> CloudUpload::newTicket(const UploadBatch& batch, std::string name,
                                                 std::int64_t size, ostrel::CancelToken token) {
  checkOwner(token);
  // The client id stays the same until the photo is finished or its ticket is refused with 400, so
  // asking again after an interrupted run repeats the same id.
  const QByteArray reply = co_await account_.write(
      QStringLiteral("/api/upload/init"), "POST",
      UploadBodies::init(name, size, batch.clientID, batch.session), token);
  // The user may sign out while the request is awaited; the answer is then dropped unread.
  checkOwner(token);
  co_return UploadTicket::decode(reply);
}

QCoro::Task<UploadTicket> CloudUpload::renewTicket(const UploadBatch& batch,
                                                   ostrel::CancelToken token) {
  checkOwner(token);
  // Without a pending photo the token is empty and the request still goes out; `upload` calls this
  // only with one.
  const std::string resumeToken = batch.pending ? batch.pending->token : std::string();
  // Refusals pass through as exceptions because `upload` acts on the status: 409 means only the
  // confirmation is left, 400 on the first attempt starts the photo over.
  const QByteArray reply =
      co_await account_.write(QStringLiteral("/api/upload/renew"), "POST",
                              UploadBodies::renew(resumeToken, batch.clientID), token);
  checkOwner(token);
  co_return UploadTicket::decode(reply);
}

QCoro::Task<std::optional<std::string>> CloudUpload::confirm(const UploadBatch& batch,
                                                             std::string name,
                                                             ostrel::CancelToken token) {
  checkOwner(token);
  // The session is dereferenced below, so this check must stay ahead of the request.
  if (!batch.pending || !batch.pending->transferred || !batch.session) {
    throw ostrel::OstrelError(std::string(notTransferred));
  }
  // A copy, because `batch` is the caller's: the answer is compared with the photo that was sent,
  // even if the batch changes during the wait.
  const UploadBatch::Pending pending = *batch.pending;
  const QByteArray reply = co_await account_.write(
      QStringLiteral("/api/upload/complete"), "POST",
      UploadBodies::complete(pending, *batch.session, batch.clientID, name), token);
  checkOwner(token);
  co_return decoded<UploadCompleted>(reply).confirmedRevision(pending.photoID);
}

QCoro::Task<std::string> CloudUpload::createMemory(const UploadBatch& batch,
                                                   ostrel::CancelToken token) {
  checkOwner(token);
  // `process` saves the batch with `memoryAttempted` set before it calls this, so the file already
  // records the attempt if the run dies during the request.
  const QByteArray reply = co_await account_.write(
      QStringLiteral("/api/memories"), "POST", UploadBodies::memory(batch.title, batch.ids), token);
  checkOwner(token);
  co_return decoded<MemoryCreated>(reply).confirmedId();
}

QCoro::Task<bool> CloudUpload::reusable(UploadLink link, ostrel::CancelToken token) {
  // The photo id becomes part of the request path as it stands, so only UUID text gets that far.
  if (!link.revision || !isUuidText(link.photoID)) {
    co_return false;
  }
  checkOwner(token);
  // The service does not know the photo (404): nothing to reuse.
  std::optional<QByteArray> reply;
  try {
    reply = co_await account_.request(
        ServiceCall(QStringLiteral("/api/photos/") + QString::fromStdString(link.photoID), token));
  } catch (const AccountResponseError& error) {
    // A 404 leaves `reply` empty and the photo is uploaded anew; another status, such as 500, ends
    // the run.
    if (error.status != 404) {
      throw;
    }
  }
  if (!reply) {
    co_return false;
  }
  checkOwner(token);
  co_return decoded<RemotePhoto>(*reply).standsFor(link, owner_);
}

QCoro::Task<UploadQuota> CloudUpload::quota(ostrel::CancelToken token) {
  checkOwner(token);
  const QByteArray usage =
      co_await account_.request(ServiceCall(QStringLiteral("/api/quota/usage"), token));
  // A sign-out during the first read keeps the second from being sent.
  checkOwner(token);
  const QByteArray limits =
      co_await account_.request(ServiceCall(QStringLiteral("/api/quota/limits"), token));
  checkOwner(token);
  // Decoding waits for both replies, so a malformed usage reply is thrown only after the limits
  // were read.
  const auto used = decoded<UploadQuota::Usage>(usage);
  const auto allowed = decoded<UploadQuota::Limits>(limits);
  co_return UploadQuota{used.usage.storageUsed, allowed.limits.storage};
}

} // namespace pelorin
