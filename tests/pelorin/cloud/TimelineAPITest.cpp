// The timeline calls over real TLS against the stand-in, its journal judging what was sent: the
// paging refusals that send nothing, the exact paths of each source, organizations filtered,
// ranges and pages of both sources joined, both requests in flight together, a failing personal
// source closing the organization's connection, a session that ends mid-page, and the card of a
// created memory.
#include "pelorin/cloud/TimelineAPI.hpp"

#include "fixtures/Await.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/TimelineRequests.hpp"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using pelorin::TimelineAPI;
using pelorin::TimelineOrganization;
using pelorin::TimelinePage;
using pelorin::TimelineScope;

// The id and name match the 'abc' row that prepareService inserts, where Anna is an active member.
// The name counts too: the organizations test compares the whole value and idsOf prints it.
const TimelineOrganization club{"abc", "晨光摄影社"};

// Adds the organization's name after an "@", so one list of strings checks both order and source:
// a personal memory stays "p2", while one of the club becomes "o1@晨光摄影社".
std::vector<std::string> idsOf(const TimelinePage& page) {
  std::vector<std::string> ids;
  for (const auto& item : page.items) {
    ids.push_back(item.id() + (item.organization() ? "@" + *item.organization() : ""));
  }
  return ids;
}

TEST(TimelineCreatedCardTest, OnlyASuccessWithAUsableMemoryMakesTheCard) {
  const auto hosts = pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild());
  const auto card = TimelineAPI::createdCard(
      R"({"success":true,"memory":{"id":"m1","title":"新回忆","photoCount":0}})", hosts);
  EXPECT_EQ(card.id(), "m1");
  EXPECT_EQ(card.title(), "新回忆");
  EXPECT_TRUE(card.privateFeed());
  for (const char* reply :
       {R"({"success":false,"memory":{"id":"m1"}})", R"({"success":true,"memory":{"id":"m.1"}})",
        R"({"success":true,"memory":{"title":"无标识"}})"}) {
    try {
      TimelineAPI::createdCard(reply, hosts);
      ADD_FAILURE() << reply;
    } catch (const pelorin::CloudFailure& failure) {
      EXPECT_EQ(failure.message, "未能确认新回忆") << reply;
    }
  }
  // The last reply says success is false and also has a numeric id. It still throws JsonError, so
  // the reply's types are judged before its success flag.
  for (const char* reply : {R"({"success":true})", R"({"success":"yes","memory":{"id":"m1"}})",
                            R"({"success":false,"memory":{"id":7}})"}) {
    EXPECT_THROW(TimelineAPI::createdCard(reply, hosts), ostrel::JsonError) << reply;
  }
}

class TimelineAPITest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    // Bob only serves the test that changes accounts. He has no memories and no membership.
    bob_ = harness->accounts().createUser("bob@example.com", "Bob", "bob words");
    harness->store().write([&](standin::Database& database) {
      database.run(
          "INSERT INTO organizations(id, name, created_at) VALUES('abc', '晨光摄影社', 0)");
      database.run("INSERT INTO organizations(id, name, created_at) VALUES('other', '别家', 0)");
      // Anna's only membership is in 'abc'. Having none in 'other' is what makes its range answer
      // 404 later on.
      database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                   "created_at) VALUES('ms1', 'abc', ?, 'VIEWER', 'ACTIVE', 0)",
                   {anna_.id});
    });
    auto& store = harness->store();
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 48, 32, 1);
    const std::string photo = standin::seedPhoto(store, anna_.id, seed).photoId;
    // Each memory belongs to Anna and uses its id as its title, including x1 in the organization
    // she is not a member of. All of them share the one seeded photo.
    const auto memory = [&](std::string id, std::optional<std::string> organization,
                            std::optional<standin::Millis> start) {
      standin::MemoryRecord record;
      record.id = std::move(id);
      record.userId = anna_.id;
      record.organizationId = std::move(organization);
      record.title = record.id;
      record.timeStart = start;
      record.photoIds = {photo};
      standin::seedMemory(store, std::move(record));
    };
    constexpr standin::Millis day = 24 * 3600 * 1000;
    // The start times interleave the two sources: p2 at one day back, o1 at two, p1 at three and
    // o2 at nine, with p3 undated. Joined lists that were merely put end to end would therefore
    // fail the order check.
    memory("p1", std::nullopt, support::harnessStart - 3 * day);
    memory("p2", std::nullopt, support::harnessStart - 1 * day);
    memory("p3", std::nullopt, std::nullopt);
    memory("o1", "abc", support::harnessStart - 2 * day);
    memory("o2", "abc", support::harnessStart - 9 * day);
    // Newer than every other memory, so if it leaked into a result it would lead the page and move
    // the range's latest date.
    memory("x1", "other", support::harnessStart);
    prepareRoutes(harness);
  }
  virtual void prepareRoutes(support::StandinHarness&) {}

  // Makes a new value on each call, which matters because a value keeps the owner it was made
  // with. One made before signedIn() stays cancelled after it, so tests call this again once
  // signed in.
  TimelineAPI api() { return TimelineAPI::of(account()); }

  // The prefix takes in both the page and the range path but leaves out sign-in and organization
  // requests, so tests can count timeline calls exactly.
  std::vector<standin::JournalEntry> timelineRequests() const {
    std::vector<standin::JournalEntry> found;
    for (auto& entry : journal()) {
      if (entry.target.starts_with("/api/timeline")) {
        found.push_back(std::move(entry));
      }
    }
    return found;
  }

  // Holds every timeline page request until released; gives the rule's number.
  std::size_t holdPages() { return support::holdTimelinePages(standin().hostile()); }

  // The zero timeouts make each check return at once, which leaves the waiting to waitUntil
  // instead of blocking inside the hostile controls. Holds are numbered from 1 within a rule, so
  // both sources are held when 1 and 2 are.
  bool bothHeld(std::size_t rule) {
    return support::waitUntil([&] {
      return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)) &&
             standin().hostile().waitHeld(rule, 2, std::chrono::milliseconds(0));
    });
  }

  standin::User bob_;
};

