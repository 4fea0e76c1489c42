// Months of the timeline: their labels, the zone a date is read in, and the month track of the
// rail, whose full form is capped at 2400 months between its ends.
#include "pelorin/timeline/TimelineMonth.hpp"

#include "pelorin/cloud/FeedCard.hpp"

#include <QTimeZone>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using pelorin::TimelineMonth;

// Unwraps the parse result at once, so each literal passed in has to be a timestamp that parseDate
// accepts.
ostrel::Date at(const char* text) {
  return pelorin::FeedCard::parseDate(text).value();
}

std::vector<std::int64_t> idsOf(const std::vector<TimelineMonth>& months) {
  std::vector<std::int64_t> ids;
  for (const TimelineMonth month : months) {
    ids.push_back(month.id);
  }
  return ids;
}

// Passed explicitly wherever a test builds or reads dates, so the expected months don't depend on
// the zone of the machine running the suite.
const QTimeZone utc = QTimeZone::utc();

TEST(TimelineMonthTest, LabelsArePlainYearAndMonthNumbers) {
  // An id is year × 12 plus the month counted from zero: 2024 × 12 = 24288 is January 2024, and
  // adding 11 gives December. The label adds the one back and pads nothing.
  EXPECT_EQ(TimelineMonth{24288}.label(), "2024年1月");
  EXPECT_EQ(TimelineMonth{24299}.label(), "2024年12月");
  EXPECT_EQ(TimelineMonth{24300}.label(), "2025年1月");
  EXPECT_EQ(TimelineMonth{12}.label(), "1年1月");
  EXPECT_EQ(TimelineMonth{120011}.label(), "10000年12月");
  EXPECT_EQ(TimelineMonth::of(at("2024-01-01T00:00:00Z"), utc), TimelineMonth{24288});
  EXPECT_LT(TimelineMonth{24288}, TimelineMonth{24299});
  EXPECT_EQ(std::hash<TimelineMonth>{}(TimelineMonth{7}), std::hash<TimelineMonth>{}({7}));
}

TEST(TimelineMonthTest, AMonthIsReadInTheUsersZone) {
  // Shanghai is eight hours ahead of UTC, so this instant is already 00:30 on 1 April there.
  const ostrel::Date date = at("2024-03-31T16:30:00Z");
  EXPECT_EQ(TimelineMonth::of(date, utc).label(), "2024年3月");
  EXPECT_EQ(TimelineMonth::of(date, QTimeZone("Asia/Shanghai")).label(), "2024年4月");
  // Without a zone, the system's: the suite also runs under TZ=Asia/Shanghai.
  const char* zone = std::getenv("TZ");
  // The null check comes first because getenv returns null for an unset variable, which a
  // string_view must not be built from.
  const bool shanghai = zone && std::string_view(zone) == "Asia/Shanghai";
  // Any other setting expects March, which holds for system zones less than seven and a half hours
  // ahead of UTC.
  EXPECT_EQ(TimelineMonth::of(date).label(), shanghai ? "2024年4月" : "2024年3月");
  // Just before midnight on the last day stays in its month.
  EXPECT_EQ(TimelineMonth::of(at("2024-03-31T23:59:59.999Z"), utc).label(), "2024年3月");
}

TEST(TimelineMonthTest, TheTrackListsEveryMonthOfAShortSpanAndOnlyTheDatesOfALongOne) {
  const TimelineMonth march24 = TimelineMonth::of(at("2024-03-10T00:00:00Z"), utc);
  // A date `months` months before March 2024, on the 10th.
  const auto before = [&](std::int64_t months) {
    // Undoes the id arithmetic: two months before 24290 is 24288, so year 2024 and remainder 0,
    // which becomes month 1.
    const std::int64_t id = march24.id - months;
    return ostrel::Date::fromUnix(
        static_cast<double>(QDateTime(QDate(static_cast<int>(id / 12), static_cast<int>(id % 12) + 1, 10),
                                      QTime(0, 0), utc)
                                .toSecsSinceEpoch()));
  };
  // Takes the newer end first, as span does, but Range is filled with the older date first.
  const auto range = [&](std::int64_t newer, std::int64_t older) {
    return std::optional(pelorin::TimelineAPI::Range{before(older), before(newer)});
  };
  // Both ends are included and ids fall, newest first: span(0, 2) is 24290, 24289, 24288.
  const auto span = [&](std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = march24.id - from; id >= march24.id - to; --id) {
      ids.push_back(id);
    }
    return ids;
  };
  struct Case {
    const char* name;
    std::vector<ostrel::Date> dates;
    std::optional<pelorin::TimelineAPI::Range> range;
    std::vector<std::int64_t> expected;
  };
  // The two long cases sit on either side of the cap. Ends 2400 months apart still list all 2401
  // months; one month more leaves just the months that hold dates, newest first and each once,
  // though the dates come unsorted and repeat month 7. A range counts towards that distance but
  // adds no month of its own in the short form, so months 0 and 2401 are absent from the last
  // case.
  const std::vector<Case> cases{
      {"nothing", {}, std::nullopt, {}},
      {"a range alone", {}, range(0, 14), span(0, 14)},
      {"March and January", {before(2), before(0)}, std::nullopt, span(0, 2)},
      {"one month thrice", {before(5), before(5), before(5)}, std::nullopt, span(5, 5)},
      {"a range around dates", {before(3)}, range(1, 4), span(1, 4)},
      {"2400 months apart", {before(2400), before(0)}, std::nullopt, span(0, 2400)},
      {"2401 months apart", {before(0), before(2401), before(7), before(7)}, std::nullopt,
       {march24.id, march24.id - 7, march24.id - 2401}},
      {"a long range gives none of its months", {before(9), before(3)}, range(0, 2401),
       {march24.id - 3, march24.id - 9}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(TimelineMonth::track(c.dates, c.range, utc)), c.expected) << c.name;
  }
}

} // namespace
