// The timeline pager against the stand-in over real TLS, the journal counting the pages it
// reads: plain starts and seeks, runs that supersede each other, failures that keep the last
// good state, fruitless pages, offsets that shift between two reads, a session that ends
// mid-run, the month track with and without a range, and a pager dropped while a page is held.
#include "pelorin/timeline/TimelinePager.hpp"

#include "ostrel/base/IsoDate.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/Organizations.hpp"
#include "support/TimelineRequests.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

using pelorin::TimelineItem;
using pelorin::TimelineMonth;
using pelorin::TimelinePager;
using pelorin::TimelineScope;

const pelorin::TimelineOrganization club{"abc", "晨光摄影社"};
const pelorin::TimelineOrganization quiet{"nod", "无日期社"};
const TimelineScope personal{true, std::nullopt};
const TimelineScope both{true, club};
const QTimeZone utc = QTimeZone::utc();
constexpr standin::Millis day = support::timelineDay;

std::vector<std::string> idsOf(const std::vector<TimelineItem>& items) {
  std::vector<std::string> ids;
  for (const TimelineItem& item : items) {
    ids.push_back(item.id());
  }
  return ids;
}

TimelineMonth monthAgo(standin::Millis days) {
  return support::monthAgo(days, utc);
}

// Anna's personal timeline: P00 to P27 a week apart from a day ago, then U1 to U3 without a
// date; the club's: O00 to O11 a fortnight apart from three days ago; the quiet club's two
// memories have no date.
class TimelinePagerTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    harness->store().write([&](standin::Database& database) {
      support::addOrganization(database, club.id, club.name);
      support::addOrganization(database, quiet.id, quiet.name);
      support::addMembership(database, "ms1", club.id, anna_.id, "VIEWER");
      support::addMembership(database, "ms2", quiet.id, anna_.id, "VIEWER");
    });
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    photo_ = standin::seedPhoto(harness->store(), anna_.id, seed).photoId;
    support::seedTimelineLayout(harness->store(), anna_.id, photo_, club.id, quiet.id);
  }

  void memory(support::StandinHarness& harness, std::string id,
              std::optional<std::string> organization, std::optional<int> daysAgo) {
    support::seedTimelineMemory(harness->store(), anna_.id, photo_, std::move(id),
                                std::move(organization), daysAgo);
  }

  std::unique_ptr<TimelinePager> pager(TimelineScope scope) {
    signedIn();
    auto made = std::make_unique<TimelinePager>(account(), std::move(scope), utc);
    QObject::connect(made.get(), &TimelinePager::itemsChanged, [this] { ++itemSignals_; });
    return made;
  }

  // The page requests sent since the journal was last cleared, as "p<offset>" and "o<offset>".
  std::vector<std::string> pages() const { return support::timelinePages(journal()); }

  // Runs the pager's current run to its end (with the coalesced signals delivered).
  static void settle(const TimelinePager& pager) {
    ASSERT_TRUE(support::waitUntil([&] { return !pager.busy(); }));
    QCoreApplication::processEvents();
  }

  std::size_t holdPages(int times) { return support::holdTimelinePages(standin().hostile(), times); }
  bool held(std::size_t rule, int occurrence) {
    return support::waitUntil([&] {
      return standin().hostile().waitHeld(rule, occurrence, std::chrono::milliseconds(0));
    });
  }

  // A page body answered in place of the stand-in's.
  void answerPages(const std::string& body, int from, int times) {
    hostile("method=GET path=/api/timeline from=" + std::to_string(from) +
            " times=" + std::to_string(times) + " status=200 body=" + accounttest::encoded(body));
  }

  std::string photo_;
  int itemSignals_ = 0;
};

