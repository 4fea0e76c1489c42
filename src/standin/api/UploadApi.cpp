/*
 * Carries a photo upload from its announcement to a stored photo, and reports the account's
 * storage figures. init records an attempt and answers a ticket of signed addresses, renew signs
 * new ones for the same attempt, and complete turns the uploaded object into a photo with its
 * first revision. Between them the client sends its bytes to StorageHost, which marks the attempt
 * transferred. The attempt's row links these steps: its transferred mark and revision id tell each
 * handler how far the upload has come, so they are checked inside the store write that acts on
 * them.
 */
#include "standin/api/UploadApi.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Uploads.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace standin {

namespace {

// Lies below the 117,440,512 bytes of `maxUpload`, so a size accepted here does not run into
// StorageHost's own upper bound.
constexpr std::int64_t largestUpload = 104'857'600;
// Counted in characters, not bytes, so a name in Chinese may take more than 255 bytes.
constexpr std::size_t longestName = 255;

Reply refused(std::string_view message) {
  return Reply::error(400, message);
}

// Checks the shape only: 36 characters with hyphens at 8, 13, 18 and 23 and hex digits of either
// case elsewhere. The cast is needed because isxdigit is undefined for negative char values.
bool isUuid(std::string_view text) {
  if (text.size() != 36) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

// A file name the service keeps: 1 to 255 characters of valid UTF-8 ending ".jpg", without
// control characters or path separators.
bool validFileName(std::string_view name) {
  // More than 4 bytes means something stands before ".jpg", and the ending is case-sensitive, so
  // ".JPG" is refused. Testing single bytes for control characters and separators works on UTF-8,
  // as the bytes of longer characters are all 0x80 or above.
  return validUtf8(name) && name.size() > 4 && name.ends_with(".jpg") &&
         characterCount(name) <= longestName &&
         std::none_of(name.begin(), name.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\';
         });
}

// The client's file name stays out of the key; the photo id alone tells a user's uploads apart, so
// two files of the same name do not collide.
std::string objectKeyOf(std::string_view userId, std::string_view photoId) {
  return concat({"private/uploads/users/", userId, "/photos/", photoId, "/original.jpg"});
}

// Signs its addresses anew on every call, which is how a repeated init and a renew get a later
// expiry. The token is passed in separately because the attempt is stored with only the token's
// hash.
Reply ticket(const UploadAttempt& attempt, std::string_view token, const StorageHost& storage,
             const UploadAddresses& addresses) {
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "success");
                       writer.Bool(true);
                       writeKey(writer, "upload");
                       writer.StartObject();
                       writeKey(writer, "objectKey");
                       writeString(writer, attempt.objectKey);
                       writeKey(writer, "uploadUrl");
                       writeString(writer, storage.presignAttempt(attempt.objectKey,
                                                                  attempt.fileSize,
                                                                  addresses.host));
                       // The second address names the same key and size, but the host is part of
                       // the signed text, so it needs its own signature. A ticket with both
                       // addresses uses up two units of StorageHost::expireNext.
                       if (addresses.fallbackHost) {
                         writeKey(writer, "fallbackUploadUrl");
                         writeString(writer, storage.presignAttempt(attempt.objectKey,
                                                                    attempt.fileSize,
                                                                    *addresses.fallbackHost));
                       }
                       writer.EndObject();
                       writeKey(writer, "photo");
                       writer.StartObject();
                       writeKey(writer, "photoId");
                       writeString(writer, attempt.photoId);
                       writer.EndObject();
                       writeKey(writer, "session");
                       writer.StartObject();
                       writeKey(writer, "id");
                       writeString(writer, attempt.sessionId);
                       writer.EndObject();
                       writeKey(writer, "resumeToken");
                       writeString(writer, token);
                       writer.EndObject();
                     }));
}

// Shared by the first confirmation and its repeats, so both give the same answer for the same ids.
// The address names the revision, not the photo.
Reply completed(std::string_view photoId, std::string_view revisionId) {
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "success");
                       writer.Bool(true);
                       writeKey(writer, "photoId");
                       writeString(writer, photoId);
                       writeKey(writer, "data");
                       writer.StartObject();
                       writeKey(writer, "originalUrl");
                       writeString(writer, concat({"/api/photo-revisions/", revisionId,
                                                   "/file?variant=original"}));
                       writer.EndObject();
                       writer.EndObject();
                     }));
}

