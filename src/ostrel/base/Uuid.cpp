#include "ostrel/base/Uuid.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <sys/random.h>
#include <uuid/uuid.h>

namespace ostrel {

Uuid Uuid::random() {
  Uuid id;
  // The kernel's generator in one call. libuuid's mixes in its own seed on every call, which
  // costs five more system calls (the process, parent, thread and user ids) per identifier: a
  // noticeable share of a queue file's save, whose temporary name is a new identifier.
  if (::getrandom(id.bytes_.data(), id.bytes_.size(), 0) ==
      static_cast<ssize_t>(id.bytes_.size())) {
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40); // version 4
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
  }
  uuid_t raw;
  uuid_generate_random(raw);
  std::memcpy(id.bytes_.data(), raw, id.bytes_.size());
  return id;
}

namespace {

// The value of each byte as a hexadecimal digit (either case), or -1.
constexpr std::array<std::int8_t, 256> hexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int digit = 0; digit < 10; ++digit) {
    values['0' + digit] = static_cast<std::int8_t>(digit);
  }
  for (int digit = 0; digit < 6; ++digit) {
    values['A' + digit] = static_cast<std::int8_t>(10 + digit);
    values['a' + digit] = static_cast<std::int8_t>(10 + digit);
  }
  return values;
}();

// Where each byte's two digits start in the text.
constexpr std::array<std::uint8_t, 16> digitPairs = {0,  2,  4,  6,  9,  11, 14, 16,
                                                     19, 21, 24, 26, 28, 30, 32, 34};

} // namespace

// Read by hand rather than with uuid_parse, which converts each group through strtoul: catalog
// loads parse one id per record. The accepted form is the same: 36 characters, hyphens at
// positions 8, 13, 18 and 23 and hexadecimal digits everywhere else.
std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    return std::nullopt;
  }
  Uuid id;
  // Any digit that is not one makes its value negative, and so the or of all of them.
  int invalid = 0;
  for (std::size_t i = 0; i < id.bytes_.size(); ++i) {
    const int high = hexValues[static_cast<unsigned char>(text[digitPairs[i]])];
    const int low = hexValues[static_cast<unsigned char>(text[digitPairs[i] + 1])];
    invalid |= high | low;
    id.bytes_[i] = static_cast<std::uint8_t>(static_cast<unsigned>(high) << 4 | static_cast<unsigned>(low));
  }
  if (invalid < 0) {
    return std::nullopt;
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
