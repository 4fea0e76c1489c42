/*
 * Turns the service's replies about a photo's upload into checked values and builds what is sent
 * back. A reply is decoded into a ticket; request checks it against the owner and the settings and
 * yields the PUT, and recordedIn stores the ticket as the batch's pending photo, from which the
 * completion body is later built. Neither decode nor recordedIn applies the address rules, so
 * request has to accept a ticket before it is recorded. No state is shared: results are returned,
 * and a broken rule throws.
 */
#include "pelorin/upload/UploadTicket.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <QUrl>
#include <algorithm>
#include <filesystem>

namespace pelorin {

namespace {

constexpr std::string_view mismatch = "上传地址或账号不匹配";
constexpr std::string_view otherUpload = "上传任务不匹配";
constexpr std::string_view unconfirmedUpload = "未能确认上传结果";
constexpr std::string_view unconfirmedMemory = "未能确认回忆状态";

// The longest stem of an upload name, in characters: with ".jpg" at most 255.
constexpr std::size_t longestStem = 251;

[[noreturn]] void fail(std::string_view message) {
  throw ostrel::OstrelError(std::string(message));
}

void require(bool rule) {
  if (!rule) {
    fail(mismatch);
  }
}

// The first `count` characters of UTF-8 `text` (a character is a lead byte and its
// continuation bytes).
std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls at the
    // lead byte after the last wanted character, so none is split: with a count of 2, "aéb" (61 C3
    // A9 62) stops at index 3 and gives "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U && seen++ == count) {
      return text.substr(0, i);
    }
  }
  return text;
}

template <class Record> Record decoded(QByteArrayView reply) {
  return ostrel::fromJson<Record>(std::string_view(reply.data(), static_cast<std::size_t>(reply.size())));
}

// The parts of an address as its text writes them: Qt would lower-case the scheme and host
// and resolve "%2e%2e", which must not pass for what was sent.
struct WrittenAddress {
  std::string_view scheme;
  // Between "//" and the next "/", "?" or "#"; empty without "//".
  std::string_view authority;
  // Up to the query or fragment.
  std::string_view path;

  explicit WrittenAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    scheme = text.substr(0, colon);
    std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      // find_first_of gives npos when nothing matches; the minimum turns that into the length,
      // because remove_prefix must not go past the end.
      const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
      authority = rest.substr(0, end);
      rest.remove_prefix(end);
    }
    path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  }
};

} // namespace

std::string uploadName(std::string_view originalPath) {
  // A name that is only a dot and letters has no extension for stem(), so ".jpg" becomes
  // ".jpg.jpg"; a path ending in a slash has an empty stem and gives ".jpg".
  const std::string stem = std::filesystem::path(originalPath).filename().stem().string();
  return std::string(firstCharacters(stem, longestStem)) + ".jpg";
}

// MARK: Ticket

UploadTicket UploadTicket::decode(QByteArrayView reply) {
  return decoded<UploadTicket>(reply);
}

ServiceRequest UploadTicket::request(std::string_view owner, const ServiceSettings& settings,
                                     std::int64_t bytes) const {
  const std::string& key = upload.objectKey;
  require(success);
  require(!photo.photoId.empty() && !session.id.empty() && !resumeToken.empty());
  require(isUuidText(photo.photoId));
  // The slash after the owner matters: without it, owner "u1" would also accept the keys of "u12".
  require(key.starts_with("private/uploads/users/" + std::string(owner) + "/photos/"));
  // The slash that ends the prefix above may be the one that begins this suffix, so the photo's
  // folder can stand directly under "photos/".
  require(key.ends_with("/" + photo.photoId + "/original.jpg"));
  // The prefix and suffix leave the middle of the key open, where ".." could lead out of the
  // owner's folder.
  require(key.find("..") == std::string::npos);
  // Presence alone decides: an "uploadUrl" that is there but breaks a later rule fails the ticket,
  // and the fallback is not tried.
  const std::optional<std::string>& chosen =
      upload.uploadUrl ? upload.uploadUrl : upload.fallbackUploadUrl;
  require(chosen.has_value());
  const std::string& text = *chosen;
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  require(url.isValid() && !url.isRelative());
  const WrittenAddress written(text);
  // Compared with case, so "HTTPS" fails although the parsed QUrl would report it in lower case.
  require(written.scheme == "https");
  require(written.authority.find_first_of("@:") == std::string_view::npos);
  // Decoded exactly once, so "%20" in the address matches a space in the key, while "%2520"
  // becomes "%20" and does not.
  const QByteArray path = QByteArray::fromPercentEncoding(
      QByteArray(written.path.data(), static_cast<qsizetype>(written.path.size())));
  require(std::string_view(path.data(), static_cast<std::size_t>(path.size())) == "/" + key);
  require(url.hasQuery());
  const std::string host(written.authority);
  const std::string suffix = settings.storageHostSuffix.toStdString();
  // The empty host is refused first, as it would equal an image host left empty in the settings.
  // The suffix must start with a dot and be shorter than the host: ".store" admits "a.store" but
  // neither "astore" nor ".store" itself. An empty suffix admits no host.
  require(!host.empty() &&
          (host == settings.imageHost1.toStdString() || host == settings.imageHost2.toStdString() ||
           (suffix.starts_with('.') && host.size() > suffix.size() && host.ends_with(suffix))));

  ServiceRequest transfer;
  transfer.url = url;
  transfer.method = "PUT";
  transfer.headers = {{"Content-Type", "image/jpeg"}};
  // The answer's body is ignored; the deadline gives a slow uplink (about 64 KiB a second)
  // time for the whole photo on top of the three minutes a stalled transfer gets anyway.
  transfer.limits.maxBytes = qint64{1} << 20;
  // For 10 MiB this is 180 s + 10485760 / 65536 = 180 + 160 = 340 s. The division drops part
  // seconds, and a negative size counts as zero.
  transfer.limits.deadline =
      std::chrono::milliseconds(transferTimeout) +
      std::chrono::seconds(std::max<std::int64_t>(bytes, 0) / (std::int64_t{64} << 10));
  return transfer;
}