TEST_F(TimelineAPITest, PagingOutOfBoundsIsRefusedBeforeAnythingIsSent) {
  const TimelineScope both{true, club};
  struct Case {
    std::int64_t offset;
    std::int64_t limit;
  };
  // Limits 0 and 101 lie just outside the accepted 1 to 100, and offset 15 is not a whole number
  // of pages of 10. With the offset near the maximum, adding 10 for the next offset would
  // overflow.
  for (const Case c : {Case{0, 0}, Case{0, 101}, Case{-1, 10}, Case{15, 10},
                       Case{std::numeric_limits<std::int64_t>::max() - 5, 10}, Case{0, -10}}) {
    // Signed out, too: the paging is looked at first.
    EXPECT_EQ(accounttest::failureOf(api().page(both, c.offset, c.limit)), "时间线页码无效")
        << c.offset;
  }
  signedIn();
  for (const Case c : {Case{0, 0}, Case{0, 101}, Case{-1, 10}, Case{15, 10},
                       Case{std::numeric_limits<std::int64_t>::max() - 5, 10}}) {
    EXPECT_EQ(accounttest::failureOf(api().page(both, c.offset, c.limit)), "时间线页码无效")
        << c.offset;
  }
  EXPECT_TRUE(timelineRequests().empty());
  // The largest limit is accepted, and so is an offset far beyond Anna's three personal memories.
  // Each page of a single source costs one request, which gives the count of 2.
  EXPECT_EQ(accounttest::failureOf(api().page({true, std::nullopt}, 0, 100)), "(none)");
  EXPECT_EQ(accounttest::failureOf(api().page({true, std::nullopt}, 200, 100)), "(none)");
  EXPECT_EQ(timelineRequests().size(), 2u);
}

TEST_F(TimelineAPITest, EachSourceIsReadFromItsOwnPath) {
  signedIn();
  // Offset 20 is past the club's two memories, so the page is empty. The next offset is still 20 +
  // 10 = 30: it follows from the request, not from how many items came back.
  const TimelinePage page = fixtures::await(api().page({false, club}, 20, 10));
  EXPECT_TRUE(page.items.empty());
  EXPECT_EQ(page.nextOffset, 30);
  fixtures::await(api().range({false, club}));
  const auto sent = timelineRequests();
  ASSERT_EQ(sent.size(), 2u);
  // The whole target is compared, so the order of the query parameters is checked as well as their
  // values.
  EXPECT_EQ(sent[0].target, "/api/timeline?limit=10&offset=20&organizationId=abc");
  EXPECT_EQ(sent[1].target, "/api/timeline/range?organizationId=abc");
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(sent[0].header("Authorization"), "bearer of user " + anna_.id);

  // Neither source: nothing to read.
  standin().journal().clear();
  // With no source the page is still a valid value: no items, nothing more, and a next offset of 0
  // + 10 = 10.
  EXPECT_EQ(fixtures::await(api().page({false, std::nullopt}, 0, 10)),
            (TimelinePage{{}, false, 10}));
  EXPECT_EQ(fixtures::await(api().range({false, std::nullopt})), std::nullopt);
  EXPECT_TRUE(timelineRequests().empty());
}

