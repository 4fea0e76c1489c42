#pragma once

// The service's web pages that the application opens in the browser: registration and password
// reset on the service host ("/register", "/forgot-password"). The stand-in has no sign-up; its
// pages say so and point at the demo users.

#include "standin/http/Message.hpp"

namespace standin {

Reply serveWebPage(const Request& request);

} // namespace standin
