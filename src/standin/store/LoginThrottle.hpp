#pragma once

// The login throttle: failed sign-ins are counted per folded e-mail (known or not, so the
// throttle reveals nothing about which accounts exist). With five failures in the last ten
// minutes, further attempts for that e-mail are refused until the oldest of them ages out.
// An attempt is counted as a failure before its password is checked and forgiven when it
// succeeds, so parallel guesses cannot slip past the limit.

#include "standin/base/Clock.hpp"

#include <optional>
#include <string_view>

namespace standin {

class Database;

inline constexpr int loginFailureLimit = 5;
inline constexpr Millis loginFailureWindow = 10 * 60 * 1000;

// When the e-mail is throttled: the milliseconds until the next attempt will be heard.
// Otherwise records the attempt as a failure and returns nothing.
std::optional<Millis> beginLoginAttempt(Database& database, std::string_view emailKey, Millis now);

// Forgets the failures of `emailKey` after a successful sign-in.
void forgiveLoginFailures(Database& database, std::string_view emailKey);

} // namespace standin
