#pragma once

// The cursors of the lists read newest first and then by key, descending (the square, a photo's
// revisions): the place after which the next page starts, "<milliseconds>:<key>" in unpadded
// base64url, so that a cursor itself passes the client's identifier rule.

#include "standin/base/Clock.hpp"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct KeysetPlace {
  // The default is before every item.
  Millis at = std::numeric_limits<Millis>::max();
  std::string key;
};

std::string cursorOf(const KeysetPlace& place);
// Nothing for a text that does not decode, or whose key is not an id.
std::optional<KeysetPlace> placeOf(std::string_view cursor);

} // namespace standin
