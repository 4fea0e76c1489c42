#pragma once

// A thread-safe least-recently-used cache with a count limit and an optional total-cost limit,
// standing in for the platform's memory cache: lookups and stores from any thread, the least
// recently used entries evicted first when a limit is passed. An evicted value is simply made
// again by its owner.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ostrel {

template <class Key, class Value, class Hash = std::hash<Key>> class LruCache {
public:
  // countLimit entries at most; costLimit 0 means no cost limit.
  explicit LruCache(std::size_t countLimit, std::size_t costLimit = 0)
      : countLimit_(countLimit), costLimit_(costLimit) {}

  // The value stored under `key`, which becomes the most recently used.
  std::optional<Value> find(const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return std::nullopt;
    }
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->value;
  }

  // Stores (or replaces) the value under `key` as the most recently used, then evicts the least
  // recently used entries while a limit is exceeded.
  void insert(const Key& key, Value value, std::size_t cost = 0) {
    const std::lock_guard lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
      totalCost_ -= found->second->cost;
      entries_.erase(found->second);
      index_.erase(found);
    }
    entries_.push_front({key, std::move(value), cost});
    index_.emplace(key, entries_.begin());
    totalCost_ += cost;
    while (!entries_.empty() &&
           (entries_.size() > countLimit_ || (costLimit_ > 0 && totalCost_ > costLimit_))) {
      const auto& last = entries_.back();
      totalCost_ -= last.cost;
      index_.erase(last.key);
      entries_.pop_back();
    }
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
  }

  std::size_t count() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
  }

private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost;
  };

  mutable std::mutex mutex_;
  std::list<Entry> entries_; // most recently used first
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
  std::size_t countLimit_;
  std::size_t costLimit_;
  std::size_t totalCost_ = 0;
};

} // namespace ostrel
