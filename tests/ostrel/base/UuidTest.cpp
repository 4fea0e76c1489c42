/*
 * Checks the text form of random identifiers and which texts parse accepts.
 */
#include "ostrel/base/Uuid.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

namespace {

using ostrel::Uuid;

TEST(UuidTest, RandomIdentifiersAreVersion4AndUpperCase) {
  std::unordered_set<Uuid> seen;
  for (int i = 0; i < 100; ++i) {
    const Uuid id = Uuid::random();
    const std::string text = id.text();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 opens the third group and holds the version digit; index 19 opens the fourth, where
    // the variant bits 10 leave only 8, 9, A or B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string_view("89AB").find(text[19]), std::string_view::npos) << text;
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(UuidTest, ParsesEitherCaseAndRefusesMalformedText) {
  const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(*upper, *lower);
  EXPECT_EQ(lower->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

  // The last two have the full 36 characters, so a length check alone would not refuse them.
  for (const char* bad :
       {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "{E621E1F8-C36C-495A-93FC-0C247A3E6E}"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
}

} // namespace