TEST_F(TimelinePagerTest, TheFirstStartReadsUntilSomethingIsReleased) {
  auto timeline = pager(both);
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(timeline->more());
  timeline->start();
  EXPECT_TRUE(timeline->busy());
  settle(*timeline);
  // The personal page alone releases nothing: the club's first page is read too.
  EXPECT_EQ(pages(), (std::vector<std::string>{"p0", "o0"}));
  EXPECT_EQ(idsOf(timeline->items()),
            (std::vector<std::string>{"P00", "O00", "P01", "P02", "O01", "P03", "P04", "O02",
                                      "P05", "P06", "O03", "P07", "P08", "O04", "P09"}));
  EXPECT_EQ(itemSignals_, 1);
  EXPECT_TRUE(timeline->more());
  EXPECT_EQ(timeline->error(), std::nullopt);
  EXPECT_EQ(timeline->track().front(), monthAgo(1));
  EXPECT_EQ(timeline->track().back(), monthAgo(64));

  // Plain starts while busy do nothing; a start with a month replaces the running run.
  standin().journal().clear();
  const std::size_t rule = holdPages(1);
  timeline->start();
  ASSERT_TRUE(held(rule, 1));
  timeline->start();
  EXPECT_EQ(timeline->seeking(), std::nullopt);
  std::vector<std::string> scrolled;
  timeline->start(false, monthAgo(100), [&](const std::string& id) { scrolled.push_back(id); });
  EXPECT_EQ(timeline->seeking(), monthAgo(100));
  EXPECT_TRUE(timeline->busy());
  settle(*timeline);
  standin().hostile().clear();
  ASSERT_TRUE(support::waitUntil([&] { return pages().size() == 2; }));
  EXPECT_EQ(pages(), (std::vector<std::string>{"p10", "p10"}));
  ASSERT_EQ(scrolled.size(), 1u);
  const auto target = TimelinePager::destination(monthAgo(100), timeline->items(), utc);
  ASSERT_TRUE(target);
  EXPECT_EQ(scrolled[0], target->id());
  EXPECT_LE(TimelineMonth::of(*target->date(), utc), monthAgo(100));
  EXPECT_EQ(timeline->seeking(), std::nullopt);
}

TEST_F(TimelinePagerTest, ASeekReadsOnUntilItsMonthThenPublishesOnceAndScrolls) {
  auto timeline = pager(personal);
  std::vector<std::string> scrolled;
  const auto scroll = [&](const std::string& id) { scrolled.push_back(id); };
  const TimelineMonth sought = monthAgo(1 + 7 * 17);
  timeline->start(false, sought, scroll);
  settle(*timeline);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p0", "p10"}));
  EXPECT_EQ(itemSignals_, 1);
  ASSERT_EQ(scrolled.size(), 1u);
  // The first row of that month or earlier.
  const auto& items = timeline->items();
  const auto first = std::find_if(items.begin(), items.end(), [&](const TimelineItem& item) {
    return TimelineMonth::of(*item.date(), utc) <= sought;
  });
  ASSERT_NE(first, items.end());
  EXPECT_EQ(scrolled[0], first->id());
  EXPECT_NE(first, items.begin());

  // A month already loaded: nothing read, the scroll at once.
  standin().journal().clear();
  timeline->start(false, monthAgo(30), scroll);
  ASSERT_EQ(scrolled.size(), 2u);
  EXPECT_FALSE(timeline->busy());
  EXPECT_TRUE(pages().empty());

  // Older than everything: the seek stops at the undated rows, which end the page that holds
  // them, and scrolls to the oldest dated row.
  timeline->start(false, monthAgo(1000), scroll);
  settle(*timeline);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p20"}));
  EXPECT_EQ(idsOf(timeline->items()).back(), "U2");
  EXPECT_TRUE(timeline->more());
  ASSERT_EQ(scrolled.size(), 3u);
  EXPECT_EQ(scrolled[2], "P27");
}

