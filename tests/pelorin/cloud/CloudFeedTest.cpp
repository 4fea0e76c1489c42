// The paged cloud listings over real TLS against the stand-in, its journal judging every request
// target: the address of each listing, the counters and the end of each, the square's cursors,
// its "seen" list within the address budget and its end after fruitless pages, a failed or
// cancelled page leaving the feed as it was, search words arriving as typed, and the photos of a
// card. Answers the stand-in would not give come from its hostile engine.
#include "fixtures/Await.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stop_token>

namespace {

using pelorin::Feed;
using pelorin::FeedCard;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using accounttest::failureOf;
using accounttest::numbered;

// A square or photo record with an address on the service host.
std::string photoRecord(const std::string& id) {
  // Ids are pasted in without JSON escaping, so they must hold no quote or backslash. The id "a"
  // gives {"id":"a","url":"/api/files/a.jpg"}.
  return R"({"id":")" + id + R"(","url":"/api/files/)" + id + R"(.jpg"})";
}

std::string joined(const std::vector<std::string>& records) {
  std::string list;
  for (const auto& record : records) {
    list += (list.empty() ? "" : ",") + record;
  }
  return "[" + list + "]";
}

std::vector<std::string> photoRecords(const std::vector<std::string>& ids) {
  std::vector<std::string> records;
  for (const auto& id : ids) {
    records.push_back(photoRecord(id));
  }
  return records;
}

// An empty cursor is written as JSON null, not as an empty string, so a reply can say hasMore
// without naming where to go on.
std::string squareReply(const std::vector<std::string>& ids, bool hasMore,
                        const std::string& cursor = {}) {
  return R"({"photos":)" + joined(photoRecords(ids)) + R"(,"pagination":{"hasMore":)" +
         (hasMore ? "true" : "false") + R"(,"nextCursor":)" +
         (cursor.empty() ? "null" : "\"" + cursor + "\"") + "}}";
}

// The total is independent of the count, so a reply can claim more records than it carries.
// Numbering restarts at 0 in each call: two replies with the same prefix repeat ids.
std::string memoriesReply(int count, int total, const std::string& prefix = "m") {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(R"({"id":")" + prefix + std::to_string(i) + R"(","title":"t"})");
  }
  return R"({"memories":)" + joined(records) + R"(,"total":)" + std::to_string(total) + "}";
}

// The counts are raw JSON members, such as "totalPages":2, and are placed after the photos. An
// empty string leaves them out together with their comma.
std::string photosReply(const std::vector<std::string>& ids, const std::string& counts) {
  return R"({"photos":)" + joined(photoRecords(ids)) + (counts.empty() ? "" : "," + counts) + "}";
}

std::vector<std::string> cardIds(const Feed& feed) {
  std::vector<std::string> ids;
  for (const auto& card : feed.cards) {
    ids.push_back(card.id());
  }
  return ids;
}

pelorin::ServiceHosts buildHosts() {
  return pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild());
}

// The fixed seed makes the square's addresses predictable, so the path tests can compare whole
// strings and measure lengths.
Feed feedOf(Feed::Mode mode, std::string query = {}) {
  Feed feed;
  feed.mode = mode;
  feed.query = std::move(query);
  feed.squareSeed = "seed";
  return feed;
}

TEST(FeedPathTest, EachListingAsksForItsNextPage) {
  // The query mixes a non-ASCII letter with characters that have a meaning in an address. The
  // percent sign itself has to be encoded: "100%41" becomes "100%2541", otherwise a server would
  // decode it to "100A".
  Feed photos = feedOf(Feed::Mode::photos, "雪 a+b?c&d=e 100%41");
  photos.visibility = "PRIVATE";
  photos.personalOnly = true;
  photos.page = 3;
  EXPECT_EQ(photos.path(""), "/api/photos?limit=36&page=3&q=%E9%9B%AA%20a%2Bb%3Fc%26d%3De%20"
                             "100%2541&visibility=PRIVATE&personalOnly=true");
  // Visibility and personalOnly stay set on this feed, yet the semantic address must leave them
  // out. An empty query then drops the q parameter altogether.
  photos.semantic = true;
  EXPECT_EQ(photos.path(""), "/api/photos/semantic-search?limit=36&page=3&q=%E9%9B%AA%20a%2Bb%3Fc"
                             "%26d%3De%20100%2541");
  photos.query.clear();
  EXPECT_EQ(photos.path(""), "/api/photos/semantic-search?limit=36&page=3");

  Feed memories = feedOf(Feed::Mode::cloud, "ignored");
  memories.offset = 40;
  EXPECT_EQ(memories.path(""), "/api/memories?limit=20&offset=40");

  Feed square = feedOf(Feed::Mode::random);
  square.cursor = "a+b";
  EXPECT_EQ(square.path(""), "/api/public/photos?limit=20&page=1&sort=random&seed=seed&"
                             "enablePexels=false&cursor=a%2Bb");
}