TEST_F(TimelineAPITest, AnUnusableOrganizationIsRefusedAfterTheOwnerCheck) {
  // Made before the sign-in and kept to the end of the test, so that its last check can show a
  // later session does not adopt it.
  const TimelineAPI signedOut = api();
  for (const char* id : {"b/c", "a b", ""}) {
    const TimelineOrganization bad{id, "坏"};
    EXPECT_EQ(accounttest::failureOf(signedOut.page({true, bad}, 0, 10)), "(cancelled)") << id;
    EXPECT_EQ(accounttest::failureOf(signedOut.range({false, bad})), "(cancelled)") << id;
  }
  signedIn();
  for (const char* id : {"b/c", "a b", ""}) {
    const TimelineOrganization bad{id, "坏"};
    EXPECT_EQ(accounttest::failureOf(api().page({false, bad}, 0, 10)), "组织不可用") << id;
    EXPECT_EQ(accounttest::failureOf(api().range({false, bad})), "组织不可用") << id;
  }
  EXPECT_TRUE(timelineRequests().empty());
  // Made before the sign-in, the value still belongs to nobody.
  EXPECT_EQ(accounttest::failureOf(signedOut.page({true, std::nullopt}, 0, 10)),
            "(cancelled)");
  EXPECT_TRUE(timelineRequests().empty());
}

TEST_F(TimelineAPITest, OrganizationsKeepTheFirstOfEachUsableId) {
  signedIn();
  hostile(
      "method=GET path=/api/organizations status=200 body=" +
      accounttest::encoded(R"({"organizations":[{"id":"a","name":"甲"},{"id":"b/c","name":"乙"},)"
                           R"({"id":"a","name":"丙"},{"id":"d","name":"丁","role":"VIEWER"}]})"));
  EXPECT_EQ(fixtures::await(api().organizations()),
            (std::vector<TimelineOrganization>{{"a", "甲"}, {"d", "丁"}}));
  // A missing name fails the whole list, unlike an unusable id, which only loses its own entry.
  hostile("method=GET path=/api/organizations status=200 body=" +
          accounttest::encoded(R"({"organizations":[{"id":"a"}]})"));
  EXPECT_EQ(accounttest::failureOf(api().organizations()), "(undecodable)");
  // The stand-in's own answer: the organizations Anna is an active member of.
  EXPECT_EQ(fixtures::await(api().organizations()), (std::vector<TimelineOrganization>{club}));
}

TEST_F(TimelineAPITest, BothSourcesOfThePersonalAndTheOrganizationTimelineJoin) {
  signedIn();
  const TimelinePage page = fixtures::await(api().page({true, club}, 0, 10));
  EXPECT_EQ(idsOf(page),
            (std::vector<std::string>{"p2", "o1@晨光摄影社", "p1", "o2@晨光摄影社", "p3"}));
  EXPECT_FALSE(page.more);
  // The limit applies to each source, not to the joined page: a limit of 1 gives two items, one
  // personal and one of the club.
  const TimelinePage first = fixtures::await(api().page({true, club}, 0, 1));
  EXPECT_EQ(idsOf(first), (std::vector<std::string>{"p2", "o1@晨光摄影社"}));
  EXPECT_TRUE(first.more);

  const auto range = fixtures::await(api().range({true, club}));
  ASSERT_TRUE(range);
  constexpr double day = 24 * 3600;
  const double start = support::harnessStart / 1000.0;
  // The earliest date comes from the club's o2 and the latest from the personal p2, so neither
  // source alone could give this range. The undated p3 adds nothing.
  EXPECT_EQ(range->earliest, ostrel::Date::fromUnix(start - 9 * day));
  EXPECT_EQ(range->latest, ostrel::Date::fromUnix(start - 1 * day));
  // Someone else's organization is answered like one that does not exist.
  EXPECT_EQ(
      accounttest::failureOf(api().range({false, TimelineOrganization{"other", "别家"}})),
      "404 组织不存在");
}

