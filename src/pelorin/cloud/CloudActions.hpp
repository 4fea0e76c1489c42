#pragma once

// The service calls of the cloud features that act on one photo or memory, and the rule every
// identifier passes before any cloud feature puts it into a service path or query.

#include <string_view>

namespace pelorin {

struct CloudActions {
  // True for a non-empty text made only of ASCII letters, digits, "-" and "_" (UUID texts in
  // either case pass; there is no length limit). Anything else — a space, "/", ".", "%", an
  // accented letter, a non-ASCII digit, a line break — fails, so an identifier can neither
  // leave its path segment nor change the query.
  static bool validID(std::string_view id);
};

} // namespace pelorin
