/*
 * Checks that a keyed in-memory cache holds to its entry limit and its cost limit, alone and
 * shared between threads. A lookup returns an optional, empty for an absent key, and also counts
 * as a use. The first two tests are running scenarios: moving an insert or a find changes what
 * later lines expect.
 */
#include "ostrel/base/MemoryCache.hpp"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel::MemoryCache;

TEST(MemoryCacheTest, CountLimitEvictsTheLeastRecentlyUsed) {
  MemoryCache<int, std::string> cache(3);
  cache.insert(1, "one");
  cache.insert(2, "two");
  cache.insert(3, "three");
  EXPECT_EQ(cache.find(1), "one"); // 1 is now the most recent, 2 the least
  cache.insert(4, "four");
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.find(2), std::nullopt);
  EXPECT_EQ(cache.find(1), "one");
  EXPECT_EQ(cache.find(3), "three");
  EXPECT_EQ(cache.find(4), "four");

  cache.insert(3, "drei"); // replacing keeps the count
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.find(3), "drei");
  cache.erase(3);
  EXPECT_EQ(cache.find(3), std::nullopt);
  cache.clear();
  EXPECT_EQ(cache.count(), 0u);
}

TEST(MemoryCacheTest, CostLimitEvictsUntilTheTotalFits) {
  // A count limit of 0 does not bound the number of entries, so only the cost limit of 10 evicts
  // here.
  MemoryCache<std::string, int> cache(0, 10);
  cache.insert("a", 1, 4);
  cache.insert("b", 2, 4);
  cache.insert("c", 3, 4); // 12 > 10: "a" goes
  EXPECT_EQ(cache.find("a"), std::nullopt);
  EXPECT_EQ(cache.totalCost(), 8u);
  // The old cost leaves the total as the new one enters: 8 - 4 + 1 = 5.
  cache.insert("b", 20, 1); // replacing updates the cost
  EXPECT_EQ(cache.totalCost(), 5u);
  cache.insert("huge", 4, 11); // larger than the whole limit: not kept, nothing evicted
  EXPECT_EQ(cache.find("huge"), std::nullopt);
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_EQ(cache.find("b"), 20);
  cache.insert("b", 21, 11); // nor does it replace the entry under its key
  EXPECT_EQ(cache.find("b"), 20);
  EXPECT_EQ(cache.totalCost(), 5u);
}

TEST(MemoryCacheTest, ConcurrentUseKeepsTheLimitsAndTheValues) {
  MemoryCache<int, int> cache(12);
  // One element per thread, so the increments need no lock; the vector is read only after the
  // joins.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        // 31 and 40 share no factor, so 40 successive steps visit all 40 keys, far more than the
        // 12 places, which keeps eviction busy.
        const int key = (i * 31 + t * 7) % 40;
        // A miss is fine, since another thread may have evicted the key; only a wrong value
        // counts.
        if (const auto value = cache.find(key); value && *value != key * 3) {
          ++wrong[t];
        }
        cache.insert(key, key * 3);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  EXPECT_EQ(cache.count(), 12u);
}

} // namespace