// Cards merged from one square reply: photos, memories ("memory:" + id) and records of other
// types.
Feed squareHolding(const std::vector<std::string>& ids) {
  std::vector<std::string> records;
  for (const auto& id : ids) {
    // The seven characters of "memory:" are cut off and the rest becomes a record of type memory:
    // "memory:m1" turns into the id "memory-m1".
    records.push_back(id.starts_with("memory:")
                          ? R"({"id":"memory-)" + id.substr(7) + R"(","type":"memory"})"
                          : photoRecord(id));
  }
  Feed feed = feedOf(Feed::Mode::recent);
  feed.merge(QByteArray::fromStdString(R"({"photos":)" + joined(records) +
                                       R"(,"pagination":{"hasMore":true}})"),
             buildHosts());
  // Ids such as "bad.id" must be held as cards too. Only then does their absence from the "seen"
  // list show that the list filters them, and not that the merge dropped them.
  EXPECT_EQ(feed.cards.size(), ids.size());
  return feed;
}

// Takes everything after "&seen=", which is 6 characters long, so it relies on "seen" being the
// last parameter of the address.
std::string seenOf(const Feed& feed, std::string_view base) {
  const std::string path = feed.path(base);
  const auto at = path.find("&seen=");
  return at == std::string::npos ? "(none)" : path.substr(at + 6);
}

TEST(FeedPathTest, SeenNamesTheNewestPhotosOldestFirst) {
  std::vector<std::string> ids;
  std::vector<std::string> expected;
  for (int i = 0; i < 70; ++i) {
    ids.push_back(numbered("p", i));
    // Of the 70 photos only the newest 60 are expected, so the first ten are left out.
    if (i >= 10) {
      expected.push_back(ids.back());
    }
  }
  // One memory sits among the newest photos; the bad id and another memory come at the very end.
  // None of the three may use up a place: if they counted towards the 60, the list would begin
  // three photos later.
  ids.insert(ids.begin() + 65, "memory:m1");
  ids.push_back("bad.id");
  ids.push_back("memory:m2");
  const Feed feed = squareHolding(ids);
  std::string list;
  for (const auto& id : expected) {
    list += (list.empty() ? "" : ",") + id;
  }
  EXPECT_EQ(seenOf(feed, "https://api.example.com"), list);

  EXPECT_EQ(seenOf(squareHolding({"memory:m1", "bad+id"}), ""), "(none)");
}

TEST(FeedPathTest, SeenStopsAtTheFirstIdThatNoLongerFits) {
  const Feed feed = squareHolding({"q", "zzzzz", "y2", "x1"});
  // Length of the address without cards and so without "seen". The feed above is already on page
  // 2, but both page numbers have one digit, so the lengths agree.
  const std::size_t bare = feedOf(Feed::Mode::recent).path("").size();
  // A budget of 10: "x1" and "y2" cost 3 each, "zzzzz" does not fit, and "q" is not tried.
  const std::string base(Feed::maxAddressBytes - bare - 6 - 10, 'b');
  // After "x1" and "y2" 4 bytes of the budget are left. "q" would fit into them, so its absence
  // shows that the walk stops at "zzzzz" instead of skipping it.
  EXPECT_EQ(seenOf(feed, base), "y2,x1");
  // With 1 byte left not even "x1" fits, and the whole parameter disappears rather than being sent
  // empty. In the next case the base alone fills the limit, so the room left is below zero;
  // unsigned arithmetic that wrapped there would yield a huge budget.
  EXPECT_EQ(seenOf(feed, std::string(Feed::maxAddressBytes - bare - 6 - 1, 'b')), "(none)");
  EXPECT_EQ(seenOf(feed, std::string(Feed::maxAddressBytes, 'b')), "(none)");
}

