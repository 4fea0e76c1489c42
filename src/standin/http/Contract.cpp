/*
 * Decides whether a request keeps the rules for its kind of host and, if not, which error reply it
 * gets. `checkContract` first applies the rules common to all hosts, then hands service paths
 * under "/api/" to `checkServiceRequest`. The checks run in a fixed order and the first violation
 * decides the reply, so a request with several faults reports only one. An empty result means the
 * request may go on.
 */
#include "standin/http/Contract.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"

namespace standin {

namespace {

bool isWrite(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

bool carriesBody(const Request& request) {
  // A `Transfer-Encoding` or a non-zero `Content-Length` announces a body even when none has been
  // read into `request.body`, as happens with a GET.
  if (!request.body.empty() || request.header("Transfer-Encoding")) {
    return true;
  }
  const auto length = request.header("Content-Length");
  return length && *length != "0";
}

std::optional<Reply> checkServiceRequest(const Request& request) {
  const bool imageFamily = isImageFamilyPath(request.path);
  const auto accept = request.header("Accept");
  // The count is tested first, so a second Accept header is refused even if one of them matches,
  // and `*accept` is read only when the header is there.
  if (request.headerCount("Accept") != 1 ||
      *accept != (imageFamily ? "image/*" : "application/json")) {
    return Reply::error(406, imageFamily ? "读取图片的请求须声明 Accept: image/*"
                                         : "接口请求须声明 Accept: application/json");
  }
  if (imageFamily && request.header("Sec-Fetch-Mode") != "same-origin") {
    return Reply::error(406, "读取图片的请求须声明 Sec-Fetch-Mode: same-origin");
  }
  if (request.method == "GET") {
    if (carriesBody(request) || request.header("Content-Type")) {
      Reply reply = Reply::error(400, "读取请求不应带有正文");
      // The server does not read the body of a GET, so its bytes would be taken for the next
      // request on this connection.
      reply.headers.push_back({"Connection", "close"});
      return reply;
    }
    return std::nullopt;
  }
  if (!isWrite(request.method)) {
    return Reply::error(405, "不支持的请求方法");
  }
  // The comparison is exact: "application/json; charset=utf-8" gets a 415 too.
  if (request.header("Content-Type") != "application/json") {
    return Reply::error(415, "写入请求的正文须是 JSON 对象");
  }
  // Measured before parsing, so an oversized body costs no parse; exactly `maxJsonBody` bytes
  // still pass.
  if (request.body.size() > maxJsonBody) {
    return Reply::error(413, "请求正文过大");
  }
  if (!parseJsonObject(request.body)) {
    return Reply::error(400, "写入请求的正文须是 JSON 对象");
  }
  return std::nullopt;
}

} // namespace

bool hasDotSegment(std::string_view path) {
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto segment = path.substr(0, slash);
    // Each segment is decoded on its own before the comparison, so "/a/%2e%2E" splits into "", "a"
    // and "%2e%2E", and the last one decodes to "..". A name such as "..." or ".a" is no dot
    // segment.
    const auto decoded = percentDecode(segment);
    if (!decoded || *decoded == "." || *decoded == "..") {
      return true;
    }
    if (slash == std::string_view::npos) {
      break;
    }
    path.remove_prefix(slash + 1);
  }
  return false;
}

std::optional<Reply> checkContract(const Request& request, HostKind kind) {
  if (hasDotSegment(request.path)) {
    return Reply::error(400, "请求路径不应包含 . 或 .. 段");
  }
  if (request.header("Cookie") || request.header("Cookie2")) {
    return Reply::error(400, "请求不应携带 Cookie");
  }
  switch (kind) {
  case HostKind::Service:
    // Pages outside "/api/" are for the browser, which keeps its own rules.
    return request.path.starts_with("/api/") ? checkServiceRequest(request) : std::nullopt;
  case HostKind::Image:
  case HostKind::Storage:
    if (request.header("Authorization")) {
      return Reply::error(400, "不应向图片或存储主机发送登录凭据");
    }
    return std::nullopt;
  case HostKind::Unknown:
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace standin
