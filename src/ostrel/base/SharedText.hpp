#pragma once

// An interned, immutable text for the record fields that repeat across many photos of a catalog:
// folder names, camera and lens names, keywords, collection names, colour labels. A large
// catalog holds the same few thousand texts hundreds of thousands of times; each distinct text
// is kept once, and a field holds a pointer to it (8 bytes, no allocation, copied for free).
//
// The texts live in one process-wide table and are never freed: the table grows only by texts
// it has not seen, so reloading or replacing a catalog of the same folders adds nothing, and a
// copy needs no reference count shared between threads. What it holds is bounded by the distinct
// texts of what was loaded or typed, as the records themselves are.
//
// A SharedText reads like a `const std::string`: it converts to `const std::string&` and to
// `std::string_view`, compares with texts of any kind by content, and orders by bytes.
// Assigning a new text interns it. Every function may be called from any thread.

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class SharedText {
public:
  SharedText() noexcept = default;
  SharedText(std::string_view text) : text_(intern(text)) {}
  SharedText(const std::string& text) : text_(intern(text)) {}
  SharedText(const char* text) : text_(intern(text)) {}

  const std::string& str() const noexcept { return text_ ? *text_ : none(); }
  std::string_view view() const noexcept { return str(); }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  std::size_t size() const noexcept { return str().size(); }
  bool empty() const noexcept { return str().empty(); }
  bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
  std::size_t find(std::string_view part, std::size_t from = 0) const noexcept {
    return view().find(part, from);
  }
  char operator[](std::size_t index) const noexcept { return str()[index]; }
  std::string operator+(std::string_view other) const { return str() + std::string(other); }

  // Equal texts are one table entry, so equality is a pointer comparison.
  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.text_ == b.text_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const SharedText& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  // The number of distinct texts held (for tests and benchmarks).
  static std::size_t tableSize();

private:
  static const std::string* intern(std::string_view text);
  static const std::string& none() noexcept;

  // Null for the empty text.
  const std::string* text_ = nullptr;
};

// Lists of shared texts compare with lists of plain texts element by element.
bool operator==(const std::vector<SharedText>& a, const std::vector<std::string>& b);

std::ostream& operator<<(std::ostream& out, const SharedText& text);

inline std::string operator+(const std::string& a, const SharedText& b) {
  return a + b.str();
}
inline std::string operator+(const char* a, const SharedText& b) {
  return a + b.str();
}

} // namespace ostrel

template <> struct std::hash<ostrel::SharedText> {
  std::size_t operator()(const ostrel::SharedText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
