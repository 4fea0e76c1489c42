#pragma once

// Sign-in and bearer authentication, apart from HTTP. A login checks the e-mail's form, the
// throttle (per e-mail and per client address), then the password (against a decoy hash when the
// e-mail is unknown, so both cases cost the same time), then the disabled flag, and issues a token.
// A bearer header is authenticated by the stored hash of its token and the token's expiry.

#include "standin/base/Clock.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/store/Users.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

class Store;

struct Session {
  std::string token;
  User user;
};

enum class LoginFailure { MalformedEmail, WrongCredentials, Disabled, Throttled };

struct LoginResult {
  std::optional<Session> session;
  LoginFailure failure = LoginFailure::WrongCredentials;
  // For a throttled login: when to try again.
  Millis retryAfter = 0;
};

// What a request's Authorization header amounts to.
enum class Access { Missing, Unknown, Expired, Disabled, Granted };

struct Bearer {
  Access access = Access::Missing;
  std::optional<User> user;
};

class Accounts {
public:
  Accounts(Store& store, KdfCost cost, Millis tokenLifetime);

  // `clientAddress`: where a sign-in over the network came from, throttled as well as the
  // e-mail; none for sign-ins made in process (tests, the demo).
  LoginResult login(std::string_view email, std::string_view password,
                    std::optional<std::string_view> clientAddress = std::nullopt);
  // Authenticates an "Authorization" header value (nothing: no header).
  Bearer authenticate(std::optional<std::string_view> authorization);
  // "bearer of user <id>" for the header of a known token (expired or not), else "unknown".
  std::string describe(std::string_view authorization);

  // Adds a user. Throws StandinError when the e-mail is malformed or taken.
  User createUser(std::string_view email, std::optional<std::string> name,
                  std::string_view password, bool disabled = false);
  // A session for `userId` without a password (tests, the demo).
  std::string issueToken(std::string_view userId);
  // The cost every password hash of this run is made with.
  const KdfCost& cost() const { return cost_; }

private:
  const std::string& decoyHash();

  Store& store_;
  KdfCost cost_;
  Millis tokenLifetime_;
  std::once_flag decoyOnce_;
  std::string decoy_;
};

// The token of a "Bearer <token>" header value (scheme in any case); nothing when the value is
// not of that form or the token is not 1 to 512 printable ASCII characters.
std::optional<std::string_view> bearerToken(std::string_view authorization);

} // namespace standin
