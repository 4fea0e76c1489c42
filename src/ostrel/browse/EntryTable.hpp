#pragma once

// Records kept per photo and found again by the photo's id, made in bulk.
//
// Browsing keeps a few costly keys per photo and finds them by id after a reload reorders the
// catalog. In a node-based map every record was a heap block of its own: filling the map for a
// catalog of a million photos made a million allocations scattered over fresh memory, a third of
// a first rebuild's time and most of what a first rebuild in a new process pays extra. Here the
// records sit in large blocks in the order they were added, and an open-addressing index of
// positions finds them by id.

#include "imaging/system/HugePages.hpp"
#include "ostrel/base/Uuid.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ostrel {

// `Entry` is default-constructible and has a member `Uuid id`.
template <typename Entry> class EntryTable {
public:
  std::size_t size() const { return count_; }

  // Room for `count` entries before the index grows. A large table's blocks are then asked to
  // sit on huge pages, which turns tens of thousands of page faults into a few dozen.
  void reserve(std::size_t count) {
    expected_ = std::max(expected_, count);
    if (count * 2 > slots_.size()) {
      rebuildIndex(std::bit_ceil(std::max<std::size_t>(count * 2, minimumSlots)));
    }
  }

  // The entry with `id`, added with only its id set when there is none. An entry stays where it
  // is until `keepIf` runs.
  Entry& findOrAdd(const Uuid& id) {
    if ((count_ + 1) * 2 > slots_.size()) {
      rebuildIndex(std::max(minimumSlots, slots_.size() * 2));
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = firstSlot(id);; slot = (slot + 1) & mask) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) {
        if (count_ >= std::numeric_limits<std::uint32_t>::max() - 1) {
          throw std::length_error("too many photos");
        }
        if (count_ == blocks_.size() * blockSize) {
          addBlock();
        }
        Entry& added = blocks_.back().emplace_back();
        added.id = id;
        slots_[slot] = static_cast<std::uint32_t>(++count_);
        return added;
      }
      Entry& entry = at(held - 1);
      if (entry.id == id) {
        return entry;
      }
    }
  }

  // Keeps the entries that `keep` accepts, in their order. References to entries end.
  template <typename Keep> void keepIf(const Keep& keep) {
    std::size_t kept = 0;
    for (std::size_t position = 0; position < count_; ++position) {
      if (keep(std::as_const(at(position)))) {
        if (kept != position) {
          at(kept) = std::move(at(position));
        }
        ++kept;
      }
    }
    count_ = kept;
    blocks_.resize((count_ + blockSize - 1) / blockSize);
    if (!blocks_.empty()) {
      blocks_.back().resize(count_ - (blocks_.size() - 1) * blockSize);
    }
    rebuildIndex(slots_.size());
  }

private:
  // Entries a block holds: a few megabytes, so each block holds whole huge pages.
  static constexpr std::size_t blockSize = 65536;
  static constexpr std::size_t minimumSlots = 64;

  // A block's room is taken at once and filled entry by entry, so entries never move and a small
  // table touches little memory.
  void addBlock() {
    std::vector<Entry>& block = blocks_.emplace_back();
    block.reserve(blockSize);
    if (expected_ >= blockSize) {
      imaging::preferHugePages(block.data(), blockSize * sizeof(Entry));
    }
  }

  Entry& at(std::size_t position) { return blocks_[position / blockSize][position % blockSize]; }

  // Fibonacci hashing spreads ids whose hashes differ in few bits over the whole index.
  std::size_t firstSlot(const Uuid& id) const {
    constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
    const std::uint64_t hash = std::hash<Uuid>{}(id);
    return static_cast<std::size_t>((hash * golden) >> (64 - std::countr_zero(slots_.size())));
  }

  void rebuildIndex(std::size_t slots) {
    slots_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t position = 0; position < count_; ++position) {
      std::size_t slot = firstSlot(at(position).id);
      while (slots_[slot] != 0) {
        slot = (slot + 1) & mask;
      }
      slots_[slot] = static_cast<std::uint32_t>(position + 1);
    }
  }

  std::vector<std::vector<Entry>> blocks_;
  std::size_t count_ = 0;
  std::size_t expected_ = 0;
  // Position + 1 of the entry whose probe reached here first; 0 is empty. A power of two long,
  // at most half full.
  std::vector<std::uint32_t> slots_;
};

} // namespace ostrel
