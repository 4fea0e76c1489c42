#include "ostrel/base/Uuid.hpp"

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

namespace {

// The value of one hexadecimal digit (either case), or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

} // namespace

// Read by hand rather than with uuid_parse, which converts each group through strtoul: catalog
// loads parse one id per record. The accepted form is the same: 36 characters, hyphens at
// positions 8, 13, 18 and 23 and hexadecimal digits everywhere else.
std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) {
    return std::nullopt;
  }
  Uuid id;
  std::size_t at = 0;
  for (std::size_t i = 0; i < id.bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at++] != '-') {
        return std::nullopt;
      }
    }
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    id.bytes_[i] = static_cast<std::uint8_t>(high << 4 | low);
    at += 2;
  }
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
