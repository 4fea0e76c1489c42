#pragma once

// The upload's contract with the cloud service: the answers of its calls as records, the bodies
// it sends, the check every upload ticket passes before a byte leaves the computer, the transfer
// request built from a checked ticket, and what the completion and memory answers must say.
//
// Answers are read through the one JSON codec: a key marked optional may be absent or null,
// every other key must be there with its type, or the reading throws ostrel::JsonError. Keys the
// records do not name are ignored.
//
// Plain values and functions; usable on any thread.

#include "ostrel/model/Fields.hpp"
#include "pelorin/account/JsonBody.hpp"
#include "pelorin/account/ServiceTransport.hpp"
#include "pelorin/upload/UploadState.hpp"

#include <QByteArrayView>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace pelorin {

struct ServiceSettings;

// The name a photo is uploaded under: the last component of the original's path without its
// last extension, then ".jpg" ("IMG_0412.CR3" → "IMG_0412.jpg", "a.tar.gz" → "a.tar.jpg").
// The stem is cut to 251 characters, so the name stays within the service's 255.
std::string uploadName(std::string_view originalPath);

// A ticket of "/api/upload/init" or "/api/upload/renew": where the bytes of one photo go.
struct UploadTicket {
  struct Target {
    std::string objectKey;
    std::optional<std::string> uploadUrl;
    // Used only when `uploadUrl` is absent.
    std::optional<std::string> fallbackUploadUrl;

    static constexpr std::tuple fields{
        ostrel::Field<Target, std::string>{"objectKey", &Target::objectKey},
        ostrel::Field<Target, std::optional<std::string>>{"uploadUrl", &Target::uploadUrl},
        ostrel::Field<Target, std::optional<std::string>>{"fallbackUploadUrl",
                                                          &Target::fallbackUploadUrl},
    };
    bool operator==(const Target&) const = default;
  };
  struct Identity {
    std::string photoId;

    static constexpr std::tuple fields{
        ostrel::Field<Identity, std::string>{"photoId", &Identity::photoId},
    };
    bool operator==(const Identity&) const = default;
  };
  struct Session {
    std::string id;

    static constexpr std::tuple fields{
        ostrel::Field<Session, std::string>{"id", &Session::id},
    };
    bool operator==(const Session&) const = default;
  };

  // The longest a transfer may go without any bytes moving.
  static constexpr std::chrono::seconds transferTimeout{180};

  bool success = false;
  Target upload;
  Identity photo;
  Session session;
  std::string resumeToken;

  static constexpr std::tuple fields{
      ostrel::Field<UploadTicket, bool>{"success", &UploadTicket::success},
      ostrel::Field<UploadTicket, Target>{"upload", &UploadTicket::upload},
      ostrel::Field<UploadTicket, Identity>{"photo", &UploadTicket::photo},
      ostrel::Field<UploadTicket, Session>{"session", &UploadTicket::session},
      ostrel::Field<UploadTicket, std::string>{"resumeToken", &UploadTicket::resumeToken},
  };

  // Throws ostrel::JsonError.
  static UploadTicket decode(QByteArrayView reply);

  // Checks the ticket for the queue owner `owner` against the service's image hosts and storage
  // suffix, and gives the transfer of `bytes` bytes to its address: a PUT whose only header is
  // "Content-Type: image/jpeg" (no authorization, no cookie), its deadline scaled to the body,
  // for a transport made with `transferSettings`. The body is attached when it is sent.
  // Throws OstrelError "上传地址或账号不匹配" at the first rule that fails:
  //   1. success; 2. photo id, session id and resume token are not empty; 3. the photo id is
  //   UUID text; 4. the key begins "private/uploads/users/<owner>/photos/"; 5. it ends
  //   "/<photo id>/original.jpg"; 6. it holds no ".."; 7. the address is "uploadUrl", or
  //   "fallbackUploadUrl" only when there is no "uploadUrl"; 8. it parses; 9. its scheme is
  //   "https" as written; 10. no user, password or port (not even 443 or an empty one);
  //   11. its path, percent-decoded, is "/" and the key; 12. it has a query; 13. its host,
  //   exactly as written, is an image host or ends with the storage suffix.
  ServiceRequest request(std::string_view owner, const ServiceSettings& settings,
                         std::int64_t bytes) const;

  // The batch after recording this (checked) ticket for the JPEG of digest `digest`: its
  // session and its pending photo, not transferred. While the batch holds a pending photo, the
  // ticket must continue it (the same object key, the batch's own session), else OstrelError
  // "上传任务不匹配" and nothing changes.
  UploadBatch recordedIn(UploadBatch batch, std::string digest) const;

  bool operator==(const UploadTicket&) const = default;
};