TEST_F(TimelinePagerTest, ASeekPastTheEndScrollsToTheOldestDatedRowOrNowhere) {
  auto shared = pager({false, club});
  std::vector<std::string> scrolled;
  const auto scroll = [&](const std::string& id) { scrolled.push_back(id); };
  shared->start(false, monthAgo(1000), scroll);
  settle(*shared);
  EXPECT_EQ(pages(), (std::vector<std::string>{"o0", "o10"}));
  EXPECT_EQ(shared->items().size(), 12u);
  EXPECT_FALSE(shared->more());
  EXPECT_EQ(scrolled, (std::vector<std::string>{"O11"}));
  // Nothing left: a plain start sends nothing.
  standin().journal().clear();
  shared->start();
  EXPECT_FALSE(shared->busy());
  EXPECT_TRUE(pages().empty());

  auto undated = pager({false, quiet});
  undated->start(false, monthAgo(5), scroll);
  settle(*undated);
  EXPECT_EQ(idsOf(undated->items()), (std::vector<std::string>{"Q1", "Q2"}));
  EXPECT_EQ(scrolled.size(), 1u);
  EXPECT_TRUE(undated->track().empty());
  EXPECT_EQ(TimelinePager::destination(monthAgo(5), {}, utc), std::nullopt);
}

TEST_F(TimelinePagerTest, AnotherMonthReplacesASeekWhosePagesAreNotKept) {
  auto timeline = pager(both);
  const std::size_t rule = holdPages(1);
  std::vector<std::string> scrolled;
  timeline->start(false, monthAgo(200), [&](const std::string& id) { scrolled.push_back(id); });
  ASSERT_TRUE(held(rule, 1));
  // Load-more during a seek does nothing.
  timeline->start();
  EXPECT_EQ(timeline->seeking(), monthAgo(200));
  timeline->start(false, monthAgo(20), [&](const std::string& id) { scrolled.push_back("2:" + id); });
  EXPECT_EQ(timeline->seeking(), monthAgo(20));
  settle(*timeline);
  standin().hostile().clear();
  // The second seek read from the start again (the journal has the released request too).
  ASSERT_TRUE(support::waitUntil([&] { return pages().size() == 3; }));
  auto sent = pages();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"o0", "p0", "p0"}));
  EXPECT_EQ(timeline->items().size(), 15u);
  ASSERT_EQ(scrolled.size(), 1u);
  EXPECT_EQ(scrolled[0].substr(0, 2), "2:");
  EXPECT_EQ(itemSignals_, 1);
}

TEST_F(TimelinePagerTest, AFailedSeekKeepsTheLastGoodStateAndShowsItsText) {
  auto timeline = pager(both);
  timeline->start();
  settle(*timeline);
  const auto items = timeline->items();
  const auto track = timeline->track();
  standin().journal().clear();
  // The seek's third page fails.
  hostile("method=GET path=/api/timeline from=3 times=1 status=500");
  std::vector<std::string> scrolled;
  timeline->start(false, monthAgo(1000), [&](const std::string& id) { scrolled.push_back(id); });
  settle(*timeline);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p10", "p20", "o10"}));
  EXPECT_EQ(timeline->items(), items);
  EXPECT_EQ(timeline->track(), track);
  EXPECT_TRUE(timeline->more());
  EXPECT_EQ(timeline->error(), QStringLiteral("请求失败（500）"));
  EXPECT_FALSE(timeline->busy());
  EXPECT_EQ(timeline->seeking(), std::nullopt);
  EXPECT_TRUE(scrolled.empty());
  // A retry reads the same pages again and clears the text.
  standin().journal().clear();
  timeline->start();
  EXPECT_EQ(timeline->error(), std::nullopt);
  settle(*timeline);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p10"}));
}

TEST_F(TimelinePagerTest, RepliesThatCannotBeUsedShowTheirText) {
  struct Case {
    std::string rule;
    const char* text;
  };
  const std::vector<Case> cases{
      {"method=GET path=/api/timeline not-json", "时间线数据无法读取"},
      {"method=GET path=/api/timeline status=200 body=" +
           accounttest::encoded(R"({"events":[{"id":"X1","organizationId":"abc"}],"hasMore":true})"),
       "时间线范围已变化，请刷新"},
  };
  for (const Case& c : cases) {
    auto timeline = pager(personal);
    hostile(c.rule);
    timeline->start();
    settle(*timeline);
    EXPECT_EQ(timeline->error(), QString::fromUtf8(c.text));
    EXPECT_TRUE(timeline->items().empty());
    EXPECT_TRUE(timeline->more());
  }
}