class CloudFeedTest : public accounttest::AccountServiceTest {
public:
  // Answers the `occurrence`-th GET of `path` from now on with 200 and `body`.
  void answer(const std::string& path, int occurrence, const std::string& body) {
    standin::HostileRule rule;
    rule.method = "GET";
    rule.path = path;
    // Each rule covers a single request, so several can be queued on one path without hiding each
    // other.
    rule.from = occurrence;
    rule.times = 1;
    rule.action = standin::HostileAction::Status;
    rule.status = 200;
    rule.body = body;
    standin().hostile().add(rule);
  }
  // Occurrences count from 1, so the first body answers the first GET. The rules have to be added
  // before the loads they are meant for.
  void answers(const std::string& path, const std::vector<std::string>& bodies) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      answer(path, static_cast<int>(i) + 1, bodies[i]);
    }
  }

  // Waits for the page and returns the new feed; the one passed in is const and keeps its state,
  // so paging on means loading the returned feed.
  Feed load(const Feed& feed, ostrel::CancelToken token = {}) {
    return fixtures::await(feed.load(account(), std::move(token)));
  }

  // The targets of the service calls so far, each checked to carry a token exactly when
  // `authenticated`.
  std::vector<std::string> targets(bool authenticated) const {
    std::vector<std::string> found;
    for (const auto& entry : journal()) {
      // Other requests in the journal are skipped, so the lists compared in the tests hold only
      // listing, card and square calls, in the order they were sent.
      if (!entry.target.starts_with("/api/public/") && !entry.target.starts_with("/api/photos") &&
          !entry.target.starts_with("/api/memories")) {
        continue;
      }
      const auto token = entry.header("Authorization");
      // These are non-fatal expectations inside a helper: a wrong token fails the test, but the
      // target is still returned for comparison. With an empty result no token has been checked.
      EXPECT_EQ(token.has_value(), authenticated) << entry.target;
      if (token && authenticated) {
        EXPECT_EQ(*token, "bearer of user " + anna_.id) << entry.target;
      }
      found.push_back(entry.target);
    }
    return found;
  }

  standin::SeededPhoto seedPhoto(const std::string& title, bool published) {
    standin::PhotoSeed seed;
    seed.title = title;
    // The counter gives each seeded photo its own number to be made from. It lives in the fixture,
    // so it goes on counting across the calls of one test.
    seed.jpeg = standin::makeDemoPhoto(seeded_++, 48, 32, 1);
    seed.published = published;
    seed.visibility = published ? standin::Visibility::Public : standin::Visibility::Private;
    return standin::seedPhoto(standin().store(), anna_.id, seed);
  }

  void seedMemory(const std::string& id, standin::Visibility visibility,
                  std::vector<std::string> photos) {
    standin::MemoryRecord memory;
    memory.id = id;
    memory.userId = anna_.id;
    memory.title = "回忆 " + id;
    memory.visibility = visibility;
    memory.photoIds = std::move(photos);
    standin::seedMemory(standin().store(), memory);
  }

  std::size_t seeded_ = 0;
};

// One listing paged through canned answers: the counters and `more` at its end and every
// request it made. "{seed}" in a target stands for the feed's seed.
struct Paging {
  const char* name;
  Feed::Mode mode;
  bool semantic;
  std::string query;
  // The address without its parameters, for which the canned replies are queued.
  std::string path;
  // One load is made per reply, so the number of replies is also the number of requests expected.
  std::vector<std::string> replies;
  // Records received so far in the memories and photos listings; the square rows expect it to stay
  // 0.
  std::int64_t offset;
  // The page to be asked for next, starting at 1. Memories go by offset, so their rows expect it
  // to stay 1.
  std::int64_t page;
  bool more;
  std::vector<std::string> expectedTargets;
};