TEST_F(TimelineAPITest, BothRequestsAreInFlightBeforeEitherAnswers) {
  signedIn();
  // The hold must be in place before page() is called, or a request could be answered before the
  // test sees it.
  const std::size_t rule = holdPages();
  auto running = api().page({true, club}, 0, 10);
  ASSERT_TRUE(bothHeld(rule));
  EXPECT_EQ(standin().hostile().mostHeld(), 2u);
  // The second request is let go first, so the join must not depend on which source answers first.
  // All three personal and two club memories are still expected.
  standin().hostile().release(rule, 2);
  standin().hostile().release(rule, 1);
  EXPECT_EQ(fixtures::await(std::move(running)).items.size(), 5u);
}

TEST_F(TimelineAPITest, ASessionThatEndsMidPageCancelsIt) {
  signedIn();
  std::size_t rule = holdPages();
  auto running = api().page({true, club}, 0, 10);
  ASSERT_TRUE(bothHeld(rule));
  // The session ends while both requests are still held. Clearing the hostile rules first could
  // let the page finish before there was anything to cancel.
  fixtures::await(account().clearSession(false));
  standin().hostile().clear();
  EXPECT_EQ(accounttest::failureOf(std::move(running)), "(cancelled)");

  fixtures::await(account().signIn("bob@example.com", "bob words"));
  ASSERT_TRUE(account().credentials());
  // Bob is signed in and has credentials, but this value names Anna as its owner. The page is
  // cancelled rather than read with Bob's session.
  const TimelineAPI forAnna(account(), anna_.id);
  EXPECT_EQ(accounttest::failureOf(forAnna.page({true, std::nullopt}, 0, 10)), "(cancelled)");
  rule = holdPages();
  const TimelineAPI forBob = api();
  auto changing = forBob.page({true, std::nullopt}, 0, 10);
  ASSERT_TRUE(support::waitUntil(
      [&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); }));
  fixtures::await(account().clearSession(false));
  standin().hostile().clear();
  EXPECT_EQ(accounttest::failureOf(std::move(changing)), "(cancelled)");
}

// Timeline replies written by the test, per source, in place of the stand-in's.
class CannedTimelineTest : public TimelineAPITest {
public:
  using Answer = std::function<standin::Reply(const standin::Request&, bool organization)>;

  // Called at the end of prepareService, before any test body runs. The handlers look up answer_
  // for each request, so a test can change its replies without registering the routes again.
  void prepareRoutes(support::StandinHarness& harness) override {
    for (const char* path : {"/api/timeline", "/api/timeline/range"}) {
      harness->api().addAuthenticated(
          "GET", path, [this](const standin::Request& request, const standin::User&) {
            // The answer is copied under the lock and called outside it. An answer may block, as
            // the failing personal source below does while it waits for the organization's reply;
            // holding the lock would keep that other request from getting its answer.
            Answer answer;
            {
              const std::lock_guard lock(mutex_);
              answer = answer_;
            }
            return answer(request, request.queryValue("organizationId").has_value());
          });
    }
  }

  void answer(Answer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

  // Answers each source with its own body.
  void answerWith(std::string personal, std::string organization) {
    // Both bodies are captured by value because the answer outlives this call. The same two bodies
    // serve the page and the range path.
    answer([personal, organization](const standin::Request&, bool fromOrganization) {
      return standin::Reply::json(200, fromOrganization ? organization : personal);
    });
  }

  std::mutex mutex_;
  Answer answer_;
};

TEST_F(CannedTimelineTest, TheRangeSpansEveryDateOfBothSources) {
  signedIn();
  // The club sends only a minimum and the personal source has both dates. The earliest is the
  // club's 2023-01-01, the latest the personal 2024-05-01, and the personal minimum falls between
  // them.
  answerWith(R"({"minTimeStart":"2024-03-01T00:00:00.000Z","maxTimeStart":"2024-05-01T00:00:00Z"})",
             R"({"minTimeStart":"2023-01-01T00:00:00Z"})");
  const auto range = fixtures::await(api().range({true, club}));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->earliest, pelorin::FeedCard::parseDate("2023-01-01T00:00:00Z"));
  EXPECT_EQ(range->latest, pelorin::FeedCard::parseDate("2024-05-01T00:00:00Z"));

  // Text that is no date is skipped, not treated as a failure. The one date left becomes both ends
  // of the range, although it was sent as a maximum.
  answerWith(R"({"minTimeStart":"yesterday"})", R"({"maxTimeStart":"2023-01-01T00:00:00Z"})");
  const auto single = fixtures::await(api().range({true, club}));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->earliest, single->latest);
  answerWith(R"({"minTimeStart":"yesterday"})", R"({"maxTimeStart":null})");
  EXPECT_EQ(fixtures::await(api().range({true, club})), std::nullopt);
  // A number in place of the text is a wrong type, and that does fail, unlike "yesterday" above.
  answerWith(R"({"minTimeStart":5})", "{}");
  EXPECT_EQ(accounttest::failureOf(api().range({true, club})), "(undecodable)");
}

