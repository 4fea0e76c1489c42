// One memory's calls over real TLS against the stand-in, its journal judging what went out: the
// read of a memory checked against its card, the photos kept of a reply, the question whether
// photos may be appended and the append itself with its checks, the statuses of a service
// without appending, calls made for another user, and the travelogue address. Answers the
// stand-in would not give come from its hostile engine.
#include "fixtures/Await.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/memories/MemoryAccess.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::FeedCard;
using pelorin::MemoryAccess;
using pelorin::MemoryContents;
using ::testing::ElementsAre;
using accounttest::failureOf;
using accounttest::numbered;

// A photo record on the service host.
std::string photo(const std::string& id) {
  // The id goes in as it stands, both as the record's id and as the file name, so photo("p1")
  // gives the id p1 and the url /api/files/p1.jpg. An id holding a quote would break the JSON.
  return R"({"id":")" + id + R"(","url":"/api/files/)" + id + R"(.jpg"})";
}

// A memory's reply: its own keys, then "photos" and the rest.
std::string memoryReply(const std::string& keys, const std::vector<std::string>& photos,
                        const std::string& rest = {}) {
  std::string list;
  for (const auto& record : photos) {
    // The comma goes before each record but the first. Records are pasted in raw, which lets a
    // test slip in entries that are not photos, such as a bare number.
    list += (list.empty() ? "" : ",") + record;
  }
  // The comma before "photos" is fixed, so keys must not be empty, while rest has to bring its own
  // leading comma.
  return "{" + keys + R"(,"photos":[)" + list + "]" + rest + "}";
}

std::vector<std::string> photoIds(const MemoryContents& contents) {
  std::vector<std::string> ids;
  for (const auto& photo : contents.photos) {
    ids.push_back(photo.id());
  }
  return ids;
}

class MemoryAccessTest : public accounttest::AccountServiceTest {
public:
  pelorin::ServiceHosts hosts() { return pelorin::ServiceHosts::of(settings()); }

  // The card of one record as a listing would build it.
  FeedCard card(const std::string& record, bool privateFeed, bool cloudPhoto = false) {
    const ostrel::JsonDocument document(record);
    auto made = FeedCard::build(pelorin::CardResponse::read(document.root()), privateFeed,
                                cloudPhoto, hosts());
    EXPECT_TRUE(made) << record;
    return *made;
  }
  FeedCard memory(const std::string& id, const std::string& organization = {}) {
    // Without an organization the key is left out altogether rather than sent empty, because the
    // tests tell a card with no organization from one that has one. The card is built for the
    // private feed, the kind whose contents can be read.
    return card(R"({"id":")" + id + R"(","title":"t","photoCount":2)" +
                    (organization.empty() ? "" : R"(,"organizationId":")" + organization + "\"") +
                    "}",
                true);
  }

  // Answers the `from`-th `method` request of `path` from now on with `status` and `body`.
  void answer(const std::string& method, const std::string& path, int status,
              const std::string& body, int from = 1) {
    standin::HostileRule rule;
    // Counting starts at 1 and is kept per rule. Adding several rules for one path with rising
    // numbers scripts a sequence of answers: the rule with from 2 takes over at the second
    // request.
    rule.from = from;
    rule.method = method;
    rule.path = path;
    rule.action = standin::HostileAction::Status;
    rule.status = status;
    rule.body = body;
    standin().hostile().add(rule);
  }

  // Every call to a memory path so far: method, target and body.
  std::vector<std::string> calls() const {
    std::vector<std::string> found;
    for (const auto& entry : journal()) {
      // A prefix match, so queries and the /photos subpath are included while the requests of
      // other services stay out of the expected lists.
      if (entry.target.starts_with("/api/memories")) {
        found.push_back(entry.method + " " + entry.target +
                        (entry.body.empty() ? "" : " " + entry.body));
      }
    }
    return found;
  }

  standin::SeededPhoto seedPhoto(const std::string& title) {
    standin::PhotoSeed seed;
    seed.title = title;
    // The running number picks a different demo picture for each photo seeded in one test.
    seed.jpeg = standin::makeDemoPhoto(seeded_++, 48, 32, 1);
    return standin::seedPhoto(standin().store(), anna_.id, seed);
  }
  void seedMemory(const std::string& id, standin::Visibility visibility,
                  std::vector<std::string> photos) {
    standin::MemoryRecord record;
    record.id = id;
    record.userId = anna_.id;
    record.title = "回忆 " + id;
    record.visibility = visibility;
    // The order given here is the memory's own photo order, which the tests compare with what is
    // read back.
    record.photoIds = std::move(photos);
    standin::seedMemory(standin().store(), record);
  }

  // Signs the user in as a side effect and ties the client to that user. The tests that build
  // clients for someone else call the constructor directly instead.
  MemoryAccess access() { return MemoryAccess::forSignedIn(signedIn()); }

  std::size_t seeded_ = 0;
};

