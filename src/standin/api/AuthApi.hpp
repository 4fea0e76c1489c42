#pragma once

// The session endpoints: POST /api/auth/login (e-mail and password → {token, user}) and
// GET /api/auth/me (→ {user}).

#include "standin/auth/Accounts.hpp"
#include "standin/base/Json.hpp"
#include "standin/http/Router.hpp"

namespace standin {

void addAuthRoutes(Router& router, Accounts& accounts);

// {"id", "email", "name"}; "name" is left out when the user has none.
void writeUser(JsonWriter& writer, const User& user);

} // namespace standin