TEST_F(CannedTimelineTest, MoreFollowsWhenEitherSourceSaysSo) {
  signedIn();
  // The event "c.bad" has an id that makes no card, so it is left out without failing the page.
  // Only the club says there is more, and that is enough for the joined page.
  answerWith(R"({"events":[{"id":"a","timeStart":"2024-01-01T00:00:00Z"}],"hasMore":false})",
             R"({"events":[{"id":"b","organizationId":"abc","timeStart":"2024-02-01T00:00:00Z"},)"
             R"({"id":"c.bad","organizationId":"abc"}],"hasMore":true})");
  const TimelinePage page = fixtures::await(api().page({true, club}, 10, 10));
  EXPECT_EQ(idsOf(page), (std::vector<std::string>{"b@晨光摄影社", "a"}));
  EXPECT_TRUE(page.more);
  EXPECT_EQ(page.nextOffset, 20);
  EXPECT_FALSE(fixtures::await(api().page({true, std::nullopt}, 10, 10)).more);

  // An event of the other timeline fails the whole page, as does an event that is no record.
  answerWith(R"({"events":[{"id":"a","organizationId":""}],"hasMore":false})",
             R"({"events":[],"hasMore":false})");
  EXPECT_EQ(accounttest::failureOf(api().page({true, club}, 0, 10)),
            "时间线范围已变化，请刷新");
  // "abd" differs from the requested "abc" in one letter, so the id itself is compared and not
  // just its presence.
  answerWith(R"({"events":[],"hasMore":false})",
             R"({"events":[{"id":"b","organizationId":"abd"}],"hasMore":false})");
  EXPECT_EQ(accounttest::failureOf(api().page({true, club}, 0, 10)),
            "时间线范围已变化，请刷新");
  answerWith(R"({"events":[{"id":["a"]}],"hasMore":false})", R"({"events":[],"hasMore":false})");
  EXPECT_EQ(accounttest::failureOf(api().page({true, club}, 0, 10)), "(undecodable)");
  // A missing "hasMore" is not read as false; the page fails instead of looking like the last one.
  answerWith(R"({"events":[]})", R"({"events":[],"hasMore":false})");
  EXPECT_EQ(accounttest::failureOf(api().page({true, club}, 0, 10)), "(undecodable)");
}

TEST_F(CannedTimelineTest, AFailingPersonalSourceClosesTheOrganizationRequest) {
  signedIn();
  auto* journal = &standin().journal();
  const auto organizationSending = [](const standin::JournalEntry& entry) {
    return entry.target.find("organizationId=abc") != std::string::npos &&
           entry.delivery == standin::BodyDelivery::Sending;
  };
  answer([journal, organizationSending](const standin::Request&, bool fromOrganization) {
    if (fromOrganization) {
      // The trailing spaces leave the body valid JSON but make it long, and trickling it out keeps
      // it in transit when the personal source fails.
      standin::Reply slow =
          standin::Reply::json(200, R"({"events":[],"hasMore":false})" + std::string(4000, ' '));
      slow.delivery = standin::Delivery::Trickle;
      slow.trickleInterval = std::chrono::milliseconds(20);
      return slow;
    }
    // The personal source fails only once the organization's answer is under way.
    journal->waitFor(organizationSending, std::chrono::seconds(20));
    return standin::Reply::error(500, "坏了");
  });
  EXPECT_EQ(accounttest::failureOf(api().page({true, club}, 0, 10)), "500 请求失败（500）");
  EXPECT_TRUE(journal->waitFor(
      [](const standin::JournalEntry& entry) {
        return entry.target.find("organizationId=abc") != std::string::npos &&
               entry.delivery == standin::BodyDelivery::Closed;
      },
      std::chrono::seconds(20)));

  // Only the organization failing: its failure is the one reported.
  answer([](const standin::Request&, bool fromOrganization) {
    return fromOrganization ? standin::Reply::error(404, "组织不存在")
                            : standin::Reply::json(200, R"({"events":[],"hasMore":false})");
  });
  EXPECT_EQ(accounttest::failureOf(api().page({true, club}, 0, 10)), "404 组织不存在");
}

} // namespace