TEST_F(MemoryAccessTest, OnlyAPrivateMemoryCardIsRead) {
  const MemoryAccess client = access();
  // Each card fails on one ground only: the first is a memory but not from the private feed, the
  // second is from the private feed but is a single cloud photo.
  const FeedCard square = card(R"({"id":"memory-m1","type":"memory","title":"t"})", false);
  const FeedCard single = card(photo("p1"), true, true);
  EXPECT_EQ(failureOf(client.contents(square)), "回忆不可用");
  EXPECT_EQ(failureOf(client.contents(single)), "回忆不可用");
  // The refusals come from the client itself, so no memory request may have gone out.
  EXPECT_TRUE(calls().empty());
}

TEST_F(MemoryAccessTest, AMemoryIsReadWithItsOrganizationAndCheckedAgainstItsCard) {
  const MemoryAccess client = access();
  const std::string org = R"("id":"m1","title":"t","organizationId":"org_1")";
  // The first read is answered with org_1 and the second without an organization, matching the two
  // cards used below in that order.
  answer("GET", "/api/memories/m1", 200, memoryReply(org, {photo("a")}));
  answer("GET", "/api/memories/m1", 200, memoryReply(R"("id":"m1","title":"t")", {photo("a")}),
         2);
  EXPECT_EQ(fixtures::await(client.contents(memory("m1", "org_1"))).card.organizationID(),
            "org_1");
  EXPECT_EQ(fixtures::await(client.contents(memory("m1"))).card.organizationID(), std::nullopt);
  EXPECT_THAT(calls(), ElementsAre("GET /api/memories/m1?organizationId=org_1",
                                   "GET /api/memories/m1"));
  // This goes through the whole journal, not only the memory paths. None of the requests so far
  // may carry a content type.
  for (const auto& entry : journal()) {
    EXPECT_FALSE(entry.header("Content-Type")) << entry.target;
  }

  // Each row sets one reply against one card. A reply whose id or organization disagrees with the
  // card, in either direction, is reported as a changed memory; a reply that lacks a needed field
  // or has one of the wrong type is undecodable.
  const struct {
    const char* name;
    std::string reply;
    FeedCard expected;
    std::string outcome;
  } rows[] = {
      {"another id", memoryReply(R"("id":"m2","title":"t")", {}), memory("m1"),
       "回忆已变更，请刷新时间线"},
      {"no organization", memoryReply(R"("id":"m1","title":"t")", {}), memory("m1", "org_1"),
       "回忆已变更，请刷新时间线"},
      {"another organization", memoryReply(org, {}), memory("m1", "org_2"),
       "回忆已变更，请刷新时间线"},
      {"an organization", memoryReply(org, {}), memory("m1"), "回忆已变更，请刷新时间线"},
      {"no card", R"({"photos":[]})", memory("m1"), "回忆已变更，请刷新时间线"},
      {"no photos", R"({"id":"m1","title":"t"})", memory("m1"), "(undecodable)"},
      {"photos not a list", R"({"id":"m1","title":"t","photos":{}})", memory("m1"),
       "(undecodable)"},
      {"owner not a flag", memoryReply(R"("id":"m1","title":"t")", {}, R"(,"canManageShareLinks":1)"),
       memory("m1"), "(undecodable)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Rules are not cleared between rows, so this relies on the newest rule for the path winning
    // over the earlier ones.
    answer("GET", "/api/memories/m1", 200, row.reply);
    EXPECT_EQ(failureOf(client.contents(row.expected)), row.outcome);
  }
}

TEST_F(MemoryAccessTest, TheFirstUsableOccurrenceOfEachPhotoIsKept) {
  const MemoryAccess client = access();
  const std::string keys = R"("id":"m1","title":"t")";
  // Seven entries go in: A, a record without a url, an id with a slash, A again, B, a wrapped
  // record and a number. Only the first A and B survive.
  answer("GET", "/api/memories/m1", 200,
         memoryReply(keys,
                     {photo("A"), R"({"id":"N"})",
                      R"({"id":"a/b","url":"/api/files/ab.jpg"})", photo("A"), photo("B"),
                      // The wrapped shape of other listings is not a photo here.
                      R"({"photo":)" + photo("C") + "}", "7"},
                     R"(,"canManageShareLinks":true)"));
  const MemoryContents contents = fixtures::await(client.contents(memory("m1")));
  EXPECT_THAT(photoIds(contents), ElementsAre("A", "B"));
  // Seven entries less two kept. The repeated A counts as missing as well, not just the unusable
  // records.
  EXPECT_EQ(contents.missing, 5);
  EXPECT_TRUE(contents.owner);

  // The flag is absent here, and absence reads as not the owner rather than as an error. Compare
  // the undecodable row above, where it is present but a number.
  answer("GET", "/api/memories/m1", 200, memoryReply(keys, {photo("A")}));
  EXPECT_FALSE(fixtures::await(client.contents(memory("m1"))).owner);
}

TEST_F(MemoryAccessTest, AMemoryOfTheServiceReadsWithItsPhotos) {
  const auto first = seedPhoto("一");
  const auto second = seedPhoto("二");
  // Listed in the reverse of the seeding order, so the check below can only pass if the memory's
  // order is kept.
  seedMemory("mine", standin::Visibility::Private, {second.photoId, first.photoId});
  const MemoryAccess client = access();
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::cloud;
  feed = fixtures::await(feed.load(account()));
  // Must stop the test on failure, since cards[0] is used from here on.
  ASSERT_EQ(feed.cards.size(), 1u);
  const MemoryContents contents = fixtures::await(client.contents(feed.cards[0]));
  EXPECT_THAT(photoIds(contents), ElementsAre(second.photoId, first.photoId));
  EXPECT_TRUE(contents.owner);
  EXPECT_EQ(contents.missing, 0);
  EXPECT_TRUE(fixtures::await(client.canAppend("mine")));

  // Appending: repeats dropped before sending, and the memory grows.
  const auto third = seedPhoto("三");
  // Drops the reads made so far so that the next check sees the append alone.
  standin().journal().clear();
  // The client removes only repeats within the request. The first photo is already in the memory
  // and is still sent; the read afterwards shows it once, with the third photo added at the end.
  fixtures::await(client.append({third.photoId, third.photoId, first.photoId}, "mine"));
  EXPECT_THAT(calls(), ElementsAre("POST /api/memories/mine/photos {\"photoIds\":[\"" +
                                   third.photoId + "\",\"" + first.photoId + "\"]}"));
  EXPECT_THAT(photoIds(fixtures::await(client.contents(feed.cards[0]))),
              ElementsAre(second.photoId, first.photoId, third.photoId));

  // A memory the user sees but may not append to: the service's own refusal.
  seedMemory("shown", standin::Visibility::Public, {first.photoId});
  EXPECT_FALSE(fixtures::await(client.canAppend("shown")));
  // The append does not ask canAppend first: the request goes out and the user sees the service's
  // status and message.
  EXPECT_EQ(failureOf(client.append({first.photoId}, "shown")),
            "403 只能向自己的私密回忆追加照片");
}

TEST_F(MemoryAccessTest, AnAppendIsCheckedBeforeAndAfterItIsSent) {
  const MemoryAccess client = access();
  std::vector<std::string> many;
  // Gives p0 to p999, a thousand distinct ids. The extra p7 makes 1001 entries but still 1000
  // distinct ones, whereas p1000 in its place makes 1001 distinct ones. The limit therefore
  // applies after repeats are dropped.
  for (int i = 0; i < 1000; ++i) {
    many.push_back(numbered("p", i));
  }
  many.push_back("p7");
  std::vector<std::string> tooMany = many;
  tooMany.back() = "p1000";
  const struct {
    const char* name;
    std::vector<std::string> ids;
    std::string reply;
    std::string outcome;
    // How many ids the posted body must hold once repeats are gone; 0 means that no request may be
    // made at all.
    std::size_t sent;
  } rows[] = {
      {"none added", {"p1", "p2"}, R"({"success":true,"addedCount":0})", "(none)", 2},
      {"all added", {"p1", "p1", "p2"}, R"({"success":true,"addedCount":2})", "(none)", 2},
      {"more than sent", {"p1", "p1", "p2"}, R"({"success":true,"addedCount":3})",
       "未能确认添加结果，请刷新回忆", 2},
      {"negative", {"p1"}, R"({"success":true,"addedCount":-1})", "未能确认添加结果，请刷新回忆",
       1},
      {"not a success", {"p1"}, R"({"success":false,"addedCount":1})",
       "未能确认添加结果，请刷新回忆", 1},
      {"no count", {"p1"}, R"({"success":true})", "(undecodable)", 1},
      {"a thousand and one with a repeat", many, R"({"success":true,"addedCount":1000})",
       "(none)", 1000},
      {"a thousand and one", tooMany, "", "请选择 1 至 1,000 张照片", 0},
      {"empty", {}, "", "请选择 1 至 1,000 张照片", 0},
      {"an invalid id", {"p1", "p/2"}, "", "请选择 1 至 1,000 张照片", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both are emptied for each row, so that the journal holds this row's request or nothing.
    standin().hostile().clear();
    standin().journal().clear();
    answer("POST", "/api/memories/m1/photos", 200, row.reply);
    EXPECT_EQ(failureOf(client.append(row.ids, "m1")), row.outcome);
    const auto sent = journal();
    // Fatal on a mismatch because sent[0] is read next.
    ASSERT_EQ(sent.size(), row.sent ? 1u : 0u);
    if (row.sent) {
      const ostrel::JsonDocument body(sent[0].body);
      EXPECT_EQ(body.root().asObject().requireArray("photoIds").size(), row.sent);
    }
  }
}

TEST_F(MemoryAccessTest, AServiceWithoutAppendingSaysSo) {
  const MemoryAccess client = access();
  // The rules for this path are numbered by method, so the POST between the GETs does not use up
  // one of their turns: canAppend meets 404, 405, 500 and 200 in that order.
  answer("GET", "/api/memories/m1/photos", 404, R"({"error":"不存在"})");
  answer("GET", "/api/memories/m1/photos", 405, "", 2);
  answer("POST", "/api/memories/m1/photos", 405, "");
  answer("GET", "/api/memories/m1/photos", 500, "", 3);
  answer("GET", "/api/memories/m1/photos", 200, R"({"canAppend":"yes"})", 4);
  const std::string unsupported = "当前云服务暂不支持追加照片";
  EXPECT_EQ(failureOf(client.canAppend("m1")), unsupported);
  EXPECT_EQ(failureOf(client.canAppend("m1")), unsupported);
  EXPECT_EQ(failureOf(client.append({"p1"}, "m1")), unsupported);
  // With an empty body there is no message from the service, so a general one naming the status
  // takes its place. Only 404 and 405 are read as lacking the feature.
  EXPECT_EQ(failureOf(client.canAppend("m1")), "500 请求失败（500）");
  // The answer must be a real boolean; a string such as "yes" is not taken as agreement.
  EXPECT_EQ(failureOf(client.canAppend("m1")), "(undecodable)");
  // A memory read answered 404 is not about appending.
  answer("GET", "/api/memories/m1", 404, R"({"error":"回忆不存在"})");
  EXPECT_EQ(failureOf(client.contents(memory("m1"))), "404 回忆不存在");
  EXPECT_EQ(failureOf(client.canAppend("m/1")), "回忆编号无效");
}

TEST_F(MemoryAccessTest, ACallForAnotherUserIsCancelledBeforeItIsSent) {
  auto& account = signedIn();
  // One client is bound to a different user and the other to no user at all, while the account
  // itself is signed in. Neither may act under that account.
  const MemoryAccess others[] = {MemoryAccess(account, "someone-else"),
                                 MemoryAccess(account, std::nullopt)};
  for (const auto& client : others) {
    EXPECT_EQ(failureOf(client.contents(memory("m1"))), "(cancelled)");
    EXPECT_EQ(failureOf(client.canAppend("m1")), "(cancelled)");
    EXPECT_EQ(failureOf(client.append({"p1"}, "m1")), "(cancelled)");
  }
  // Made while signed in, called after the sign-out.
  const MemoryAccess before = MemoryAccess::forSignedIn(account);
  fixtures::await(account.clearSession(false));
  EXPECT_EQ(failureOf(before.canAppend("m1")), "(cancelled)");
  EXPECT_TRUE(calls().empty());
}

TEST_F(MemoryAccessTest, TheTravelogueIsTheOwnersWithPhotos) {
  const QUrl base(QStringLiteral("https://pelorin.example"));
  // Builds the contents directly, without a request, so that photos and ownership can be varied
  // one at a time.
  const auto contents = [&](const FeedCard& card, std::vector<std::string> ids, bool owner) {
    std::vector<pelorin::FeedPhoto> photos;
    for (const auto& id : ids) {
      photos.push_back(pelorin::FeedPhoto::fromJson(
          ostrel::JsonDocument(photo(id)).root(), hosts()));
    }
    return MemoryContents{card, std::move(photos), owner, 0};
  };
  // No photos, then not the owner: either one alone is enough to leave out the address.
  EXPECT_EQ(contents(memory("m1"), {}, true).travelogue(base), std::nullopt);
  EXPECT_EQ(contents(memory("m1"), {"a"}, false).travelogue(base), std::nullopt);
  EXPECT_EQ(contents(memory("m1"), {"a"}, true).travelogue(base)->toString(),
            "https://pelorin.example/memory/m1?openTravelogue=1");
  // The organization follows as a second query item, so the page opens the memory within the same
  // organization.
  EXPECT_EQ(contents(memory("m1", "org_1"), {"a"}, true).travelogue(base)->toString(),
            "https://pelorin.example/memory/m1?openTravelogue=1&organizationId=org_1");
}

} // namespace
