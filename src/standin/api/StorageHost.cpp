#include "standin/api/StorageHost.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Objects.hpp"

#include <charconv>

namespace standin {

namespace {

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

} // namespace

StorageHost::StorageHost(Store& store, std::string host, Millis lifetime)
    : store_(store), host_(std::move(host)), lifetime_(lifetime), secret_(store.secret("presign")) {
}

std::string StorageHost::signature(std::string_view host, std::string_view path,
                                   std::string_view expires) const {
  return hex(hmacSha256(secret_, concat({"PUT\n", host, "\n", path, "\n", expires})));
}

std::string StorageHost::presign(std::string_view key) const {
  if (!validObjectKey(key)) {
    throw StandinError("not an object key: " + std::string(key));
  }
  const std::string path = concat({"/", key});
  const std::string expires = std::to_string(store_.now() + lifetime_);
  return concat({"https://", host_, path, "?expires=", expires,
                 "&signature=", signature(host_, path, expires)});
}

Reply StorageHost::serve(const Request& request) const {
  if (request.method != "PUT") {
    return Reply::error(405, "不支持的请求方法");
  }
  const auto expires = request.queryValue("expires");
  const auto expiry = parseMillis(expires);
  const auto given = request.queryValue("signature");
  if (!expiry || !given ||
      !constantTimeEqual(*given, signature(request.host, request.path, *expires))) {
    return Reply::error(403, "上传地址无效");
  }
  if (*expiry < store_.now()) {
    return Reply::error(403, "上传地址已过期");
  }
  const auto key = std::string_view(request.path).substr(1);
  if (request.header("Content-Type") != "image/jpeg") {
    return Reply::error(415, "只接受 JPEG 图片");
  }
  if (request.body.size() > maxUpload) {
    return Reply::error(413, "图片过大");
  }
  const auto size = jpegSize(request.body);
  if (!size) {
    return Reply::error(400, "不是有效的 JPEG 图片");
  }
  const std::string digest = store_.blobs().put(request.body);
  const StoredObject object{
      std::string(key), digest,       "image/jpeg", static_cast<std::int64_t>(request.body.size()),
      size->width,      size->height, false};
  store_.write([&](Database& database) { putObject(database, object, store_.now()); });
  Reply reply = Reply::bytes(200, "", "");
  reply.headers.push_back({"ETag", "\"" + digest + "\""});
  return reply;
}

} // namespace standin