// The service's settings for the transport that sends transfers: `settings` with the transfer
// timeout of a photo's upload.
ServiceSettings transferSettings(const ServiceSettings& settings);

// Storage used and allowed, in bytes; a limit below 1 is no limit.
struct UploadQuota {
  // The answer of "/api/quota/usage".
  struct Usage {
    struct Storage {
      std::int64_t storageUsed = 0;
      static constexpr std::tuple fields{
          ostrel::Field<Storage, std::int64_t>{"storageUsed", &Storage::storageUsed},
      };
    };
    Storage usage;
    static constexpr std::tuple fields{
        ostrel::Field<Usage, Storage>{"usage", &Usage::usage},
    };
  };
  // The answer of "/api/quota/limits".
  struct Limits {
    struct Storage {
      std::int64_t storage = 0;
      static constexpr std::tuple fields{
          ostrel::Field<Storage, std::int64_t>{"storage", &Storage::storage},
      };
    };
    Storage limits;
    static constexpr std::tuple fields{
        ostrel::Field<Limits, Storage>{"limits", &Limits::limits},
    };
  };

  std::int64_t used = 0;
  std::int64_t limit = 0;

  // "云空间已用 " and the used size, then " / " and the limit when there is one.
  std::string summary() const;

  bool operator==(const UploadQuota&) const = default;
};

// The answer of "/api/photos/<id>" as the reuse check reads it.
struct RemotePhoto {
  std::string id;
  std::string userId;
  std::string visibility;
  std::optional<std::string> currentRevisionId;

  static constexpr std::tuple fields{
      ostrel::Field<RemotePhoto, std::string>{"id", &RemotePhoto::id},
      ostrel::Field<RemotePhoto, std::string>{"userId", &RemotePhoto::userId},
      ostrel::Field<RemotePhoto, std::string>{"visibility", &RemotePhoto::visibility},
      ostrel::Field<RemotePhoto, std::optional<std::string>>{"currentRevisionId",
                                                             &RemotePhoto::currentRevisionId},
  };

  // The cloud photo can stand for a new upload of `link` by `owner`: the same photo, the
  // owner's, private, and still at the linked revision.
  bool standsFor(const UploadLink& link, std::string_view owner) const;
};

// The answer of "/api/upload/complete".
struct UploadCompleted {
  struct Data {
    std::optional<std::string> originalUrl;
    static constexpr std::tuple fields{
        ostrel::Field<Data, std::optional<std::string>>{"originalUrl", &Data::originalUrl},
    };
  };

  bool success = false;
  std::string photoId;
  std::optional<Data> data;

  static constexpr std::tuple fields{
      ostrel::Field<UploadCompleted, bool>{"success", &UploadCompleted::success},
      ostrel::Field<UploadCompleted, std::string>{"photoId", &UploadCompleted::photoId},
      ostrel::Field<UploadCompleted, std::optional<Data>>{"data", &UploadCompleted::data},
  };

  // The revision the upload became, confirmed for the pending photo `photoID`: OstrelError
  // "未能确认上传结果" unless the answer succeeded for that photo. The revision is the third
  // of exactly four non-empty pieces of the original's address whose second is
  // "photo-revisions"; none for any other shape.
  std::optional<std::string> confirmedRevision(std::string_view photoID) const;
};

// The revision named by an original's address ("/api/photo-revisions/<revision>/…"), or none.
std::optional<std::string> revisionOfOriginal(std::string_view address);

// The answer of "/api/memories" when the upload makes the batch's memory.
struct MemoryCreated {
  struct Memory {
    std::string id;
    static constexpr std::tuple fields{
        ostrel::Field<Memory, std::string>{"id", &Memory::id},
    };
  };

  bool success = false;
  Memory memory;

  static constexpr std::tuple fields{
      ostrel::Field<MemoryCreated, bool>{"success", &MemoryCreated::success},
      ostrel::Field<MemoryCreated, Memory>{"memory", &MemoryCreated::memory},
  };

  // The new memory's id: OstrelError "未能确认回忆状态" unless it succeeded with an id.
  std::string confirmedId() const;
};

// The bodies of the upload's writes, their keys in the service's order.
namespace UploadBodies {

JsonBody::Object init(const std::string& fileName, std::int64_t fileSize,
                      const std::string& clientID, const std::optional<std::string>& session);
JsonBody::Object renew(const std::string& resumeToken, const std::string& clientID);
JsonBody::Object complete(const UploadBatch::Pending& pending, const std::string& session,
                          const std::string& clientID, const std::string& fileName);
// The batch's new private memory: its photos in order, the first as the cover.
JsonBody::Object memory(const std::string& title, const std::vector<std::string>& ids);

} // namespace UploadBodies

} // namespace pelorin
