#pragma once

// The rule every identifier passes before it goes into a service path or query, whichever
// feature puts it there (the cloud features call it `CloudActions::validID`).

#include <string_view>

namespace pelorin {

// True for a non-empty text made only of ASCII letters, digits, "-" and "_" (UUID texts in
// either case pass; there is no length limit). Anything else — a space, "/", ".", "%", an
// accented letter, a non-ASCII digit, a line break — fails, so an identifier can neither leave
// its path segment nor change the query.
bool validServiceId(std::string_view id);

} // namespace pelorin
