#pragma once

// Feeds the fields of a value record into one hash, in order. Doubles hash by value so that 0 and
// -0, which compare equal, also hash alike; that keeps hashing in step with equality.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ostrel {

class Hasher {
public:
  Hasher& add(std::uint64_t bits) {
    // splitmix64 finalizer on the input, then an order-dependent combine.
    bits += 0x9E3779B97F4A7C15ull;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    state_ = (state_ ^ bits) * 0x100000001B3ull + (state_ >> 7);
    return *this;
  }
  Hasher& add(std::int64_t value) { return add(static_cast<std::uint64_t>(value)); }
  Hasher& add(int value) { return add(static_cast<std::int64_t>(value)); }
  Hasher& add(bool value) { return add(static_cast<std::uint64_t>(value)); }
  Hasher& add(double value) { return add(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value)); }
  Hasher& add(std::string_view text) {
    std::uint64_t bits = 0xCBF29CE484222325ull;
    for (const char c : text) {
      bits = (bits ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    add(static_cast<std::uint64_t>(text.size()));
    return add(bits);
  }
  Hasher& add(const char* text) { return add(std::string_view(text)); }

  std::size_t result() const { return static_cast<std::size_t>(state_); }

private:
  std::uint64_t state_ = 0x84222325CBF29CE4ull;
};

} // namespace ostrel
