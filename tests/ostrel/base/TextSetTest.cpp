/*
 * Holds TextSet to the behaviour of std::set over strings, then checks its copies, moves and JSON
 * form. Both kinds of set are turned into plain string vectors by the texts overloads, so contents
 * and order are compared together. The JSON cases go through the general reader and the scan,
 * which must agree on good input and both refuse bad input, one by throwing and the other by
 * returning false.
 */
#include "ostrel/base/TextSet.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonCursor.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using ostrel::SharedText;
using ostrel::TextSet;

std::vector<std::string> texts(const TextSet& set) {
  return std::vector<std::string>(set.begin(), set.end());
}

std::vector<std::string> texts(const std::set<std::string>& set) {
  return std::vector<std::string>(set.begin(), set.end());
}

using Texts = std::vector<std::string>;

TEST(TextSetTest, InsertsAndErasesAsAStdSetOfTexts) {
  // The same steps on a std::set and a TextSet, compared after each: byte order (also above
  // 0x7F), each text once, the answers of insert and erase.
  struct Step {
    bool insert;
    std::string text;
  };
  // The steps erase "flag" before it exists and "color" twice, so erase also has to answer 0. Once
  // "rating" is erased both sets are empty, and the last step inserts into a set that has been
  // emptied.
  const std::vector<Step> steps = {
      {true, "rating"},  {true, "color"},     {true, "rating"},   {true, ""},
      {true, "\xC3\xA9"}, {true, "Rating"},    {false, "flag"},    {true, "flag"},
      {false, "color"},  {false, "color"},    {true, "keywords"}, {false, ""},
      {true, "a"},       {false, "\xC3\xA9"}, {false, "Rating"},  {false, "a"},
      {false, "flag"},   {false, "keywords"}, {false, "rating"},  {true, "color"},
  };
  std::set<std::string> model;
  TextSet set;
  for (const Step& step : steps) {
    if (step.insert) {
      const bool added = model.insert(step.text).second;
      const auto [at, inserted] = set.insert(step.text);
      EXPECT_EQ(inserted, added) << step.text;
      // The iterator points to the text whether or not it was added: the second "rating" gives
      // false but still its entry.
      EXPECT_EQ(*at, step.text);
    } else {
      EXPECT_EQ(set.erase(step.text), model.erase(step.text)) << step.text;
    }
    EXPECT_EQ(texts(set), texts(model)) << step.text;
    EXPECT_EQ(set.size(), model.size());
    EXPECT_EQ(set.empty(), model.empty());
    for (const char* probe : {"rating", "color", "flag", "", "zzz"}) {
      EXPECT_EQ(set.contains(probe), model.contains(probe)) << probe;
    }
  }
  EXPECT_EQ(texts(TextSet{"rating", "color", "rating", "b"}), (Texts{"b", "color", "rating"}));
  EXPECT_EQ(TextSet({"rating", "color"}), (std::set<SharedText>{"color", "rating"}));
  EXPECT_FALSE(TextSet({"rating"}) == (std::set<SharedText>{"color", "rating"}));
}

TEST(TextSetTest, CopiesAreDeepAndAMoveLeavesNothing) {
  TextSet first = {"rating", "color"};
  TextSet copy = first;
  copy.insert("flag");
  first.erase("color");
  EXPECT_EQ(texts(first), Texts{"rating"});
  EXPECT_EQ(texts(copy), (Texts{"color", "flag", "rating"}));
  copy = first;
  EXPECT_EQ(copy, first);
  // The reference makes the next line a self-assignment, which must not clear the set before
  // reading it.
  const TextSet& same = copy;
  copy = same;
  EXPECT_EQ(texts(copy), Texts{"rating"});

  TextSet moved = std::move(copy);
  EXPECT_TRUE(copy.empty()); // a moved-from set is empty
  EXPECT_EQ(moved, first);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.begin(), moved.end());
}

TEST(TextSetTest, JsonIsASortedArrayReadInAnyOrderByBothReaders) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([])", R"([])"},
      {R"(["rating","color"])", R"(["color","rating"])"},
      {R"(["rating","rating","color","rating"])", R"(["color","rating"])"},
      {R"(["j","i","h","g","f","e","d","c","b","a","a"])",
       R"(["a","b","c","d","e","f","g","h","i","j"])"},
  };
  for (const auto& [text, written] : cases) {
    const auto read = ostrel::fromJson<TextSet>(text);
    EXPECT_EQ(ostrel::toJson(read), written) << text;
    // Starts with content, so the comparison below fails if the scan adds to the set instead of
    // replacing what it held.
    TextSet scanned = {"left over"};
    ASSERT_TRUE(ostrel::scanJson(text, scanned)) << text;
    EXPECT_EQ(scanned, read) << text;
  }
  // A wrong element after a good one, an object, an unclosed array, and null, which does not count
  // as an empty set.
  for (const std::string bad : {R"(["a",1])", R"({"a":1})", R"(["a")", "null"}) {
    TextSet scanned;
    EXPECT_FALSE(ostrel::scanJson(bad, scanned)) << bad;
    EXPECT_THROW(ostrel::fromJson<TextSet>(bad), ostrel::JsonError) << bad;
  }
}

} // namespace
