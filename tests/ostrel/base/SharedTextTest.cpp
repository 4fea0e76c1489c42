/*
 * Checks that equal texts are held once and that this sharing does not show in how a holder
 * behaves. Identity is read from data(): the same address means the same entry, while str() and
 * the comparisons are held against plain std::string. The last test turns to the map keyed by
 * text, following its values through erase, JSON writing and the two JSON readers, which treat a
 * repeated key differently.
 */
#include "ostrel/base/SharedText.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonCursor.hpp"
#include "ostrel/base/TextMap.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using ostrel::SharedText;
using ostrel::TextMap;

TEST(SharedTextTest, EqualTextsAreOneEntryAndReadAsTheirText) {
  const std::string folder = "/home/u/Photos/2024-05-01";
  const SharedText a(folder);
  const SharedText b{std::string_view(folder)};
  const SharedText c(folder.c_str());
  // These compare addresses, not characters, so they fail if one of the three constructors made an
  // entry of its own.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.data(), c.data());
  EXPECT_EQ(a.str(), folder);
  EXPECT_EQ(static_cast<const std::string&>(a), folder);
  EXPECT_EQ(std::string_view(a), folder);
  EXPECT_EQ(a.size(), folder.size());
  EXPECT_TRUE(a.starts_with("/home/"));

  const SharedText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, SharedText(""));
  EXPECT_EQ(empty.str(), "");
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(SharedTextTest, ComparesAndOrdersAsStdStringDoes) {
  // Byte order, also for bytes above 0x7F, as std::string and std::map order them.
  const std::vector<std::string> texts = {"b", "a", "", "ab", "Z", "\xC3\xA9", "\xE4\xB8\xAD", "a"};
  std::vector<std::string> plain = texts;
  std::vector<SharedText> shared(texts.begin(), texts.end());
  // std::sort may swap equal elements, but the two "a" texts cannot be told apart, so both lists
  // still match index by index.
  std::sort(plain.begin(), plain.end());
  std::sort(shared.begin(), shared.end());
  ASSERT_EQ(plain.size(), shared.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(shared[i], plain[i]);
    EXPECT_EQ(plain[i], shared[i]);
    for (const std::string& other : texts) {
      EXPECT_EQ(shared[i] < SharedText(other), plain[i] < other) << plain[i] << " / " << other;
      EXPECT_EQ(shared[i] == other, plain[i] == other);
      EXPECT_EQ(shared[i] != other.c_str(), plain[i] != other);
    }
  }
}

TEST(SharedTextTest, ChangingOneHolderLeavesEveryOtherHolderOfTheSameText) {
  std::vector<SharedText> keywords(3, SharedText("birds"));
  keywords[1] = "sunset";
  EXPECT_EQ(keywords[0], "birds");
  EXPECT_EQ(keywords[1], "sunset");
  EXPECT_EQ(keywords[2], "birds");
  EXPECT_EQ(keywords[0].data(), keywords[2].data());
}

TEST(SharedTextTest, ThreadsInterningTheSameTextsShareEntries) {
  // Many threads meet the same few texts (as a parallel catalog load does) and some of their own.
  constexpr int threads = 8;
  // One list per thread, made before the first thread starts: each worker writes only its own
  // element, so no lock is needed.
  std::vector<std::vector<const char*>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &seen] {
      for (int i = 0; i < 2000; ++i) {
        const SharedText common("Portfolio " + std::to_string(i % 20));
        const SharedText own("thread " + std::to_string(t) + " " + std::to_string(i % 7));
        EXPECT_EQ(own.str(), "thread " + std::to_string(t) + " " + std::to_string(i % 7));
        // Over the first 20 rounds i % 20 is i, so each list holds the addresses of "Portfolio 0"
        // to "Portfolio 19" in the same order and can be compared whole.
        if (i < 20) {
          seen[t].push_back(common.data());
        }
      }
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  for (int t = 1; t < threads; ++t) {
    EXPECT_EQ(seen[t], seen[0]);
  }
}

TEST(SharedTextTest, TextMapsIterateAndWriteInKeyOrderAndKeepTheFirstOfARepeatedKey) {
  TextMap<int> values;
  values["orange"] = 2;
  values["blue"] = 1;
  values["red"] = 3;
  EXPECT_EQ(values.erase("orange"), 1u);
  EXPECT_EQ(values.erase("orange"), 0u);
  values["aqua"] = 4;
  EXPECT_EQ(ostrel::toJson(values), R"({"aqua":4,"blue":1,"red":3})");
  EXPECT_EQ(values.at("red"), 3);
  EXPECT_THROW((void)values.at("green"), std::out_of_range);
  EXPECT_FALSE(values.contains("green"));

  // In the first text "b" comes with 1 and then with 3; the 1 stays, and writing puts "a" ahead of
  // it. The second text is already in written form.
  for (const std::string text : {R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":1})"}) {
    const auto read = ostrel::fromJson<TextMap<int>>(text);
    EXPECT_EQ(ostrel::toJson(read), R"({"a":2,"b":1})") << text;
  }
  // The scan reads written maps and leaves a repeated key to the general reading above.
  TextMap<int> scanned;
  EXPECT_TRUE(ostrel::scanJson(R"({"a":2,"b":1})", scanned));
  EXPECT_EQ(scanned, ostrel::fromJson<TextMap<int>>(R"({"a":2,"b":1})"));
  EXPECT_FALSE(ostrel::scanJson(R"({"b":1,"b":3})", scanned));
}

} // namespace
