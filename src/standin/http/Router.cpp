/*
 * Finds the handler for a request by comparing its path, segment by segment, with the registered
 * patterns in the order they were added. Patterns and paths go through the same split, so they
 * line up by position. The authenticated variants wrap their handler in one that resolves the
 * token first, so dispatch treats every route alike. Those wrappers keep the router's own address,
 * so a router must not be moved or destroyed while they may still run.
 */
#include "standin/http/Router.hpp"

#include "standin/base/Encoding.hpp"

namespace standin {

namespace {

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> segments;
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  // Empty segments are kept: "/a/" gives "a" and "", so it does not match "/a", and "/" gives one
  // empty segment.
  while (true) {
    const auto slash = path.find('/');
    segments.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) {
      return segments;
    }
    path.remove_prefix(slash + 1);
  }
}

bool isParameter(std::string_view segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Binds the parameters of `pattern` from `segments`; false when the path does not match.
bool match(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
           Request& request) {
  if (pattern.size() != segments.size()) {
    return false;
  }
  // Collected aside and handed over only on a full match, so a pattern that fails halfway leaves
  // the request's parameters as they were.
  std::map<std::string, std::string, std::less<>> params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (isParameter(pattern[i])) {
      // Decoding comes after the split, so an encoded slash stays inside its value instead of
      // making a new segment. Literal segments are compared undecoded.
      auto value = percentDecode(segments[i]);
      if (!value || value->empty()) {
        return false;
      }
      params[pattern[i].substr(1, pattern[i].size() - 2)] = std::move(*value);
    } else if (pattern[i] != segments[i]) {
      return false;
    }
  }
  request.params = std::move(params);
  return true;
}

} // namespace

// The authenticated wrappers dereference bearer.user as soon as this gives nothing, so a case that
// returns nullopt must come with a user.
std::optional<Reply> refusal(const Bearer& bearer) {
  switch (bearer.access) {
  case Access::Missing:
    return Reply::error(401, "请先登录");
  case Access::Unknown:
  case Access::Expired:
    return Reply::error(401, "登录已过期，请重新登录");
  case Access::Disabled:
    return Reply::error(403, "账号已停用");
  case Access::Granted:
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// True when both patterns match the same paths: the same literals, parameters in the same places.
bool sameShape(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Parameter names do not count: "/x/{id}" and "/x/{name}" have one shape. "/x/me" has another,
    // so it can stand beside them, and whichever was added first answers "/x/me".
    if (isParameter(a[i]) != isParameter(b[i]) || (!isParameter(a[i]) && a[i] != b[i])) {
      return false;
    }
  }
  return true;
}

} // namespace

void Router::add(std::string method, std::string pattern, Handler handler) {
  auto segments = splitPath(pattern);
  for (auto& route : routes_) {
    if (route.method == method && sameShape(route.segments, segments)) {
      // The new route takes over the old one's place in the list, so its precedence over
      // overlapping patterns does not change.
      route = Route{std::move(method), std::move(segments), std::move(handler)};
      return;
    }
  }
  routes_.push_back(Route{std::move(method), std::move(segments), std::move(handler)});
}

void Router::addAuthenticated(std::string method, std::string pattern, UserHandler handler) {
  add(std::move(method), std::move(pattern),
      [this, handler = std::move(handler)](const Request& request) {
        const auto bearer = accounts_.authenticate(request.header("Authorization"));
        if (auto refused = refusal(bearer)) {
          return *refused;
        }
        return handler(request, *bearer.user);
      });
}

void Router::addOptionallyAuthenticated(std::string method, std::string pattern,
                                        OptionalUserHandler handler) {
  add(std::move(method), std::move(pattern),
      [this, handler = std::move(handler)](const Request& request) {
        const auto authorization = request.header("Authorization");
        if (!authorization) {
          return handler(request, nullptr);
        }
        const auto bearer = accounts_.authenticate(authorization);
        if (auto refused = refusal(bearer)) {
          return *refused;
        }
        return handler(request, &*bearer.user);
      });
}

Reply Router::dispatch(Request request) const {
  const auto segments = splitPath(request.path);
  bool pathKnown = false;
  for (const auto& route : routes_) {
    // A match under another method fills the parameters too, but the next match replaces the whole
    // map, so a handler sees only those of its own route.
    if (!match(route.segments, segments, request)) {
      continue;
    }
    if (route.method == request.method) {
      return route.handler(request);
    }
    // The search goes on, since a later route may have the same path with the right method; 405 is
    // settled only after all were tried.
    pathKnown = true;
  }
  return pathKnown ? Reply::error(405, "不支持的请求方法") : Reply::error(404, "未找到");
}

} // namespace standin