UploadBatch UploadTicket::recordedIn(UploadBatch batch, std::string digest) const {
  // With nothing pending, a ticket of another session is accepted and replaces the batch's
  // session. The batch is a copy, so a throw leaves the caller's own untouched.
  if (batch.pending &&
      (batch.pending->objectKey != upload.objectKey || batch.session != session.id)) {
    fail(otherUpload);
  }
  batch.session = session.id;
  // The whole record is replaced, so a renewed ticket for the same key brings its new resume token
  // and clears the transferred mark.
  batch.pending = UploadBatch::Pending{photo.photoId, upload.objectKey, resumeToken,
                                       std::move(digest), false};
  return batch;
}

ServiceSettings transferSettings(const ServiceSettings& settings) {
  ServiceSettings transfer = settings;
  transfer.transferTimeout = UploadTicket::transferTimeout;
  return transfer;
}

// MARK: Other answers

std::string UploadQuota::summary() const {
  std::string text = "云空间已用 " + NumberText::fileSize(used);
  if (limit >= 1) {
    text += " / " + NumberText::fileSize(limit);
  }
  return text;
}

bool RemotePhoto::standsFor(const UploadLink& link, std::string_view owner) const {
  // Both revisions must be present: two missing ones do not count as equal.
  return id == link.photoID && userId == owner && visibility == "PRIVATE" && currentRevisionId &&
         link.revision && *currentRevisionId == *link.revision;
}

std::optional<std::string> revisionOfOriginal(std::string_view address) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // The bound includes the length itself, where the last search ends; start then becomes length +
  // 1 and the loop stops, also for an empty address.
  while (start <= address.size()) {
    const std::size_t end = std::min(address.find('/', start), address.size());
    // Leading and doubled slashes yield empty pieces, which are dropped.
    // "/api/photo-revisions/r7/original" leaves four pieces and gives "r7"; a scheme and host in
    // front would add two more and give none.
    if (end > start) {
      pieces.push_back(address.substr(start, end - start));
    }
    start = end + 1;
  }
  if (pieces.size() == 4 && pieces[1] == "photo-revisions") {
    return std::string(pieces[2]);
  }
  return std::nullopt;
}

std::optional<std::string> UploadCompleted::confirmedRevision(std::string_view photoID) const {
  if (!success || photoId != photoID) {
    fail(unconfirmedUpload);
  }
  // Not a failure: the upload is confirmed, only its revision is unknown.
  if (!data || !data->originalUrl) {
    return std::nullopt;
  }
  return revisionOfOriginal(*data->originalUrl);
}

std::string MemoryCreated::confirmedId() const {
  if (!success || memory.id.empty()) {
    fail(unconfirmedMemory);
  }
  return memory.id;
}

// MARK: Bodies

namespace UploadBodies {

JsonBody::Object init(const std::string& fileName, std::int64_t fileSize,
                      const std::string& clientID, const std::optional<std::string>& session) {
  JsonBody::Object body{{"fileName", fileName},
                        {"fileSize", fileSize},
                        {"mimeType", "image/jpeg"},
                        {"clientUploadId", clientID}};
  // Without a session the key is left out, not sent as null.
  if (session) {
    body.emplace_back("uploadSessionId", *session);
  }
  return body;
}

JsonBody::Object renew(const std::string& resumeToken, const std::string& clientID) {
  return {{"resumeToken", resumeToken}, {"clientUploadId", clientID}};
}

JsonBody::Object complete(const UploadBatch::Pending& pending, const std::string& session,
                          const std::string& clientID, const std::string& fileName) {
  return {{"photoId", pending.photoID},   {"objectKey", pending.objectKey},
          {"uploadSessionId", session},   {"clientUploadId", clientID},
          {"fileName", fileName},         {"mimeType", "image/jpeg"}};
}

JsonBody::Object memory(const std::string& title, const std::vector<std::string>& ids) {
  JsonBody::Array list(ids.begin(), ids.end());
  JsonBody::Object body{{"title", title}, {"visibility", "PRIVATE"}, {"photoIds", std::move(list)}};
  // front() is undefined on an empty list, so a memory without photos names no cover.
  if (!ids.empty()) {
    body.emplace_back("coverPhotoId", ids.front());
  }
  return body;
}

} // namespace UploadBodies

} // namespace pelorin