// In the dropped-records row 3 records and then 2 arrive, so the offset is 5 and meets the total
// even though "bad/id" gives no card. Counting cards instead would leave it short of the total.
// Photos without totalPages end after one page, whatever their total says; the semantic search
// ends when 2 + 1 records reach its total of 3.
TEST_F(CloudFeedTest, EachListingCountsItsPagesAndEnds) {
  const std::string square = "/api/public/photos?limit=20&page=";
  const std::string seed = "&seed={seed}&enablePexels=false";
  // In the fruitless row pages 2 and 3 bring no new card, page 4 brings "b" and restarts the
  // count, and pages 5, 6 and 7 end the feed. Without the restart it would end at page 5. In the
  // repeated-cursor row "c1" returns after "c2", so comparing with the last cursor alone would not
  // notice the loop. Without a cursor "recent" ends, while "random" can go on by page number and
  // "seen".
  const std::vector<Paging> rows = {
      {"memories: 20 of 20 end",
       Feed::Mode::cloud,
       false,
       "",
       "/api/memories",
       {memoriesReply(20, 20)},
       20,
       1,
       false,
       {"/api/memories?limit=20&offset=0"}},
      {"memories: an empty list ends",
       Feed::Mode::cloud,
       false,
       "",
       "/api/memories",
       {memoriesReply(0, 99)},
       0,
       1,
       false,
       {"/api/memories?limit=20&offset=0"}},
      {"memories: offset counts dropped records",
       Feed::Mode::cloud,
       false,
       "",
       "/api/memories",
       {memoriesReply(3, 5), R"({"memories":[{"id":"m0"},{"id":"bad/id"}],"total":5})"},
       5,
       1,
       false,
       {"/api/memories?limit=20&offset=0", "/api/memories?limit=20&offset=3"}},
      {"photos: totalPages 2",
       Feed::Mode::photos,
       false,
       "",
       "/api/photos",
       {photosReply({"a"}, R"("totalPages":2)"), photosReply({"b"}, R"("totalPages":2)")},
       2,
       3,
       false,
       {"/api/photos?limit=36&page=1", "/api/photos?limit=36&page=2"}},
      {"photos: without totalPages",
       Feed::Mode::photos,
       false,
       "",
       "/api/photos",
       {photosReply({"a"}, R"("total":90)")},
       1,
       2,
       false,
       {"/api/photos?limit=36&page=1"}},
      {"semantic: ends at total",
       Feed::Mode::photos,
       true,
       "山",
       "/api/photos/semantic-search",
       {photosReply({"a", "b"}, R"("total":3)"), photosReply({"c"}, R"("total":3)")},
       3,
       3,
       false,
       {"/api/photos/semantic-search?limit=36&page=1&q=%E5%B1%B1",
        "/api/photos/semantic-search?limit=36&page=2&q=%E5%B1%B1"}},
      {"recent: hasMore without cursor ends",
       Feed::Mode::recent,
       false,
       "",
       "/api/public/photos",
       {squareReply({"a"}, true)},
       0,
       2,
       false,
       {square + "1&sort=recent" + seed}},
      {"random: hasMore without cursor goes on",
       Feed::Mode::random,
       false,
       "",
       "/api/public/photos",
       {squareReply({"a"}, true), squareReply({"b"}, false)},
       0,
       3,
       false,
       {square + "1&sort=random" + seed, square + "2&sort=random" + seed + "&seen=a"}},
      {"square: a repeated cursor ends",
       Feed::Mode::recent,
       false,
       "",
       "/api/public/photos",
       {squareReply({"a"}, true, "c1"), squareReply({"b"}, true, "c2"),
        squareReply({"c"}, true, "c1")},
       0,
       4,
       false,
       {square + "1&sort=recent" + seed, square + "2&sort=recent" + seed + "&cursor=c1&seen=a",
        square + "3&sort=recent" + seed + "&cursor=c2&seen=a,b"}},
      {"square: three fruitless pages end",
       Feed::Mode::random,
       false,
       "",
       "/api/public/photos",
       {squareReply({"a"}, true, "k1"), squareReply({"a"}, true, "k2"),
        R"({"photos":[{"id":"x","type":"album"}],"pagination":{"hasMore":true,"nextCursor":"k3"}})",
        squareReply({"b"}, true, "k4"), squareReply({"b", "a"}, true, "k5"),
        squareReply({}, true, "k6"), squareReply({"a"}, true, "k7")},
       0,
       8,
       false,
       {square + "1&sort=random" + seed, square + "2&sort=random" + seed + "&cursor=k1&seen=a",
        square + "3&sort=random" + seed + "&cursor=k2&seen=a",
        square + "4&sort=random" + seed + "&cursor=k3&seen=a",
        square + "5&sort=random" + seed + "&cursor=k4&seen=a,b",
        square + "6&sort=random" + seed + "&cursor=k5&seen=a,b",
        square + "7&sort=random" + seed + "&cursor=k6&seen=a,b"}},
  };
  // Signed in for all rows, so the square rows also show that an available token is not sent
  // there.
  auto& account = signedIn();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Several rows share a path, so rules or journal entries left from one row would be counted in
    // the next.
    standin().hostile().clear();
    standin().journal().clear();
    answers(row.path, row.replies);
    Feed feed = feedOf(row.mode, row.query);
    feed.semantic = row.semantic;
    // Replaces the helper's fixed seed with the one a new Feed starts with; it is put in for
    // "{seed}" below.
    feed.squareSeed = pelorin::Feed().squareSeed;
    for (std::size_t i = 0; i < row.replies.size(); ++i) {
      // Checked before each load, so a feed that ends too early is reported at the reply where it
      // happened.
      EXPECT_TRUE(feed.more) << i;
      feed = fixtures::await(feed.load(account));
    }
    EXPECT_EQ(feed.offset, row.offset);
    EXPECT_EQ(feed.page, row.page);
    EXPECT_EQ(feed.more, row.more);
    // An ended feed asks for nothing and stays as it is.
    EXPECT_EQ(load(feed), feed);
    std::vector<std::string> expected;
    for (auto target : row.expectedTargets) {
      if (const auto at = target.find("{seed}"); at != std::string::npos) {
        target.replace(at, 6, feed.squareSeed);
      }
      expected.push_back(target);
    }
    // Read after the extra load of the ended feed, so a request sent by that load would show up
    // here as one target too many.
    EXPECT_THAT(targets(Feed::authenticated(row.mode)), ElementsAreArray(expected));
  }
}

