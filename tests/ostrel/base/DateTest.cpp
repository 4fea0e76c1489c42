// Dates as the catalog stores them. This file is compiled with the GNU dialect (see
// tests/CMakeLists.txt), where the compiler predefines `unix` as a macro: the core headers must
// still compile there, so no member may be called `unix`.

#include "ostrel/base/Date.hpp"

#include "ostrel/model/Models.hpp"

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

} // namespace
