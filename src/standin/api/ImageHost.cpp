/*
 * Serves a public picture by key, optionally reduced to a requested edge. The checks run from
 * method to key to stored bytes to size, so a bad size on an unknown key answers 404, not 400.
 */
#include "standin/api/ImageHost.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Pictures.hpp"

#include <charconv>

namespace standin {

namespace {

constexpr int largestVariant = 4096;

// Has three outcomes: nothing without "w", 0 for an invalid value, otherwise the edge. "800" gives
// 800, while "800px", "0" and "5000" give 0.
std::optional<int> requestedEdge(const Request& request) {
  const auto text = request.queryValue("w");
  if (!text) {
    return std::nullopt;
  }
  int edge = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), edge);
  if (error != std::errc() || end != text->data() + text->size() || edge < 1 ||
      edge > largestVariant) {
    return 0;
  }
  return edge;
}

} // namespace

Reply serveImage(Store& store, const Request& request) {
  if (request.method != "GET") {
    return Reply::error(405, "不支持的请求方法");
  }
  // Drops the leading slash and decodes first, so the key rule judges the characters actually
  // looked up.
  const auto key = percentDecode(std::string_view(request.path).substr(1));
  if (!key || !validObjectKey(*key)) {
    return Reply::error(404, "未找到");
  }
  const auto object = publicPicture(store, *key);
  if (!object) {
    return Reply::error(404, "未找到");
  }
  auto bytes = store.blobs().read(object->blob);
  if (!bytes) {
    return Reply::error(404, "未找到");
  }
  const auto edge = requestedEdge(request);
  if (edge && *edge == 0) {
    return Reply::error(400, "图片尺寸无效");
  }
  if (edge) {
    auto reduced = reduceJpeg(*bytes, *edge);
    if (!reduced) {
      return Reply::error(404, "未找到");
    }
    bytes = std::move(reduced);
  }
  Reply reply = Reply::bytes(200, object->contentType, std::move(*bytes));
  reply.headers.push_back({"Cache-Control", "public, max-age=86400"});
  return reply;
}

} // namespace standin
