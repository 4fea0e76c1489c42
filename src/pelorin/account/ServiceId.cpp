#include "pelorin/account/ServiceId.hpp"

#include <algorithm>

namespace pelorin {

bool validServiceId(std::string_view id) {
  // Bytes, not characters: every byte of a non-ASCII character is above 127 and fails.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

} // namespace pelorin