TEST_F(CloudFeedTest, TheSquareKeepsItsLastCursorAndDropsCardsItHolds) {
  // The second page overlaps in "b" and repeats the cursor it was asked with. It still adds "c"
  // before the feed ends, although hasMore is true.
  answers("/api/public/photos",
          {squareReply({"a", "b"}, true, "c1"), squareReply({"b", "c"}, true, "c1")});
  signedIn();
  Feed feed = load(load(feedOf(Feed::Mode::recent)));
  EXPECT_EQ(feed.cursor, "c1");
  EXPECT_FALSE(feed.more);
  EXPECT_THAT(cardIds(feed), ElementsAre("a", "b", "c"));
  EXPECT_EQ(feed.ids, (std::unordered_set<std::string>{"a", "b", "c"}));
  // Signed in or not, the square is read without a token.
  EXPECT_EQ(targets(false).size(), 2u);
}

TEST_F(CloudFeedTest, SixtyLongIdsFitTheAddressWithinSeventyBytes) {
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    std::string id = numbered("id", i) + "_";
    // Pads each id to exactly 70 bytes, so with its comma it costs 71.
    ids.push_back(id + std::string(70 - id.size(), 'x'));
  }
  // The reply merged below has no cursor. A "recent" feed would end there and the load would send
  // nothing; "random" goes on.
  Feed feed = feedOf(Feed::Mode::random);
  feed.merge(QByteArray::fromStdString(squareReply(ids, true)),
             pelorin::ServiceHosts::of(settings()));
  feed = load(feed);
  const auto sent = targets(false);
  ASSERT_EQ(sent.size(), 1u);
  // The limit is for the whole address, but the journal holds only the target, so the length of
  // the service's base address is added.
  const std::size_t whole = settings().baseText().toUtf8().size() + sent[0].size();
  EXPECT_LE(whole, Feed::maxAddressBytes);
  // If more than 70 bytes were left, another id with its comma would have fitted. This shows that
  // the list is filled as far as possible and not merely kept short.
  EXPECT_GE(whole, Feed::maxAddressBytes - 70);
  // The stand-in read the whole list (every id passes its rule) and answered.
  EXPECT_EQ(journal().back().status, 200);
  // The local merge moved the feed to page 2 and the load to page 3.
  EXPECT_EQ(feed.page, 3);
}