// What a valid start asks for.
struct Start {
  std::string fileName;
  std::int64_t fileSize = 0;
  std::string clientUploadId;
  std::optional<std::string> sessionId;
  // The session was named but is not a text.
  bool badSession = false;
};

// Returns nothing for a bad field, but a bad session only sets a flag, so that init can answer it
// with its own message.
std::optional<Start> parseStart(const rapidjson::Value& body) {
  Start start;
  const auto name = stringMember(body, "fileName");
  const auto size = body.FindMember("fileSize");
  const auto client = stringMember(body, "clientUploadId");
  // The member must be found before its value is read, so the MemberEnd test comes before IsInt64.
  // A size written as "5" or 5.0 is not an integer here and is refused, and a missing mimeType
  // counts as different from "image/jpeg".
  if (!name || !validFileName(*name) || size == body.MemberEnd() || !size->value.IsInt64() ||
      stringMember(body, "mimeType") != "image/jpeg" || !client || !isUuid(*client)) {
    return std::nullopt;
  }
  start.fileName = *name;
  start.fileSize = size->value.GetInt64();
  start.clientUploadId = *client;
  if (start.fileSize < 1 || start.fileSize > largestUpload) {
    return std::nullopt;
  }
  // An explicit null counts as no session named. Any other value that is not a string, such as 7,
  // leaves `sessionId` empty and sets the flag.
  if (const auto session = body.FindMember("uploadSessionId");
      session != body.MemberEnd() && !session->value.IsNull()) {
    start.sessionId = stringMember(body, "uploadSessionId");
    start.badSession = !start.sessionId;
  }
  return start;
}

Reply init(const Request& request, const User& user, Store& store, const StorageHost& storage,
           const UploadAddresses& addresses) {
  const auto body = parseJsonObject(request.body);
  const auto start = body ? parseStart(*body) : std::nullopt;
  if (!start) {
    return refused("上传参数无效");
  }
  if (start->badSession) {
    return refused("上传会话无效");
  }
  // The plain token goes only into the reply; the database is given its SHA-256, which renew later
  // computes again to find the attempt.
  const std::string token = base64url(randomBytes(32));
  const Millis now = store.now();
  return store.write([&](Database& database) {
    // Checked on a repeat too, although the ticket then carries the session stored with the
    // attempt, not the one named now.
    if (start->sessionId && !uploadSessionOf(database, *start->sessionId, user.id)) {
      return refused("上传会话无效");
    }
    // The client's own upload id makes init repeatable: a client that lost the reply can ask again
    // and gets the same photo and key instead of a second attempt.
    auto attempt = findUploadAttempt(database, user.id, start->clientUploadId);
    if (attempt) {
      if (attempt->revisionId) {
        return Reply::error(409, "这次上传已经完成");
      }
      if (attempt->fileSize != start->fileSize || attempt->fileName != start->fileName) {
        return Reply::error(409, "上传标识已用于另一张照片");
      }
      // A new token is needed because the earlier one cannot be recovered from its hash. Unlike
      // renew, this path does not refuse an attempt whose bytes have arrived, so they can still be
      // replaced before the confirmation.
      setUploadToken(database, *attempt, sha256(token), now + resumeTokenLifetime);
      return ticket(*attempt, token, storage, addresses);
    }
    const StorageAccount account = storageOf(database, user.id);
    // A limit of 0 means no limit. With a limit of 1000 and 900 used, a file of 100 bytes still
    // fits and one of 101 is refused. Repeats return above and are not measured again.
    if (account.limit > 0 && account.used + start->fileSize > account.limit) {
      return Reply::error(413, "云空间不足");
    }
    UploadAttempt fresh;
    fresh.userId = user.id;
    fresh.clientUploadId = start->clientUploadId;
    // The photo's id is fixed now, although its row is made only by complete; the object key is
    // built from it, so it has to be set first.
    fresh.photoId = newUuid();
    // A new session is inserted only after the storage check, so a start refused for space leaves
    // none behind.
    fresh.sessionId = start->sessionId ? *start->sessionId
                                       : insertUploadSession(database, user.id, now);
    fresh.objectKey = objectKeyOf(user.id, fresh.photoId);
    fresh.fileName = start->fileName;
    fresh.fileSize = start->fileSize;
    fresh.tokenExpiresAt = now + resumeTokenLifetime;
    insertUploadAttempt(database, fresh, sha256(token), now);
    return ticket(fresh, token, storage, addresses);
  });
}

