#pragma once

// A small set of shared texts, kept as one sorted array behind a single pointer: a record's few
// flags by name (the fields a photo had edited here) take 8 bytes while empty, as most are, and
// one allocation when not, instead of a tree node per name. Texts are ordered by their bytes
// and held once each, as a std::set of them would be, so the set iterates, compares and is
// written exactly as that set would be. Copies are deep; comparing compares the texts.

#include "ostrel/base/SharedText.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <set>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

class TextSet {
public:
  using value_type = SharedText;
  using size_type = std::size_t;
  using const_iterator = const SharedText*;
  using iterator = const_iterator;

  TextSet() noexcept = default;
  TextSet(std::initializer_list<SharedText> texts) { assign(texts); }
  TextSet(const TextSet& other) { adopt(other.begin(), other.end()); }
  TextSet(TextSet&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ~TextSet() { release(); }

  TextSet& operator=(const TextSet& other) {
    if (this != &other) {
      TextSet copy(other);
      swap(copy);
    }
    return *this;
  }
  TextSet& operator=(TextSet&& other) noexcept {
    TextSet taken(std::move(other));
    swap(taken);
    return *this;
  }
  TextSet& operator=(std::initializer_list<SharedText> texts) {
    assign(texts);
    return *this;
  }

  // Replaces the contents by these texts, sorted, each once.
  void assign(std::span<const SharedText> texts) {
    // Stored sets come in order, and are taken as they are.
    if (std::adjacent_find(texts.begin(), texts.end(), std::greater_equal<>()) == texts.end()) {
      TextSet made;
      made.adopt(texts.data(), texts.data() + texts.size());
      swap(made);
      return;
    }
    std::vector<SharedText> sorted(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    TextSet made;
    made.adopt(sorted.data(), sorted.data() + sorted.size());
    swap(made);
  }

  const_iterator begin() const noexcept { return block_ ? items(block_) : nullptr; }
  const_iterator end() const noexcept { return block_ ? items(block_) + block_->size : nullptr; }
  size_type size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return block_ == nullptr; }

  const_iterator find(std::string_view text) const noexcept {
    const const_iterator at = lowerBound(text);
    return at != end() && *at == text ? at : end();
  }
  bool contains(std::string_view text) const noexcept { return find(text) != end(); }
  size_type count(std::string_view text) const noexcept { return contains(text) ? 1 : 0; }

  // Adds the text unless it is there; the entry and whether it was added.
  std::pair<const_iterator, bool> insert(const SharedText& text) {
    const const_iterator at = lowerBound(text);
    if (at != end() && *at == text) {
      return {at, false};
    }
    const auto position = static_cast<std::size_t>(at - begin());
    std::vector<SharedText> grown(begin(), end());
    grown.insert(grown.begin() + static_cast<std::ptrdiff_t>(position), text);
    TextSet made;
    made.adopt(grown.data(), grown.data() + grown.size());
    swap(made);
    return {begin() + position, true};
  }

  size_type erase(std::string_view text) {
    const const_iterator at = find(text);
    if (at == end()) {
      return 0;
    }
    std::vector<SharedText> kept(begin(), at);
    kept.insert(kept.end(), at + 1, end());
    TextSet made;
    made.adopt(kept.data(), kept.data() + kept.size());
    swap(made);
    return 1;
  }

  void clear() noexcept { release(); }
  void swap(TextSet& other) noexcept { std::swap(block_, other.block_); }

  friend bool operator==(const TextSet& a, const TextSet& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const TextSet& a, const std::set<SharedText>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  // The count, followed by the texts.
  struct Block {
    std::size_t size;
  };
  static_assert(alignof(SharedText) <= alignof(Block) && sizeof(Block) % alignof(SharedText) == 0);

  static SharedText* items(Block* block) noexcept {
    return std::launder(reinterpret_cast<SharedText*>(block + 1));
  }

  const_iterator lowerBound(std::string_view text) const noexcept {
    return std::lower_bound(begin(), end(), text,
                            [](const SharedText& item, std::string_view wanted) {
                              return item < wanted;
                            });
  }

  // Holds a copy of [first, last), already sorted and free of repeats; empty holds nothing.
  void adopt(const SharedText* first, const SharedText* last) {
    const auto size = static_cast<std::size_t>(last - first);
    if (size == 0) {
      return;
    }
    void* memory = ::operator new(sizeof(Block) + size * sizeof(SharedText));
    Block* block = ::new (memory) Block{size};
    std::uninitialized_copy(first, last, reinterpret_cast<SharedText*>(block + 1));
    block_ = block;
  }

  void release() noexcept {
    // Shared texts own nothing, so the block is only given back.
    static_assert(std::is_trivially_destructible_v<SharedText>);
    ::operator delete(std::exchange(block_, nullptr));
  }

  Block* block_ = nullptr;
};

} // namespace ostrel
