/*
 * Lookups over a request's headers, query and route parameters, and the constructors that handlers
 * build their replies with. Header names compare without regard to ASCII case, while query and
 * parameter names must match exactly. The string views handed out point into the request, so they
 * hold only while it lives unchanged.
 */
#include "standin/http/Message.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"

namespace standin {

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (equalsIgnoringAsciiCase(header.name, name)) {
      return header.value;
    }
  }
  return std::nullopt;
}

std::size_t Request::headerCount(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& header : headers) {
    count += equalsIgnoringAsciiCase(header.name, name) ? 1 : 0;
  }
  return count;
}

std::optional<std::string> Request::queryValue(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const auto pair = rest.substr(0, end);
    const auto equals = pair.find('=');
    // The name is compared still encoded, and the first match wins. Without "=" the whole pair is
    // the name: in "a&b=2", "a" is present with an empty value.
    if (pair.substr(0, equals) == name) {
      return percentDecode(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string_view Request::param(std::string_view name) const {
  // An unbound name gives an empty view, the same as an empty value would.
  const auto found = params.find(name);
  return found == params.end() ? std::string_view() : std::string_view(found->second);
}

Reply Reply::json(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.contentType = "application/json";
  reply.body = std::move(body);
  return reply;
}

Reply Reply::error(int status, std::string_view message) {
  return json(status, errorJson(message));
}

Reply Reply::bytes(int status, std::string contentType, std::string body) {
  Reply reply;
  reply.status = status;
  reply.contentType = std::move(contentType);
  reply.body = std::move(body);
  return reply;
}

} // namespace standin
