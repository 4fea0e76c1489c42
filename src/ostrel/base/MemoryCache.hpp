#pragma once

// A small in-memory cache for values that are costly to make and cheap to make again: a
// mutex-guarded map with least-recently-used eviction under a count limit and an optional total
// cost limit. Safe for concurrent use; a value is handed out by copy, so hold large values
// through a shared pointer. Losing an entry is never an error — callers recompute it.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ostrel {

template <class Key, class Value, class Hash = std::hash<Key>> class MemoryCache {
public:
  // A limit of 0 means no limit of that kind.
  explicit MemoryCache(std::size_t countLimit, std::size_t costLimit = 0)
      : countLimit_(countLimit), costLimit_(costLimit) {}

  MemoryCache(const MemoryCache&) = delete;
  MemoryCache& operator=(const MemoryCache&) = delete;

  // The value stored under the key, which becomes the most recently used; none when absent.
  std::optional<Value> find(const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return std::nullopt;
    }
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->value;
  }

  // Stores the value (replacing an earlier one under the key) as the most recently used, then
  // evicts the least recently used entries until both limits hold. A value whose own cost
  // exceeds the cost limit is not kept and changes nothing, not even an entry under its key.
  void insert(const Key& key, Value value, std::size_t cost = 0) {
    if (costLimit_ != 0 && cost > costLimit_) {
      return;
    }
    const std::lock_guard lock(mutex_);
    eraseLocked(key);
    entries_.push_front(Entry{key, std::move(value), cost});
    index_.emplace(key, entries_.begin());
    totalCost_ += cost;
    while ((countLimit_ != 0 && entries_.size() > countLimit_) ||
           (costLimit_ != 0 && totalCost_ > costLimit_)) {
      eraseLocked(entries_.back().key);
    }
  }

  void erase(const Key& key) {
    const std::lock_guard lock(mutex_);
    eraseLocked(key);
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    index_.clear();
    entries_.clear();
    totalCost_ = 0;
  }

  std::size_t count() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
  }

  std::size_t totalCost() const {
    const std::lock_guard lock(mutex_);
    return totalCost_;
  }

private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost;
  };
  using Entries = std::list<Entry>;

  void eraseLocked(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return;
    }
    totalCost_ -= found->second->cost;
    entries_.erase(found->second);
    index_.erase(found);
  }

  const std::size_t countLimit_;
  const std::size_t costLimit_;
  mutable std::mutex mutex_;
  Entries entries_; // most recently used first
  std::unordered_map<Key, typename Entries::iterator, Hash> index_;
  std::size_t totalCost_ = 0;
};

} // namespace ostrel