TEST_F(CloudFeedTest, AFailedPageLeavesTheFeedAsItWas) {
  auto& account = signedIn();
  // Canned so that the feed stands in the middle of a listing, at offset 2 of 9, before anything
  // fails.
  answer("/api/memories", 1, memoriesReply(2, 9));
  const Feed before = load(feedOf(Feed::Mode::cloud));
  ASSERT_EQ(before.offset, 2);
  // The fields not set here keep their defaults; for the Status action that gives the 500 expected
  // below.
  const auto rule = [](standin::HostileAction action, std::string key = {}) {
    standin::HostileRule made;
    made.method = "GET";
    made.path = "/api/memories";
    made.action = action;
    made.key = std::move(key);
    return made;
  };
  // The honest listing from offset 2 holds one memory, so the retyped answers have an element.
  const std::string photo = seedPhoto("一", false).photoId;
  for (const char* id : {"mine0", "mine1", "mine2"}) {
    seedMemory(id, standin::Visibility::Private, {photo});
  }
  struct Failure {
    standin::HostileRule rule;
    std::string outcome;
  };
  const std::vector<Failure> failures = {
      {rule(standin::HostileAction::Status), "请求失败（500）"},
      {rule(standin::HostileAction::CutBody), "无法连接 Pelorin，请检查网络"},
      {rule(standin::HostileAction::RetypeKey, "memories.photoCount"), "(undecodable)"},
      {rule(standin::HostileAction::RetypeKey, "memories.title"), "(undecodable)"},
      {rule(standin::HostileAction::RetypeKey, "total"), "(undecodable)"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.rule.describe());
    standin().hostile().clear();
    standin().hostile().add(failure.rule);
    Feed copy = before;
    EXPECT_THAT(failureOf(copy.load(account)), ::testing::EndsWith(failure.outcome));
    // Equality covers the whole feed, so a failed load may not move the offset, add cards or end
    // the listing.
    EXPECT_EQ(copy, before);
  }
  standin().hostile().clear();
  // Starts again from offset 0 with the rules gone and finds all three memories, so the earlier
  // failures have not spoiled the account for later loads.
  Feed fresh = feedOf(Feed::Mode::cloud);
  const Feed after = load(fresh);
  EXPECT_EQ(after.cards.size(), 3u);
  const auto sent = targets(true);
  // One request before the failures, one for each failure and one after them. A silent retry of a
  // failed page would make the count too high.
  ASSERT_EQ(sent.size(), failures.size() + 2);
  for (std::size_t i = 1; i <= failures.size(); ++i) {
    EXPECT_EQ(sent[i], "/api/memories?limit=20&offset=2");
  }
}

TEST_F(CloudFeedTest, ACancelledLoadSendsNothing) {
  auto& account = signedIn();
  std::stop_source stop;
  // The stop is requested before the load begins, so cancellation has to be noticed before
  // anything is sent. The square is tried as well because it is read without a token.
  stop.request_stop();
  const Feed feed = feedOf(Feed::Mode::photos);
  EXPECT_EQ(failureOf(feed.load(account, ostrel::CancelToken(stop.get_token()))), "(cancelled)");
  const Feed square = feedOf(Feed::Mode::random);
  EXPECT_EQ(failureOf(square.load(account, ostrel::CancelToken(stop.get_token()))), "(cancelled)");
  EXPECT_TRUE(targets(true).empty());
}

TEST_F(CloudFeedTest, SearchWordsArriveExactlyAsTyped) {
  const std::vector<std::string> typed = {"100%41", "a?b", "a b", "a&b",
                                          "a=b",    "a#b", "a+b", "晨雾"};
  // The titles guard against each other: if a plus were read as a space, "a+b" would find the
  // title of "a b". Cut off at "&" or "#", the word would be just "a" and match several titles,
  // which the count of one below excludes.
  for (const auto& words : typed) {
    seedPhoto("题 " + words, false);
  }
  // What a wrong decoding would find instead.
  seedPhoto("题 100A", false);
  auto& account = signedIn();
  for (const auto& words : typed) {
    SCOPED_TRACE(words);
    const Feed feed = fixtures::await(feedOf(Feed::Mode::photos, words).load(account));
    ASSERT_EQ(feed.cards.size(), 1u);
    EXPECT_EQ(feed.cards[0].title(), "题 " + words);
  }
  EXPECT_THAT(targets(true), ::testing::Contains("/api/photos?limit=36&page=1&q=a%2Bb"));
}

