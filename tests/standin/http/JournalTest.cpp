// What the journal keeps of a request body: JSON with every password reduced to its length in
// characters, readable text as sent, and only the size of anything else.
#include "standin/http/Journal.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JournalTest, BodiesKeepNoPassword) {
  EXPECT_EQ(standin::redactBody(R"({"email":"a@b.c","password":"pässwörd"})", "application/json"),
            R"json({"email":"a@b.c","password":"(8 characters)"})json");
  EXPECT_EQ(standin::redactBody(R"({"links":[{"password":"x1"},{"password":null}]})", ""),
            R"json({"links":[{"password":"(2 characters)"},{"password":null}]})json");
  EXPECT_EQ(standin::redactBody("plain words", "text/plain"), "plain words");
  EXPECT_EQ(standin::redactBody("password=hunter2", "text/plain"), "(16 bytes)");
  EXPECT_EQ(standin::redactBody(std::string("\xff\xd8\xff\xe0", 4), "image/jpeg"), "(4 bytes)");
  EXPECT_EQ(standin::redactBody("", "application/json"), "");
}

TEST(JournalTest, KeepsTheLatestEntriesInOrder) {
  standin::Journal journal;
  for (int i = 0; i < 10'005; ++i) {
    standin::JournalEntry entry;
    entry.target = "/api/x?n=" + std::to_string(i);
    journal.record(entry);
  }
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 10'000u);
  EXPECT_EQ(entries.front().sequence, 6u);
  EXPECT_EQ(entries.back().target, "/api/x?n=10004");
  EXPECT_EQ(journal.entriesFor("/api/x").size(), 10'000u);
}

} // namespace