Reply renew(const Request& request, const User& user, Store& store, const StorageHost& storage,
            const UploadAddresses& addresses) {
  const auto body = parseJsonObject(request.body);
  const auto token = body ? stringMember(*body, "resumeToken") : std::nullopt;
  const auto client = body ? stringMember(*body, "clientUploadId") : std::nullopt;
  if (!token || !client) {
    return refused("续传参数无效");
  }
  const Millis now = store.now();
  return store.write([&](Database& database) {
    const auto attempt = uploadAttemptByToken(database, sha256(*token));
    // Every mismatch gets the same reply, so the caller does not learn which part was wrong. A
    // token is already expired at the very millisecond of its expiry time.
    if (!attempt || attempt->userId != user.id || attempt->tokenExpiresAt <= now ||
        attempt->clientUploadId != *client) {
      return refused("续传凭据无效");
    }
    if (attempt->revisionId || attempt->transferred) {
      return Reply::error(409, "照片已经上传");
    }
    // Hands back the token it was given and leaves its expiry alone, so renewing addresses does
    // not lengthen the time the token is valid.
    return ticket(*attempt, *token, storage, addresses);
  });
}

// The size of the uploaded picture as shown, from its head (where its orientation and size are
// written; the whole picture only when they lie further in); the stored size when they cannot
// be read.
PixelSize shownSizeOf(Store& store, const StoredObject& object) {
  constexpr std::size_t head = 1u << 20;
  // The first pass reads at most 1 MiB and the second has no bound. If the blob cannot be read at
  // all, both passes fall through to the stored size.
  for (const std::size_t limit : {head, std::numeric_limits<std::size_t>::max()}) {
    if (const auto bytes = store.blobs().read(object.blob, limit)) {
      if (const auto size = shownSize(*bytes)) {
        return *size;
      }
      // Fewer bytes than asked for means the whole picture has been read already, so a second pass
      // would find nothing new.
      if (bytes->size() < limit) {
        break;
      }
    }
  }
  return {object.width, object.height};
}

