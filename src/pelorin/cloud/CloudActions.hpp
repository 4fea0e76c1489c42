#pragma once

// The service calls of the cloud features that act on one photo or memory, and the rule every
// identifier passes before any cloud feature puts it into a service path or query.

#include "pelorin/account/ServiceId.hpp"

#include <string_view>

namespace pelorin {

struct CloudActions {
  // The service's identifier rule (account/ServiceId): ASCII letters, digits, "-" and "_",
  // never empty.
  static bool validID(std::string_view id) { return validServiceId(id); }
};

} // namespace pelorin
