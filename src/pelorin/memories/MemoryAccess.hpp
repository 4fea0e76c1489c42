#pragma once

// The client of one memory's endpoints: it reads a memory with its photos, asks whether photos
// may be appended to it, and appends cloud photos to it. Made by a caller for one task with the
// account and the id of the user signed in at that moment; every call ends as a cancellation
// (never shown) unless that user is still the one signed in when it is about to send its
// request, so work begun for one user never reaches the service as another.
//
// Users: the memory wall (contents, canAppend, append from the cloud picker, the travelogue
// address), the lightbox (pages through MemoryContents) and the upload, which asks canAppend
// before it starts and appends the photos it uploaded at its end.
//
// Errors: CloudFailure with its final text for what is refused here, ostrel::JsonError for a
// reply that does not decode, and the service client's errors unchanged, except that a 404 or
// 405 on a memory's "/photos" path means a service without appending.
//
// GUI thread; the value may go while its calls run (they keep what they need).

#include "ostrel/base/Error.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/FeedPhoto.hpp"

#include <QByteArrayView>
#include <QCoroTask>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class Account;
class ServiceHosts;

// One memory as read: its card from the reply (not the card asked with), its usable photos in
// reply order (each id valid and present once), whether the user manages it, and how many of
// the reply's photo entries were dropped.
struct MemoryContents {
  FeedCard card;
  std::vector<FeedPhoto> photos;
  bool owner = false;
  std::int64_t missing = 0;

  // Reads a memory's reply, checked against the card it was asked for (`expected`):
  //  - the card read from the reply's top-level keys, which must exist and name the same id and
  //    the same organization (or none), else CloudFailure "回忆已变更，请刷新时间线";
  //  - "photos" (required: ostrel::JsonError without it), each entry a media record of a
  //    private feed; an entry that does not read as one (no usable image, another shape) is
  //    dropped, and so is a photo whose id fails the identifier rule or was kept already;
  //  - "canManageShareLinks", optional: `owner` only when true.
  static MemoryContents read(QByteArrayView reply, const FeedCard& expected,
                             const ServiceHosts& hosts);

  // The memory's travelogue page on the service's web site under `base` (the service's base
  // address): base + "/memory/" + id + "?openTravelogue=1", and "&organizationId=" + the
  // organization for an organization's memory. Only for an owner of a memory with a photo, and
  // only when the ids pass the identifier rule.
  std::optional<QUrl> travelogue(const QUrl& base) const;

  bool operator==(const MemoryContents&) const = default;
};

class MemoryAccess {
public:
  // Photos one append may carry, at most.
  static constexpr std::size_t maxAppend = 1000;

  // A client for `userID` (absent: every call is cancelled).
  MemoryAccess(Account& account, std::optional<std::string> userID)
      : account_(&account), userID_(std::move(userID)) {}
  // A client for the user signed in now.
  static MemoryAccess forSignedIn(Account& account);

  Account& account() const { return *account_; }
  const std::optional<std::string>& userID() const { return userID_; }

  // Reads the memory of `card`, which must be a memory card of the user's own listings, else
  // CloudFailure "回忆不可用" without a request. The GET carries the memory's organization
  // ("?organizationId=") when it has one.
  QCoro::Task<MemoryContents> contents(const FeedCard& card, ostrel::CancelToken token = {}) const;
  // Whether photos may be appended to the memory.
  QCoro::Task<bool> canAppend(std::string memoryID, ostrel::CancelToken token = {}) const;
  // Appends the photos `ids` (repeats dropped, first occurrences kept in order) to the memory:
  // 1 to 1,000 distinct valid ids, else CloudFailure "请选择 1 至 1,000 张照片" without a
  // request. The reply must confirm success with an added count from 0 to the ids sent, else
  // CloudFailure "未能确认添加结果，请刷新回忆".
  QCoro::Task<> append(std::vector<std::string> ids, std::string memoryID,
                       ostrel::CancelToken token = {}) const;

private:
  Account* account_;
  std::optional<std::string> userID_;
};

} // namespace pelorin
