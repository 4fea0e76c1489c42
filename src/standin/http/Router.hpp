#pragma once

// The routes of the service's REST API. A route is a method and a path pattern whose segments
// are literal or "{name}" (one segment, bound as a parameter, already percent-decoded). An
// authenticated route runs only for a bearer the Accounts grant; otherwise the request gets 401
// (no, unknown or expired token: the client signs out) or 403 (a disabled account). A path no
// route knows gets 404 and a known path with another method 405, each with a JSON body. A route
// added again for the same method and path shape replaces the earlier one (a test may put its
// own handler in place of the service's).

#include "standin/auth/Accounts.hpp"
#include "standin/http/Message.hpp"

#include <functional>
#include <string>
#include <vector>

namespace standin {

class Router {
public:
  using Handler = std::function<Reply(const Request&)>;
  using UserHandler = std::function<Reply(const Request&, const User&)>;
  using OptionalUserHandler = std::function<Reply(const Request&, const User*)>;

  explicit Router(Accounts& accounts) : accounts_(accounts) {}

  void add(std::string method, std::string pattern, Handler handler);
  void addAuthenticated(std::string method, std::string pattern, UserHandler handler);
  // A route open to everyone that also takes a token: without an Authorization header the
  // handler gets no user; a header must carry a token the Accounts grant (else 401 or 403).
  void addOptionallyAuthenticated(std::string method, std::string pattern,
                                  OptionalUserHandler handler);

  // Answers `request` (its `params` are filled for the handler).
  Reply dispatch(Request request) const;

private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };

  Accounts& accounts_;
  std::vector<Route> routes_;
};

// The reply for a bearer that may not proceed (401 or 403), or nothing when it is granted.
std::optional<Reply> refusal(const Bearer& bearer);

} // namespace standin
