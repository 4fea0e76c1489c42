#include "ostrel/base/SharedValue.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel::SharedValue;

struct Settings {
  double amount = 0;
  std::vector<std::string> names;
  bool operator==(const Settings&) const = default;
};

TEST(SharedValueTest, ReadsLikeAnOptionalAndCopiesKeepTheirOwnValue) {
  SharedValue<Settings> value;
  EXPECT_FALSE(value.has_value());
  EXPECT_FALSE(value);
  EXPECT_EQ(value, std::nullopt);
  EXPECT_EQ(value.value_or(Settings{1, {}}).amount, 1);
  EXPECT_THROW((void)value.value(), std::bad_optional_access);

  value = Settings{0.5, {"a"}};
  SharedValue<Settings> copy = value;
  EXPECT_EQ(copy, value);
  EXPECT_EQ(&*copy, &*value) << "copies share the one value";

  // Every change makes a value of its own; the other copy keeps what it had.
  copy.emplace().amount = 2;
  EXPECT_EQ(copy->amount, 2);
  EXPECT_EQ(value->amount, 0.5);
  EXPECT_EQ(value->names, std::vector<std::string>{"a"});
  SharedValue<Settings> third = value;
  value.reset();
  EXPECT_FALSE(value);
  EXPECT_EQ(third->names, std::vector<std::string>{"a"});
  const SharedValue<Settings>& same = third;
  third = same;
  EXPECT_EQ(third->amount, 0.5);
  SharedValue<Settings> moved = std::move(third);
  EXPECT_EQ(moved->amount, 0.5);
  EXPECT_FALSE(third); // a moved-from value is absent
}

TEST(SharedValueTest, ComparesValuesNotPlaces) {
  const SharedValue<Settings> a = Settings{1, {"x"}};
  const SharedValue<Settings> b = Settings{1, {"x"}};
  EXPECT_NE(&*a, &*b);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, SharedValue<Settings>(Settings{1, {"y"}}));
  EXPECT_NE(a, SharedValue<Settings>());

  // A value unequal to itself stays so, even against a copy that shares it.
  const SharedValue<double> notANumber = std::numeric_limits<double>::quiet_NaN();
  const SharedValue<double> sameNode = notANumber;
  EXPECT_NE(notANumber, sameNode);
}

TEST(SharedValueTest, ShareReusesAnEqualValueTheThreadSharedLately) {
  const Settings first{1, {"a", "b"}};
  const Settings second{2, {}};
  std::vector<SharedValue<Settings>> values(6);
  values[0].share(first);
  values[1].share(second);
  values[2].share(first);
  values[3].share(Settings{1, {"a", "b"}});
  values[4].share(second);
  EXPECT_EQ(&*values[0], &*values[2]);
  EXPECT_EQ(&*values[0], &*values[3]);
  EXPECT_EQ(&*values[1], &*values[4]);
  EXPECT_NE(&*values[0], &*values[1]);
  EXPECT_EQ(*values[3], first);

  // Shared values outlive every holder but the last; a NaN is never found equal, so never reused.
  values[0].reset();
  values[2] = Settings{3, {}};
  EXPECT_EQ(*values[3], first);
  SharedValue<double> a, b;
  a.share(std::nan(""));
  b.share(std::nan(""));
  EXPECT_NE(&*a, &*b);

  // Another thread shares its own.
  const Settings* seen = nullptr;
  std::thread([&] {
    SharedValue<Settings> there;
    there.share(first);
    seen = &*there;
    values[5] = there;
  }).join();
  EXPECT_NE(seen, &*values[3]);
  EXPECT_EQ(&*values[5], seen);
  EXPECT_EQ(*values[5], first);
}

} // namespace
