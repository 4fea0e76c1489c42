#pragma once

// A small map from texts to values, kept as one sorted array: the few entries a record holds
// (a colour mixer's bands) take one allocation instead of a tree node each. Keys are interned
// (SharedText) and ordered by their bytes, as a std::map of std::string orders them, so the map
// iterates, compares and is written exactly as that map would be.

#include "ostrel/base/SharedText.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

template <class T> class TextMap {
public:
  using value_type = std::pair<SharedText, T>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  TextMap() = default;
  TextMap(std::initializer_list<value_type> entries) {
    for (const value_type& entry : entries) {
      try_emplace(entry.first, entry.second);
    }
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  iterator find(std::string_view key) {
    const auto at = lowerBound(key);
    return at != entries_.end() && at->first == key ? at : entries_.end();
  }
  const_iterator find(std::string_view key) const {
    return const_cast<TextMap*>(this)->find(key);
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }

  const T& at(std::string_view key) const {
    const auto found = find(key);
    if (found == end()) {
      throw std::out_of_range("TextMap::at");
    }
    return found->second;
  }

  // Inserts a value made from `arguments` unless the key is there; the entry and whether it was
  // inserted.
  template <class... Arguments>
  std::pair<iterator, bool> try_emplace(std::string_view key, Arguments&&... arguments) {
    // Written maps come in key order, so a reading appends.
    auto at = !entries_.empty() && entries_.back().first < key ? entries_.end() : lowerBound(key);
    if (at != entries_.end() && at->first == key) {
      return {at, false};
    }
    at = entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Arguments>(arguments)...));
    return {at, true};
  }
  T& operator[](std::string_view key) { return try_emplace(key).first->second; }

  std::size_t erase(std::string_view key) {
    const auto found = find(key);
    if (found == end()) {
      return 0;
    }
    entries_.erase(found);
    return 1;
  }

  bool operator==(const TextMap&) const = default;

private:
  iterator lowerBound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, std::string_view wanted) {
                              return entry.first < wanted;
                            });
  }

  std::vector<value_type> entries_;
};

} // namespace ostrel
