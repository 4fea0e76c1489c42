#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A 128-bit identifier. New ones are random (version 4). The text form is the 36-character
// hyphenated spelling in upper case; parsing accepts either case.
class Uuid {
public:
  // The all-zero identifier. Use Uuid::random() for a new one.
  Uuid() = default;

  static Uuid random();
  // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hexadecimal digits in either case).
  static std::optional<Uuid> parse(std::string_view text);

  std::string text() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  auto operator<=>(const Uuid&) const = default;
  // As two words: ids are compared for every photo of a catalog in many passes.
  bool operator==(const Uuid& other) const {
    std::uint64_t a[2];
    std::uint64_t b[2];
    std::memcpy(a, bytes_.data(), sizeof a);
    std::memcpy(b, other.bytes_.data(), sizeof b);
    return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
  }

private:
  std::array<std::uint8_t, 16> bytes_{};
};

} // namespace ostrel

template <> struct std::hash<ostrel::Uuid> {
  std::size_t operator()(const ostrel::Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    for (int i = 0; i < 8; ++i) {
      a = (a << 8) | id.bytes()[i];
      b = (b << 8) | id.bytes()[i + 8];
    }
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
