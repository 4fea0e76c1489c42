// The ISO 8601 date module: the forms it reads (with and without a fraction, "Z" and offsets),
// the ones it refuses (a missing field, a separator of another form, a day the month lacks),
// the option that requires a fraction, and the text it writes.
#include "ostrel/base/IsoDate.hpp"

#include <gtest/gtest.h>

namespace {

using ostrel::Date;
using ostrel::formatIsoDate;
using ostrel::parseIsoDate;

// 2025-03-07T08:05:09Z as Unix seconds.
constexpr double march7 = 1741334709;

// An offset is subtracted from the local time to reach UTC: 16:05:09 at +0800 and 03:35:09 at
// -0430 both come to 08:05:09Z. The last row lies before 1970, so its Unix seconds are negative.
TEST(IsoDateTest, ReadsTheInternetForm) {
  struct Case {
    const char* text;
    double unixSeconds;
  };
  const Case cases[] = {
      {"2025-03-07T08:05:09Z", march7},
      {"2025-03-07T08:05:09.123Z", march7 + 0.123},
      {"2025-03-07T08:05:09.5Z", march7 + 0.5},
      {"2025-03-07T08:05:09.123456789Z", march7 + 0.123456789},
      {"2025-03-07T16:05:09.000+0800", march7},
      {"2025-03-07T16:05:09+08:00", march7},
      {"2025-03-07T03:35:09.000-0430", march7},
      {"2024-02-29T00:00:00.000Z", 1709164800},
      {"1969-12-31T23:59:59.000Z", -1},
  };
  for (const Case& c : cases) {
    const auto date = parseIsoDate(c.text);
    // Stops the test at an empty result, which the next line would otherwise dereference.
    ASSERT_TRUE(date) << c.text;
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so a fraction such as .123 cannot be
    // expected back exactly. The tolerance is about four such steps.
    EXPECT_NEAR(date->unixSeconds(), c.unixSeconds, 1e-6) << c.text;
  }
}

// Several rows sit just past a limit that the accepted forms reach: ten fraction digits where nine
// are read, and 29 February in 2025 where 2024 has one. Hour 24, second 60 and full-width digits
// are refused too.
TEST(IsoDateTest, RefusesOtherForms) {
  for (const char* text : {"",
                           "2025-03-07",
                           "2025-03-07T08:05Z",
                           "2025-03-07 08:05:09Z",
                           "2025/03/07T08:05:09Z",
                           "20250307T080509Z",
                           "2025-03-07T08:05:09",
                           "2025-03-07T08:05:09.Z",
                           "2025-03-07T08:05:09.1234567890Z",
                           "2025-03-07T08:05:09.123",
                           "2025-3-07T08:05:09Z",
                           "2025-02-29T08:05:09Z",
                           "2025-13-01T08:05:09Z",
                           "2025-00-01T08:05:09Z",
                           "2025-03-07T24:00:00Z",
                           "2025-03-07T08:60:09Z",
                           "2025-03-07T08:05:60Z",
                           "2025-03-07T08:05:09Zjunk",
                           "2025-03-07T08:05:09+08",
                           "2025-03-07T08:05:09+2400",
                           "2025-03-07T08:05:09.12a3Z",
                           " 2025-03-07T08:05:09Z",
                           "２０２５-03-07T08:05:09Z"}) {
    EXPECT_FALSE(parseIsoDate(text)) << text;
  }
}

// The option narrows the accepted forms and adds none: a date without a time stays refused.
TEST(IsoDateTest, FractionRequiredRefusesWholeSeconds) {
  const ostrel::IsoDateOptions strict{.fractionRequired = true};
  EXPECT_TRUE(parseIsoDate("2025-03-07T08:05:09.123Z", strict));
  EXPECT_TRUE(parseIsoDate("2025-03-07T08:05:09.1+0100", strict));
  EXPECT_FALSE(parseIsoDate("2025-03-07T08:05:09Z", strict));
  EXPECT_FALSE(parseIsoDate("2025-03-07", strict));
}

TEST(IsoDateTest, WritesWholeSecondsInUtc) {
  // The fraction is cut off, not rounded: 9.999 seconds are written as 09, not 10.
  EXPECT_EQ(formatIsoDate(Date::fromUnix(march7 + 0.999)), "2025-03-07T08:05:09Z");
  EXPECT_EQ(formatIsoDate(Date{0}), "2001-01-01T00:00:00Z");
  EXPECT_EQ(formatIsoDate(Date::fromUnix(-1)), "1969-12-31T23:59:59Z");
  // The last second that a four-digit year can express.
  EXPECT_EQ(formatIsoDate(Date::fromUnix(253402300799)), "9999-12-31T23:59:59Z");
  // What it writes, it reads back.
  EXPECT_EQ(parseIsoDate(formatIsoDate(Date::fromUnix(march7)))->unixSeconds(), march7);
}

} // namespace
