#include "ostrel/Uuid.hpp"

#include <cstring>
#include <uuid/uuid.h>

namespace ostrel {

Uuid Uuid::random() {
  uuid_t raw;
  uuid_generate_random(raw);
  Uuid id;
  std::memcpy(id.bytes_.data(), raw, id.bytes_.size());
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // uuid_parse also insists on the hyphen positions and the length; it needs a terminated copy.
  if (text.size() != 36) {
    return std::nullopt;
  }
  char copy[37];
  std::memcpy(copy, text.data(), 36);
  copy[36] = '\0';
  uuid_t raw;
  if (uuid_parse(copy, raw) != 0) {
    return std::nullopt;
  }
  Uuid id;
  std::memcpy(id.bytes_.data(), raw, id.bytes_.size());
  return id;
}

std::string Uuid::text() const {
  uuid_t raw;
  std::memcpy(raw, bytes_.data(), bytes_.size());
  char out[37];
  uuid_unparse_upper(raw, out);
  return std::string(out, 36);
}

} // namespace ostrel
