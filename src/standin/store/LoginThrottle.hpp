#pragma once

// The login throttle: failed sign-ins are counted per folded e-mail (known or not, so the
// throttle reveals nothing about which accounts exist) and per client address (so one password
// sprayed over many e-mails is held back too). With five failures for an e-mail, or ten from an
// address, in the last ten minutes, further attempts for that e-mail or from that address are
// refused until the oldest of them ages out. An attempt is counted as a failure before its
// password is checked and forgiven when it succeeds, so parallel guesses cannot slip past the
// limit.

#include "standin/base/Clock.hpp"

#include <optional>
#include <string_view>

namespace standin {

class Database;

inline constexpr int loginFailureLimit = 5;
inline constexpr int addressFailureLimit = 10;
inline constexpr Millis loginFailureWindow = 10 * 60 * 1000;

// Who is signing in: the folded e-mail and, for a sign-in over the network, the client's address.
struct LoginAttempt {
  std::string_view emailKey;
  std::optional<std::string_view> address;
  Millis at = 0;
};

// When the e-mail or the address is throttled: the milliseconds until the next attempt will be
// heard. Otherwise records the attempt as a failure and returns nothing.
std::optional<Millis> beginLoginAttempt(Database& database, const LoginAttempt& attempt);

// After a successful sign-in: forgets the failures of its e-mail, and the attempt itself as a
// failure of its address (the address's earlier failures stay counted).
void forgiveLoginFailures(Database& database, const LoginAttempt& attempt);

} // namespace standin