TEST_F(TimelinePagerTest, FivePagesInARowThatAddNothingEndTheRun) {
  auto timeline = pager(personal);
  timeline->start();
  settle(*timeline);
  ASSERT_EQ(timeline->items().size(), 10u);
  const std::string again =
      R"({"events":[{"id":"P00","title":"P00","timeStart":")" +
      ostrel::formatIsoDate(ostrel::Date::fromUnix((support::harnessStart - day) / 1000.0)) +
      R"("}],"hasMore":true})";
  // Four fruitless pages, then one with a new memory: the run goes on and ends normally.
  answerPages(again, 1, 4);
  answerPages(R"({"events":[{"id":"N1","title":"N1","timeStart":"2020-01-01T00:00:00Z"}],)"
              R"("hasMore":true})",
              5, 1);
  standin().journal().clear();
  timeline->start();
  settle(*timeline);
  EXPECT_EQ(pages(), (std::vector<std::string>{"p10", "p20", "p30", "p40", "p50"}));
  EXPECT_EQ(timeline->error(), std::nullopt);
  EXPECT_EQ(idsOf(timeline->items()).back(), "N1");

  // Five in a row: given up, what was read published, more pages still offered.
  standin().hostile().clear();
  answerPages(again, 1, 5);
  standin().journal().clear();
  itemSignals_ = 0;
  timeline->start();
  settle(*timeline);
  EXPECT_EQ(pages().size(), 5u);
  EXPECT_EQ(timeline->error(), QStringLiteral("未收到新的回忆"));
  EXPECT_TRUE(timeline->more());
  EXPECT_EQ(itemSignals_, 1);
  EXPECT_EQ(timeline->items().size(), 11u);
}

TEST_F(TimelinePagerTest, OffsetsThatShiftBetweenTwoReadsKeepEachCardOnce) {
  auto timeline = pager(personal);
  timeline->start();
  settle(*timeline);
  // A new memory at the top moves every later one down by one: P09 comes again.
  memory(*harness_, "NEW", std::nullopt, 0);
  timeline->start();
  settle(*timeline);
  const auto ids = idsOf(timeline->items());
  EXPECT_EQ(ids.size(), 19u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(ids.back(), "P18");
}

TEST_F(TimelinePagerTest, ASessionThatEndsMidRunPublishesNothing) {
  auto timeline = pager(both);
  const std::size_t rule = holdPages(0);
  timeline->start();
  ASSERT_TRUE(held(rule, 1));
  fixtures::await(account().clearSession(false));
  standin().hostile().clear();
  settle(*timeline);
  EXPECT_TRUE(timeline->items().empty());
  EXPECT_EQ(timeline->error(), std::nullopt);
  EXPECT_EQ(itemSignals_, 0);
}

TEST_F(TimelinePagerTest, TheTrackIsBuiltWithOrWithoutARange) {
  auto timeline = pager(personal);
  timeline->start();
  settle(*timeline);
  hostile("method=GET path=/api/timeline/range status=500");
  fixtures::await(timeline->loadRange());
  EXPECT_EQ(timeline->track().front(), monthAgo(1));
  EXPECT_EQ(timeline->track().back(), monthAgo(64));
  // The range reaches the oldest memory.
  fixtures::await(timeline->loadRange());
  EXPECT_EQ(timeline->track().front(), monthAgo(1));
  EXPECT_EQ(timeline->track().back(), monthAgo(1 + 7 * 27));
}

TEST_F(TimelinePagerTest, APagerDroppedWhileAPageIsHeldLeavesNothingBehind) {
  auto timeline = pager(both);
  const std::size_t rule = holdPages(1);
  timeline->start(false, monthAgo(100), [](const std::string&) { ADD_FAILURE(); });
  ASSERT_TRUE(held(rule, 1));
  timeline.reset();
  standin().hostile().clear();
  // Another pager runs to its end meanwhile: the dropped one's request has come back by then.
  auto next = pager(personal);
  next->start();
  settle(*next);
  EXPECT_EQ(next->items().size(), 10u);
}

} // namespace
