#pragma once

// The stored names of an enumeration's cases (a colour band's "red", an export format's "JPEG"),
// listed once in case order and looked up both ways.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrel {

template <class Enum, std::size_t Count> class EnumNames {
public:
  // The names of the cases 0, 1, … in order.
  constexpr explicit EnumNames(std::array<std::string_view, Count> names) : names_(names) {}

  constexpr std::string_view operator[](Enum value) const {
    return names_[static_cast<std::size_t>(value)];
  }

  // The case named exactly `name`, or nothing.
  constexpr std::optional<Enum> find(std::string_view name) const {
    for (std::size_t index = 0; index < Count; ++index) {
      if (names_[index] == name) {
        return static_cast<Enum>(index);
      }
    }
    return std::nullopt;
  }

private:
  std::array<std::string_view, Count> names_;
};

} // namespace ostrel
