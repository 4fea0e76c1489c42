/*
 * Turns a list position into an opaque cursor and back, returning nothing when any part fails to
 * parse.
 */
#include "standin/api/KeysetCursor.hpp"

#include "standin/api/QueryParams.hpp"
#include "standin/base/Encoding.hpp"

#include <algorithm>

namespace standin {

std::string cursorOf(const KeysetPlace& place) {
  return base64url(concat({std::to_string(place.at), ":", place.key}));
}

std::optional<KeysetPlace> placeOf(std::string_view cursor) {
  const auto text = fromBase64url(cursor);
  if (!text) {
    return std::nullopt;
  }
  // Splits at the first colon, since the number before it cannot hold one; any later colon belongs
  // to the key.
  const auto colon = text->find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  const auto at =
      decimalIn(std::string_view(*text).substr(0, colon), 0, std::numeric_limits<Millis>::max());
  auto key = text->substr(colon + 1);
  if (!at || !validId(key)) {
    return std::nullopt;
  }
  return KeysetPlace{*at, std::move(key)};
}

} // namespace standin
