#include "ostrel/browse/EntryTable.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ostrel::EntryTable;
using ostrel::Uuid;

struct Entry {
  Uuid id;
  std::string text;
};

// Ids that differ only in their last bytes, as a catalog's made-up ids may.
Uuid sequentialId(int index) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", index);
  return *Uuid::parse(text);
}

TEST(EntryTableTest, FindsEveryEntryByIdAndNeverMovesOne) {
  EntryTable<Entry> table;
  // More than one block, and the index grows several times on the way.
  constexpr int count = 70'000;
  std::vector<Entry*> made;
  for (int i = 0; i < count; ++i) {
    Entry& entry = table.findOrAdd(sequentialId(i));
    EXPECT_TRUE(entry.text.empty());
    entry.text = std::to_string(i);
    made.push_back(&entry);
  }
  ASSERT_EQ(table.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; i += 997) {
    Entry& found = table.findOrAdd(sequentialId(i));
    EXPECT_EQ(&found, made[i]);
    EXPECT_EQ(found.text, std::to_string(i));
  }
  EXPECT_EQ(table.size(), static_cast<std::size_t>(count));
  const Uuid fresh = Uuid::random();
  EXPECT_EQ(table.findOrAdd(fresh).id, fresh);
  EXPECT_EQ(table.size(), static_cast<std::size_t>(count) + 1);
}

TEST(EntryTableTest, KeepIfDropsTheOthersAndStillFindsTheKept) {
  EntryTable<Entry> table;
  table.reserve(100);
  for (int i = 0; i < 100; ++i) {
    table.findOrAdd(sequentialId(i)).text = std::to_string(i);
  }
  table.keepIf([](const Entry& entry) { return std::stoi(entry.text) % 3 == 0; });
  EXPECT_EQ(table.size(), 34u);
  for (int i = 0; i < 100; i += 3) {
    EXPECT_EQ(table.findOrAdd(sequentialId(i)).text, std::to_string(i));
  }
  EXPECT_EQ(table.size(), 34u);
  // A dropped id comes back as a new, empty entry.
  EXPECT_TRUE(table.findOrAdd(sequentialId(1)).text.empty());
  EXPECT_EQ(table.size(), 35u);

  table.keepIf([](const Entry&) { return false; });
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.findOrAdd(sequentialId(3)).text.empty());
}

} // namespace
