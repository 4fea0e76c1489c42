#include "ostrel/browse/KeyMatcher.hpp"

#include "ostrel/base/Text.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using ostrel::KeyMatcher;

TEST(KeyMatcherTest, FindsTheNeedleWhereverItStands) {
  struct Case {
    std::string key;
    std::string needle;
    bool found;
  };
  const std::string block(16, 'a');
  const std::vector<Case> cases{
      {"", "", true},
      {"abc", "", true},
      {"", "a", false},
      {"ab", "abc", false},
      {"abc", "c", true},
      {"abc", "d", false},
      {"abc", "bc", true},
      {"abc", "abc", true},
      // First and last byte fit, the middle does not.
      {"axxb" + block + "ayyb", "azzb", false},
      {"axxb" + block + "ayyb", "ayyb", true},
      // At the very end, where the last block overlaps the one before.
      {block + block + "xyz", "xyz", true},
      {block + block + "xy", "xyz", false},
      {block + "q" + block, "q" + block, true},
      {block + "q" + block, "q" + block + "a", false},
      // A needle longer than a block.
      {"ab" + block + "cd" + block, block + "cd", true},
      {"/home/me/照片/北京/故宫.jpg\xFF/home/me/照片", "北京", true},
      {"/home/me/照片/北京/故宫.jpg\xFF/home/me/照片", "京/故", true},
      {"/home/me/照片/北京/故宫.jpg\xFF/home/me/照片", "上海", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(KeyMatcher(test.needle).foundIn(test.key), test.found)
        << "'" << test.needle << "' in '" << test.key << "'";
  }
}

// Every key length up to a few blocks, with needles taken from the key at every position and
// length and random needles over the same few letters: the answers of a plain substring search.
TEST(KeyMatcherTest, AgreesWithAPlainSubstringSearch) {
  std::mt19937 random(11);
  const std::string letters = "abc\xE5\x8C";
  const auto randomText = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(letters[random() % letters.size()]);
    }
    return text;
  };
  int checked = 0;
  for (std::size_t length = 0; length <= 70; ++length) {
    const std::string key = randomText(length);
    std::vector<std::string> needles;
    for (std::size_t at = 0; at < length; at += 3) {
      for (const std::size_t size : {1, 2, 3, 5, 17, 40}) {
        needles.push_back(key.substr(at, size));
      }
    }
    for (const std::size_t size : {1, 2, 3, 4, 6}) {
      for (int i = 0; i < 8; ++i) {
        needles.push_back(randomText(size));
      }
    }
    for (const std::string& needle : needles) {
      ASSERT_EQ(KeyMatcher(needle).foundIn(key), ostrel::Text::containsKey(key, needle))
          << "'" << needle << "' in '" << key << "'";
      ++checked;
    }
  }
  EXPECT_GT(checked, 5000);
}

} // namespace
