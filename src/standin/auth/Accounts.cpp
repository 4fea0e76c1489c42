/*
 * Turns an e-mail and password into a stored token, and an Authorization header back into a user.
 * A login makes two separate store writes with the slow password check between them: the first
 * counts the attempt and looks the user up, the second clears the failures and issues the token.
 * Later requests go through bearerToken for the form of the header and then through the store for
 * the token's record and its user.
 */
#include "standin/auth/Accounts.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/store/LoginThrottle.hpp"
#include "standin/store/Passwords.hpp"
#include "standin/store/Store.hpp"
#include "standin/store/Tokens.hpp"

namespace standin {

namespace {

// Longer passwords are refused without hashing them: nobody types them, and they cost time.
constexpr std::size_t maxPasswordBytes = 4096;

} // namespace

// The result is a view into `authorization`, so the header text must outlive it.
std::optional<std::string_view> bearerToken(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer ";
  // The "<=" also refuses a bare "Bearer " of 7 characters, so a token has at least one character.
  if (authorization.size() <= scheme.size() ||
      !equalsIgnoringAsciiCase(authorization.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  const auto token = authorization.substr(scheme.size());
  if (token.size() > 512) {
    return std::nullopt;
  }
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    // Space is 32 and falls outside the range, so "Bearer a b" is refused as a whole, not cut at
    // the space.
    if (byte < 33 || byte > 126) {
      return std::nullopt;
    }
  }
  return token;
}

Accounts::Accounts(Store& store, KdfCost cost, Millis tokenLifetime)
    : store_(store), cost_(cost), tokenLifetime_(tokenLifetime) {}

// Made at the first call and kept, with the same cost as real hashes so that checking against it
// takes as long. call_once lets simultaneous logins share one decoy.
const std::string& Accounts::decoyHash() {
  std::call_once(decoyOnce_, [&] { decoy_ = hashPassword(base64url(randomBytes(16)), cost_); });
  return decoy_;
}

LoginResult Accounts::login(std::string_view email, std::string_view password,
                            std::optional<std::string_view> clientAddress) {
  const auto key = emailKey(email);
  if (!key) {
    return {std::nullopt, LoginFailure::MalformedEmail};
  }
  // Read once, so the throttle, the token clean-up and the new token of this login all use the
  // same time.
  const Millis now = store_.now();
  const LoginAttempt attempt{*key, clientAddress, now};
  std::optional<Millis> throttled;
  std::optional<StoredUser> found;
  store_.write([&](Database& database) {
    // A throttled attempt ends here: no user is looked up and no password is hashed.
    throttled = beginLoginAttempt(database, attempt);
    if (!throttled) {
      found = findUserByEmail(database, email);
    }
  });
  if (throttled) {
    return {std::nullopt, LoginFailure::Throttled, *throttled};
  }
  // The password is checked outside the store's lock: scrypt is slow by design.
  const bool matches = password.size() <= maxPasswordBytes &&
                       verifyPassword(password, found ? found->passwordHash : decoyHash()) &&
                       found.has_value();
  // An unknown e-mail, a wrong password and an overlong one all give this same answer, so the
  // caller can't tell which e-mails have an account.
  if (!matches) {
    return {std::nullopt, LoginFailure::WrongCredentials};
  }
  return store_.write([&](Database& database) -> LoginResult {
    forgiveLoginFailures(database, attempt);
    // Reported only after the password matched; without it, a disabled account looks like wrong
    // credentials.
    if (found->user.disabled) {
      return {std::nullopt, LoginFailure::Disabled};
    }
    removeExpiredTokens(database, now);
    // The qualifier is needed: inside the class, the member issueToken hides the free function.
    const auto token = standin::issueToken(database, found->user.id, now, tokenLifetime_);
    return {Session{token, found->user}};
  });
}

Bearer Accounts::authenticate(std::optional<std::string_view> authorization) {
  if (!authorization) {
    return {Access::Missing, std::nullopt};
  }
  const auto token = bearerToken(*authorization);
  if (!token) {
    return {Access::Unknown, std::nullopt};
  }
  return store_.read([&](Database& database) -> Bearer {
    const auto record = findToken(database, *token);
    if (!record) {
      return {Access::Unknown, std::nullopt};
    }
    // The expiry instant itself is already too late: a token with expiresAt 5000 is refused at
    // 5000.
    if (record->expiresAt <= store_.now()) {
      return {Access::Expired, std::nullopt};
    }
    // The user is read anew for each request, so disabling an account also stops the tokens it
    // already has.
    auto user = findUser(database, record->userId);
    if (!user) {
      return {Access::Unknown, std::nullopt};
    }
    // Braces evaluate left to right, so the flag is read before `user` is moved from.
    return {user->disabled ? Access::Disabled : Access::Granted, std::move(user)};
  });
}

std::string Accounts::describe(std::string_view authorization) {
  const auto token = bearerToken(authorization);
  if (!token) {
    return "unknown";
  }
  const auto record = store_.read([&](Database& database) { return findToken(database, *token); });
  return record ? "bearer of user " + record->userId : "unknown";
}

User Accounts::createUser(std::string_view email, std::optional<std::string> name,
                          std::string_view password, bool disabled) {
  // Hashed before the write starts, so the slow scrypt does not run inside it.
  const std::string hash = hashPassword(password, cost_);
  return store_.write([&](Database& database) {
    return insertUser(database, email, std::move(name), hash, disabled, store_.now());
  });
}

std::string Accounts::issueToken(std::string_view userId) {
  return store_.write([&](Database& database) {
    return standin::issueToken(database, userId, store_.now(), tokenLifetime_);
  });
}

} // namespace standin
