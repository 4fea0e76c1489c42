// Dates as the catalog stores them. This file is compiled with the GNU dialect (see
// tests/CMakeLists.txt), where the compiler predefines `unix` as a macro: the core headers must
// still compile there, so no member may be called `unix`.

#include "ostrel/base/Date.hpp"

#include "ostrel/model/Models.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using ostrel::Date;

TEST(DateTest, UnixSecondsAreOffsetFromTheCatalogEpoch) {
  EXPECT_EQ(Date::fromUnix(978307200.0).seconds, 0.0);
  EXPECT_EQ(Date{0}.unixSeconds(), 978307200.0);
  EXPECT_EQ(Date::fromUnix(1'700'000'000.5).unixSeconds(), 1'700'000'000.5);
  const std::timespec time{1'000'000'000, 250'000'000};
  EXPECT_EQ(Date::fromTimespec(time).unixSeconds(), 1'000'000'000.25);
  EXPECT_LT(Date{-1}, Date{0});
}

TEST(DateTest, TheSentinelsAreTheFirstDaysOfYearOneAndYear4001) {
  using namespace std::chrono;
  constexpr auto epoch = sys_days{year{2001} / January / 1};
  const auto secondsTo = [&](sys_days day) {
    return static_cast<double>(duration_cast<seconds>(day - epoch).count());
  };
  EXPECT_EQ(Date::distantFuture().seconds, secondsTo(sys_days{year{4001} / January / 1}));
  // 1 January of year 1 as the platform counts it (Julian), two days before the Gregorian one.
  EXPECT_EQ(Date::distantPast().seconds, secondsTo(sys_days{year{1} / January / 1}) - 2 * 86400);
  // Year 69 and year 3998.
  EXPECT_LT(Date::distantPast(), Date::fromUnix(-6e10));
  EXPECT_GT(Date::distantFuture(), Date::fromUnix(6.4e10));
}

} // namespace