TEST_F(CloudFeedTest, ACardReadsItsPhotos) {
  const auto first = seedPhoto("一", true);
  const auto second = seedPhoto("二", false);
  seedMemory("pub", standin::Visibility::Public, {first.photoId, second.photoId});
  // The photos are listed in the opposite order to their seeding, so the check below shows that
  // the memory's own order is kept.
  seedMemory("priv", standin::Visibility::Private, {second.photoId, first.photoId});
  auto& account = signedIn();
  const Feed memories = load(feedOf(Feed::Mode::cloud));
  const Feed square = load(feedOf(Feed::Mode::recent));
  const auto ids = [](const std::vector<pelorin::FeedPhoto>& photos) {
    std::vector<std::string> found;
    for (const auto& photo : photos) {
      found.push_back(photo.id());
    }
    return found;
  };
  // Returns a copy of the card. A missing id throws, which fails the test at once instead of going
  // on with an empty card.
  const auto card = [](const Feed& feed, const std::string& id) {
    for (const auto& held : feed.cards) {
      if (held.id() == id) {
        return held;
      }
    }
    throw std::runtime_error("no card " + id);
  };
  // The two listings above are in the journal too; clearing it leaves only the card's own request
  // to compare.
  standin().journal().clear();
  EXPECT_THAT(ids(fixtures::await(card(memories, "priv").photos(account))),
              ElementsAre(second.photoId, first.photoId));
  EXPECT_THAT(targets(true), ElementsAre("/api/memories/priv"));
  standin().journal().clear();
  // The public memory shows its published photo to everyone, without a token.
  EXPECT_THAT(ids(fixtures::await(card(square, "memory-pub").photos(account))),
              ElementsAre(first.photoId));
  EXPECT_THAT(targets(false), ElementsAre("/api/public/memories/pub"));

  // Both shapes of element in one list, in order; an element without an image is left out.
  standin().journal().clear();
  // "x" is wrapped in a "photo" object, "y" is a plain record with only a listUrl, and "z" has no
  // image. A null "photo" does not count as a wrapper, so "w" is read from the element itself.
  answer("/api/memories/priv", 1,
         R"({"photos":[{"photo":{"id":"x","url":"/api/files/x.jpg"}},)"
         R"({"id":"y","listUrl":"/api/files/y.jpg"},{"id":"z"},)"
         R"({"photo":null,"id":"w","url":"/api/files/w.jpg"}]})");
  EXPECT_THAT(ids(fixtures::await(card(memories, "priv").photos(account))),
              ElementsAre("x", "y", "w"));
  // An element that is not an object fails the whole reply, unlike one without an image, which is
  // merely skipped.
  answer("/api/memories/priv", 1, R"({"photos":[{"id":"x","url":"/api/files/x.jpg"},7]})");
  EXPECT_EQ(failureOf(card(memories, "priv").photos(account)), "(undecodable)");

  // A single photo is its own list, read without a request.
  standin().journal().clear();
  const FeedCard single = card(square, first.photoId);
  EXPECT_THAT(ids(fixtures::await(single.photos(account))), ElementsAre(first.photoId));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(
      failureOf(card(memories, "priv").photos(account, ostrel::CancelToken(stop.get_token()))),
      "(cancelled)");
  // Covers both the single photo and the cancelled card: neither may have sent a service request
  // since the journal was cleared.
  EXPECT_TRUE(targets(true).empty());
}

TEST(FeedPhotosTest, CancellingDuringTheWalkGivesNothing) {
  std::vector<std::string> elements;
  for (int i = 0; i < 500; ++i) {
    elements.push_back(photoRecord(numbered("p", i)));
  }
  const auto reply = QByteArray::fromStdString(R"({"photos":)" + joined(elements) + "}");
  const auto hosts = buildHosts();
  int checked = 0;
  EXPECT_EQ(FeedCard::readPhotos(reply, true, hosts, [&checked] { ++checked; }).size(), 500u);
  // The check runs once per element, so a long list can be abandoned halfway.
  EXPECT_EQ(checked, 500);
  // The callbacks share this counter by reference, so it has to restart for the throw to come at
  // the 250th element.
  checked = 0;
  // The exception thrown by the check must leave readPhotos as it is, so the caller gets no
  // partial list of the photos read before it.
  EXPECT_THROW(FeedCard::readPhotos(reply, true, hosts,
                                    [&checked] {
                                      if (++checked == 250) {
                                        throw ostrel::Cancelled();
                                      }
                                    }),
               ostrel::Cancelled);
  // A public memory's reply wraps the memory.
  EXPECT_EQ(FeedCard::readPhotos(R"({"memory":{"photos":[]}})", false, hosts, [] {}).size(), 0u);
  // The second argument chooses the shape: true reads "photos" at the top level, false looks for
  // it inside "memory". The same reply read with false is therefore an error, not an empty list.
  EXPECT_THROW(FeedCard::readPhotos(reply, false, hosts, [] {}), ostrel::JsonError);
}

} // namespace
