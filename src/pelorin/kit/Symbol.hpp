#pragma once

// Symbol names: the icons of the application are named like the platform symbols its design
// names ("gearshape", "chevron.right"), and each name has one SVG drawn for this application in
// kit/icons/. A Symbol can only be made from a name in symbolNames, checked while compiling, so
// every name written in the code has its drawing.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace pelorin {

// Every drawn symbol, in byte order; kit/icons/<name>.svg each, listed in Icons.qrc.
inline constexpr std::array<std::string_view, 73> symbolNames{
    "arrow.clockwise",
    "arrow.counterclockwise",
    "arrow.down",
    "arrow.left.arrow.right",
    "arrow.triangle.2.circlepath",
    "arrow.up",
    "arrow.up.left.and.arrow.down.right",
    "arrow.up.right.and.arrow.down.left",
    "arrow.up.right.square",
    "books.vertical",
    "building.2",
    "checkmark",
    "checkmark.circle",
    "checkmark.circle.fill",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "circle",
    "clock",
    "desktopcomputer",
    "doc.on.doc",
    "ellipsis.circle",
    "exclamationmark.circle",
    "exclamationmark.triangle",
    "externaldrive",
    "externaldrive.badge.exclamationmark",
    "eye.fill",
    "eye.slash",
    "flag",
    "flag.fill",
    "folder",
    "gearshape",
    "globe",
    "grid",
    "icloud",
    "icloud.and.arrow.up",
    "info.circle",
    "level",
    "line.3.horizontal.decrease.circle",
    "line.3.horizontal.decrease.circle.fill",
    "link",
    "lock",
    "lock.fill",
    "lock.icloud",
    "lock.open",
    "magnifyingglass",
    "network",
    "person.2",
    "person.crop.circle",
    "photo",
    "photo.on.rectangle",
    "photo.on.rectangle.angled",
    "photo.stack",
    "plus",
    "plus.circle",
    "rectangle.stack",
    "rectangle.stack.fill",
    "rotate.left",
    "rotate.right",
    "sidebar.left",
    "slider.horizontal.3",
    "sparkles",
    "square.and.arrow.up",
    "square.grid.3x3",
    "star",
    "star.fill",
    "tag",
    "tag.fill",
    "text.bubble",
    "wifi.exclamationmark",
    "xmark",
    "xmark.circle",
    "xmark.circle.fill",
};

static_assert(std::ranges::is_sorted(symbolNames));

class Symbol {
public:
  // Compiles only for a drawn name: Symbol("gearshape").
  consteval Symbol(const char* name) : name_(name) {
    if (!isDrawn(name_)) {
      throw "no icon is drawn for this symbol name";
    }
  }

  // The symbol of a name known only while running (tables read from data, tests), if drawn.
  static constexpr std::optional<Symbol> named(std::string_view name) {
    const auto* found = std::ranges::lower_bound(symbolNames, name);
    if (found == symbolNames.end() || *found != name) {
      return std::nullopt;
    }
    return Symbol(Drawn{}, *found);
  }

  constexpr std::string_view name() const { return name_; }
  constexpr bool operator==(const Symbol&) const = default;

  static constexpr bool isDrawn(std::string_view name) {
    return std::ranges::binary_search(symbolNames, name);
  }

private:
  struct Drawn {};
  constexpr Symbol(Drawn, std::string_view name) : name_(name) {}

  std::string_view name_;
};

} // namespace pelorin
