// The identifier check every id passes before it goes into a service path or query.
#include "pelorin/cloud/CloudActions.hpp"

#include "pelorin/account/CloudFailure.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::CloudActions;

TEST(CloudActionsTest, OnlyAsciiLettersDigitsHyphensAndUnderscoresMakeAnIdentifier) {
  for (const char* valid :
       {"a", "Z", "0", "-", "_", "photo_1-A", "9f1c2e4a-7b3d-4c2a-9e1f-0a1b2c3d4e5f",
        "9F1C2E4A-7B3D-4C2A-9E1F-0A1B2C3D4E5F"}) {
    EXPECT_TRUE(CloudActions::validID(valid)) << valid;
  }
  EXPECT_TRUE(CloudActions::validID(std::string(10000, 'a')));
  for (const char* invalid : {"",    " ",   "a b",       "a/b", "a.b", ".",     "..",  "a%2F",
                              "%",   "é",   "e\xCC\x81", "１",  "٣",   "a\r\n", "a\n", "a\t",
                              "a?b", "a#b", "a&b",       "a+b", "a=b", "a:b",   "a@b", "\xFF"}) {
    EXPECT_FALSE(CloudActions::validID(invalid)) << invalid;
  }
  EXPECT_FALSE(CloudActions::validID(std::string_view("a\0b", 3)));
}

TEST(CloudActionsTest, ACloudFailureCarriesItsMessage) {
  const pelorin::CloudFailure failure("无效的云端记录");
  EXPECT_EQ(failure.message, "无效的云端记录");
  EXPECT_STREQ(failure.what(), "无效的云端记录");
}

} // namespace
