#pragma once

// The service calls that act on one cloud photo or memory: publishing a private photo,
// withdrawing a public one, editing a private memory, its share links, the user's own rating of a
// photo, comments, a photo's revisions page by page, and the download of a photo's original. Each
// operation sends at most one request through the account's client, decodes the answer into the
// records of CloudRecords and, where it promises a new state on the service, accepts only an
// answer that confirms it. Nothing is retried and nothing is kept between calls.
//
// The value holds the account and the user it was made for (the owner): when the account is
// signed out or another user is signed in by the time an operation builds its path, the
// operation ends with ostrel::Cancelled and sends nothing, so a view made for one session never
// acts in another. What it refuses or cannot confirm is a CloudFailure with the message to show;
// the client's errors (AccountError, AccountResponseError), ostrel::JsonError for an answer that
// does not decode, and ostrel::Cancelled pass unchanged.
//
// Every operation runs on the GUI thread and takes the caller's cancellation token, which also
// aborts the transfer. It copies what it needs before its first suspension, so the value may go
// away while the operation runs (the account may not).
//
// The rule every identifier passes before any cloud feature puts it into a service path or query
// is here too, as `validID`.

#include "imaging/codecs/ImageType.hpp"
#include "ostrel/base/Error.hpp"
#include "pelorin/account/ServiceId.hpp"
#include "pelorin/cloud/CloudRecords.hpp"

#include <QCoroTask>
#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class Account;
class FeedCard;

// A downloaded original, still in its temporary file.
struct DownloadedOriginal {
  // Closed; removed with its last owner unless moved elsewhere first.
  std::shared_ptr<QTemporaryFile> file;
  // JPEG, PNG, TIFF (TIFF-based camera raws too), HEIF, GIF, WebP or a camera raw with a
  // signature of its own.
  imaging::ImageType type = imaging::ImageType::Unknown;
  // The usual extension of the type without the dot ("jpg", "heic", "cr3", …).
  std::string extension;
};

class CloudActions {
public:
  // The service's identifier rule (account/ServiceId): ASCII letters, digits, "-" and "_",
  // never empty.
  static bool validID(std::string_view id) { return validServiceId(id); }

  // For `owner`, the id of the user signed in when the caller made the value (none when nobody
  // was).
  CloudActions(Account& account, std::optional<std::string> owner)
      : account_(&account), owner_(std::move(owner)) {}
  // For the user signed in now.
  static CloudActions forSignedIn(Account& account);

  const std::optional<std::string>& owner() const { return owner_; }

  // Publishes the card's current revision: only an unpublished private single photo of the
  // user's own listing ("只能发布所选私密照片"). Accepted only when the answer names that
  // revision as published ("发布状态未知，请刷新图库"). A card without a usable current revision
  // reads the photo once and fails with "照片版本已更新，请刷新图库后重新选择" (or that read's
  // error), publishing nothing.
  QCoro::Task<> publish(FeedCard card, ostrel::CancelToken token = {}) const;
  // Makes a public single photo of the user's own listing private again ("只能撤回公开照片");
  // accepted only when the answer shows this photo PRIVATE ("撤回状态未知，请刷新图库").
  QCoro::Task<> withdraw(FeedCard card, ostrel::CancelToken token = {}) const;
  // Sets a private memory's title (trimmed, not blank), description (as given) and, when given,
  // cover: "请检查回忆标题与可见性" for another card or a blank title, "封面不可用" for a cover id
  // that is not one.
  QCoro::Task<> edit(FeedCard card, std::string title, std::string caption,
                     std::optional<std::string> cover, ostrel::CancelToken token = {}) const;
  // The memory's share links, in the service's order.
  QCoro::Task<std::vector<MemoryLink>> links(std::string memoryId,
                                             ostrel::CancelToken token = {}) const;
  // A new share link valid for 1, 7 or 30 days ("请选择有效期限"), requiring sign-in or not, with
  // the password when its trimmed text is not empty.
  QCoro::Task<MemoryLink> share(std::string memoryId, int days, bool requireAuth,
                                std::string password, ostrel::CancelToken token = {}) const;
  // Revokes a share link ("链接无效" for a link whose id is not one).
  QCoro::Task<> revoke(std::string memoryId, MemoryLink link, ostrel::CancelToken token = {}) const;
  // The user's own rating of the photo; none when there is none.
  QCoro::Task<std::optional<std::int64_t>> rating(std::string photoId,
                                                  ostrel::CancelToken token = {}) const;
  // Sets the user's own rating (sent as given: the service judges the range), or clears it.
  QCoro::Task<> rate(std::string photoId, std::optional<std::int64_t> value,
                     ostrel::CancelToken token = {}) const;
  // The photo's comments, in the service's order.
  QCoro::Task<std::vector<PhotoComment>> comments(std::string photoId,
                                                  ostrel::CancelToken token = {}) const;
  // Posts a comment exactly as given; the new comment.
  QCoro::Task<PhotoComment> comment(std::string photoId, std::string content,
                                    ostrel::CancelToken token = {}) const;
  // One page of the photo's revisions: the first without a cursor, then each page's
  // `nextCursor` ("版本页码无效" for a cursor that is not one).
  QCoro::Task<RevisionPage> revisions(std::string photoId, std::optional<std::string> cursor,
                                      ostrel::CancelToken token = {}) const;
  // The photo's original, byte for byte, in a temporary file: up to 4 GiB, failing only when no
  // data comes for the transfer timeout. Anything but an image is "无法识别下载的图片".
  QCoro::Task<DownloadedOriginal> download(std::string photoId,
                                           ostrel::CancelToken token = {}) const;

private:
  // "/api/<collection>/<id>". Throws ostrel::Cancelled for a cancelled token or when the owner
  // is not the signed-in user (nothing is sent), CloudFailure "无效的云端记录" for an id that
  // is not one.
  QString path(std::string_view collection, std::string_view id,
               const ostrel::CancelToken& token) const;

  Account* account_;
  std::optional<std::string> owner_;
};

} // namespace pelorin