Reply complete(const Request& request, const User& user, Store& store) {
  const auto body = parseJsonObject(request.body);
  std::vector<std::string> fields;
  // The order matters: the code below reads these values by position, 0 for photoId through 5 for
  // mimeType. A new key belongs at the end.
  for (const char* key :
       {"photoId", "objectKey", "uploadSessionId", "clientUploadId", "fileName", "mimeType"}) {
    const auto value = body ? stringMember(*body, key) : std::nullopt;
    if (!value) {
      return refused("确认参数无效");
    }
    fields.push_back(*value);
  }
  // Position 3, the client upload id, is not compared because the attempt is looked up by it.
  const auto matches = [&](const UploadAttempt& attempt) {
    return fields[0] == attempt.photoId && fields[1] == attempt.objectKey &&
           fields[2] == attempt.sessionId && fields[4] == attempt.fileName &&
           fields[5] == "image/jpeg";
  };
  // The picture's shown size is read before the write, from the bytes stored now.
  const auto found = store.read([&](Database& database) {
    std::optional<StoredObject> object;
    if (const auto attempt = findUploadAttempt(database, user.id, fields[3])) {
      object = findObject(database, attempt->objectKey);
    }
    return object;
  });
  // Done between the two store calls, since it may read the whole picture and would otherwise
  // lengthen the write.
  const std::optional<PixelSize> shown =
      found ? std::optional(shownSizeOf(store, *found)) : std::nullopt;
  const Millis now = store.now();
  return store.write([&](Database& database) {
    // Looked up afresh, because the attempt may have been confirmed or its bytes replaced since
    // the read above.
    const auto attempt = findUploadAttempt(database, user.id, fields[3]);
    if (!attempt) {
      return Reply::error(404, "上传任务不存在");
    }
    if (!matches(*attempt)) {
      return refused("确认信息与上传任务不符");
    }
    // Must come before anything is inserted: a repeat is answered from the stored revision id, so
    // no second photo is made and the bytes are not counted twice.
    if (attempt->revisionId) {
      return completed(attempt->photoId, *attempt->revisionId);
    }
    const auto object = findObject(database, attempt->objectKey);
    if (!attempt->transferred || !object) {
      return Reply::error(404, "照片尚未上传");
    }
    // The size read earlier holds only if the object still names the same blob; after a PUT in
    // between, the new object's own width and height are used. A 4000 by 3000 picture that its
    // orientation turns on its side is recorded as 3000 by 4000.
    const PixelSize size =
        shown && found->blob == object->blob ? *shown : PixelSize{object->width, object->height};
    PhotoRecord photo;
    photo.id = attempt->photoId;
    photo.userId = user.id;
    photo.filename = attempt->fileName;
    photo.visibility = Visibility::Private;
    photo.createdAt = now;
    RevisionRecord revision;
    revision.id = newUuid();
    revision.photoId = photo.id;
    revision.operation = RevisionOperation::Upload;
    revision.processingStatus = ProcessingStatus::Ready;
    revision.createdAt = now;
    revision.width = size.width;
    revision.height = size.height;
    revision.fileSize = object->size;
    revision.objectKey = attempt->objectKey;
    // Photo and revision name each other, so both ids must be set before insertPhoto receives the
    // pair.
    photo.currentRevisionId = revision.id;
    insertPhoto(database, photo, revision);
    // Adds the same stored size that the revision records, so the account's figure and the photo
    // agree.
    addStorageUsed(database, user.id, object->size);
    // Closes the attempt: from here on init, renew and a further PUT answer 409, and complete
    // repeats its reply from this id.
    setUploadRevision(database, *attempt, revision.id);
    return completed(photo.id, revision.id);
  });
}

// A quota answer: {<outer> {<inner>: the account's `field`}}.
Reply storageReply(const User& user, Store& store, std::string_view outer, std::string_view inner,
                   std::int64_t StorageAccount::*field) {
  const StorageAccount account =
      store.read([&](Database& database) { return storageOf(database, user.id); });
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, outer);
                       writer.StartObject();
                       writeKey(writer, inner);
                       // `field` is a pointer to a member, so the caller picks which figure of the
                       // account is written. A limit of 0 is written as 0, the value init takes as
                       // no limit.
                       writer.Int64(account.*field);
                       writer.EndObject();
                       writer.EndObject();
                     }));
}

} // namespace

// The handlers hold `store` and `storage` by reference, so both must outlive the router. The
// addresses are copied into each handler that needs them, because the parameter ends with this
// call.
void addUploadRoutes(Router& router, Store& store, const StorageHost& storage,
                     UploadAddresses addresses) {
  router.addAuthenticated("POST", "/api/upload/init",
                          [&store, &storage, addresses](const Request& request, const User& user) {
                            return init(request, user, store, storage, addresses);
                          });
  router.addAuthenticated("POST", "/api/upload/renew",
                          [&store, &storage, addresses](const Request& request, const User& user) {
                            return renew(request, user, store, storage, addresses);
                          });
  router.addAuthenticated("POST", "/api/upload/complete",
                          [&store](const Request& request, const User& user) {
                            return complete(request, user, store);
                          });
  router.addAuthenticated("GET", "/api/quota/usage", [&store](const Request&, const User& user) {
    return storageReply(user, store, "usage", "storageUsed", &StorageAccount::used);
  });
  router.addAuthenticated("GET", "/api/quota/limits", [&store](const Request&, const User& user) {
    return storageReply(user, store, "limits", "storage", &StorageAccount::limit);
  });
}

} // namespace standin
