// The text forms every answer of the service uses: timestamps with milliseconds in UTC and
// unpadded base64url (tokens and cursors), which must decode only from its one canonical form.
#include "standin/base/Encoding.hpp"

#include "standin/base/Clock.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EncodingTest, TimestampsCarryMillisecondsInUtc) {
  EXPECT_EQ(standin::formatTimestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(standin::formatTimestamp(1'741'334'709'123), "2025-03-07T08:05:09.123Z");
  EXPECT_EQ(standin::formatTimestamp(951'782'400'007), "2000-02-29T00:00:00.007Z");
  EXPECT_EQ(standin::formatTimestamp(253'402'300'799'999), "9999-12-31T23:59:59.999Z");
}

TEST(EncodingTest, Base64urlIsUnpaddedAndCanonical) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(standin::base64url(item.bytes), item.text);
    EXPECT_EQ(standin::fromBase64url(item.text), item.bytes);
  }
  for (const char* bad : {"Zg==", "Z", "Zh", "Zm+v", "Zm/v", "Zm9v!"}) {
    EXPECT_FALSE(standin::fromBase64url(bad).has_value()) << bad;
  }
  EXPECT_EQ(standin::percentDecode("%2e%2E/a%20b"), "../a b");
  EXPECT_FALSE(standin::percentDecode("%2").has_value());
  EXPECT_FALSE(standin::percentDecode("%zz").has_value());
}

} // namespace
