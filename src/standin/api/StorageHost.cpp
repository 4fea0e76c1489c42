/*
 * Signs upload addresses and answers the PUTs sent to them, without keeping a record of the
 * addresses it hands out. presign and presignAttempt sign the host, path and expiry, and for an
 * attempt the size; serve rebuilds that signature from the request and compares. An address
 * without a size is handled in serve itself, while one with a size goes on to serveAttempt, which
 * also asks the attempt's row. Both paths store the bytes as a blob first and then write the
 * object that names them by digest.
 */
#include "standin/api/StorageHost.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Uploads.hpp"

#include <charconv>
#include <utility>

namespace standin {

namespace {

// The whole text must be one number: from_chars stops at the first foreign character, so the end
// check refuses "12a", and an empty or overflowing text comes back as an error. Also used for the
// size, which is a byte count.
std::optional<Millis> parseMillis(const std::optional<std::string>& text) {
  Millis value = 0;
  if (!text) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) {
    return std::nullopt;
  }
  return value;
}

StoredObject privateJpeg(std::string_view key, const std::string& digest, std::size_t size,
                         PixelSize pixels) {
  return {std::string(key), digest,        "image/jpeg", static_cast<std::int64_t>(size),
          pixels.width,     pixels.height, false};
}

Reply storedReply(const std::string& digest) {
  Reply reply = Reply::bytes(200, "", "");
  reply.headers.push_back({"ETag", "\"" + digest + "\""});
  return reply;
}

} // namespace

StorageHost::StorageHost(Store& store, std::string host, Millis lifetime)
    : store_(store), host_(std::move(host)), lifetime_(lifetime), secret_(store.secret("presign")) {
}

// The expiry and size are signed as text, exactly as they stand in the query, so "7" and "07" give
// different signatures. The size line exists only when a size does, so adding or dropping "&size="
// on a finished address changes the signed text.
std::string StorageHost::signature(std::string_view host, std::string_view path,
                                   std::string_view expires,
                                   std::optional<std::string_view> size) const {
  std::string text = concat({"PUT\n", host, "\n", path, "\n", expires});
  if (size) {
    text += concat({"\n", *size});
  }
  return hex(hmacSha256(secret_, text));
}

std::string StorageHost::expiry() const {
  // Takes one from the counter without a lock; a failed exchange reloads `left`, so concurrent
  // callers each use up their own unit. With a count of 2, the next two addresses are expired and
  // the third gets the full lifetime.
  int left = expireNext_.load();
  while (left > 0 && !expireNext_.compare_exchange_weak(left, left - 1)) {
  }
  // One millisecond back is enough, because serve treats an expiry below the current time as
  // expired.
  return std::to_string(left > 0 ? store_.now() - 1 : store_.now() + lifetime_);
}

std::string StorageHost::presign(std::string_view key) const {
  if (!validObjectKey(key)) {
    throw StandinError("not an object key: " + std::string(key));
  }
  const std::string path = concat({"/", key});
  const std::string expires = expiry();
  return concat({"https://", host_, path, "?expires=", expires,
                 "&signature=", signature(host_, path, expires)});
}

std::string StorageHost::presignAttempt(std::string_view key, std::int64_t size,
                                        std::string_view host) const {
  if (!validObjectKey(key)) {
    throw StandinError("not an object key: " + std::string(key));
  }
  const std::string path = concat({"/", key});
  const std::string expires = expiry();
  const std::string declared = std::to_string(size);
  return concat({"https://", host, path, "?expires=", expires, "&size=", declared,
                 "&signature=", signature(host, path, expires, declared)});
}

Reply StorageHost::serve(const Request& request) const {
  if (request.method != "PUT") {
    return Reply::error(405, "不支持的请求方法");
  }
  const auto expires = request.queryValue("expires");
  const auto expiry = parseMillis(expires);
  const auto given = request.queryValue("signature");
  const auto declared = request.queryValue("size");
  const auto size = parseMillis(declared);
  // `*expires` can be read here because `expiry` is set only when the text was present. A size
  // that is present but not a number is refused rather than taken for an address without one.
  if (!expiry || !given || (declared && !size) ||
      !constantTimeEqual(*given, signature(request.host, request.path, *expires,
                                           declared ? std::optional<std::string_view>(*declared)
                                                    : std::nullopt))) {
    return Reply::error(403, "上传地址无效");
  }
  const auto key = std::string_view(request.path).substr(1);
  if (size) {
    // Expiry is handed on as a flag, not answered here, so that an unknown or confirmed attempt
    // gets its 404 or 409 even when the address has run out.
    return serveAttempt(request, key, *size, *expiry < store_.now());
  }
  if (*expiry < store_.now()) {
    return Reply::error(403, "上传地址已过期");
  }
  if (request.header("Content-Type") != "image/jpeg") {
    return Reply::error(415, "只接受 JPEG 图片");
  }
  if (request.body.size() > maxUpload) {
    return Reply::error(413, "图片过大");
  }
  const auto pixels = jpegSize(request.body);
  if (!pixels) {
    return Reply::error(400, "不是有效的 JPEG 图片");
  }
  // The blob goes in before the object is written, so the object never names bytes that were not
  // stored.
  const std::string digest = store_.blobs().put(request.body);
  const StoredObject object = privateJpeg(key, digest, request.body.size(), *pixels);
  store_.write([&](Database& database) { putObject(database, object, store_.now()); });
  return storedReply(digest);
}

Reply StorageHost::serveAttempt(const Request& request, std::string_view key, std::int64_t size,
                                bool expired) const {
  const auto attempt =
      store_.read([&](Database& database) { return uploadAttemptByKey(database, key); });
  if (!attempt) {
    return Reply::error(404, "上传任务不存在");
  }
  if (attempt->revisionId) {
    return Reply::error(409, "照片已确认上传");
  }
  if (expired) {
    return Reply::error(403, "上传地址已过期");
  }
  if (request.header("Content-Type") != "image/jpeg") {
    return Reply::error(415, "只接受 JPEG 图片");
  }
  // cmp_not_equal compares the unsigned body size with the signed declared size by value, so a
  // negative size matches no body.
  if (std::cmp_not_equal(request.body.size(), size) || request.body.size() > maxUpload) {
    return Reply::error(400, "上传大小与声明不符");
  }
  const auto pixels = jpegSize(request.body);
  if (!pixels) {
    return Reply::error(400, "不是有效的 JPEG 图片");
  }
  const std::string digest = store_.blobs().put(request.body);
  const StoredObject object = privateJpeg(key, digest, request.body.size(), *pixels);
  // The attempt is looked up again because a confirmation may have come in since the read above.
  // The object and the transferred mark are set in the same write, as the confirmation needs both.
  const bool stored = store_.write([&](Database& database) {
    // Confirmed meanwhile: the confirmed bytes stay.
    if (const auto now = uploadAttemptByKey(database, key); !now || now->revisionId) {
      return false;
    }
    putObject(database, object, store_.now());
    markUploadTransferred(database, key);
    return true;
  });
  if (!stored) {
    return Reply::error(409, "照片已确认上传");
  }
  return storedReply(digest);
}

} // namespace standin
