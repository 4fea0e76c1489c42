#pragma once

// Share links of the demo user's newest private and shared memories, one in every state the
// links sheet shows: without end, valid for a week with sign-in and visits, protected by a
// password, expired, revoked and used up.

#include "standin/base/Clock.hpp"
#include "standin/base/Crypto.hpp"

#include <string_view>

namespace standin {

class Database;

// Adds the links inside the caller's write transaction; the password is "demo-share".
void addDemoShareLinks(Database& database, std::string_view userId, const KdfCost& cost,
                       Millis now);

} // namespace standin
