// The cloud actions over real TLS against the stand-in, its journal judging what went over the
// wire: arguments refused before anything is sent, the owner rule, the bodies and methods of the
// writes, publishing and withdrawing end to end with their confirmations, answers the stand-in
// would not give (from its hostile engine), and the identifier check every id passes.
#include "pelorin/cloud/CloudActions.hpp"

#include "FeedCardAssembly.hpp"
#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


namespace {

using pelorin::CloudActions;
using pelorin::FeedCard;
using pelorin::FeedCardAssembly;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A card that publish() accepts: private, with a current revision, nothing published, and a photo
// whose id equals the card's own. The refusal tests start from it and spoil one field at a time.
FeedCardAssembly privatePhoto(const std::string& id, const std::string& revision) {
  return {.id = id, .visibility = "PRIVATE", .current = revision, .photo = id};
}

// The counterpart that withdraw() accepts. The same revision is both current and published, and
// the photo again carries the card's id.
FeedCardAssembly publicPhoto(const std::string& id, const std::string& revision) {
  return {
      .id = id, .visibility = "PUBLIC", .current = revision, .published = revision, .photo = id};
}

// Only the id is filled in, because revoke() puts just that into its request path. A link without
// one is refused with "链接无效".
pelorin::MemoryLink linkNamed(const std::string& id) {
  pelorin::MemoryLink link;
  link.id = id;
  return link;
}

// The count is what makes this card a memory: giving a photo card a count of 1 is enough for
// publish() to refuse it. It has neither photo nor revisions.
FeedCardAssembly privateMemory(const std::string& id) {
  return {.id = id, .count = 2, .visibility = "PRIVATE"};
}

// What an operation ended with: "done", or the shared harness's text of its failure.
template <class T> std::string outcome(QCoro::Task<T> task) {
  // The harness reports a call that succeeded as "(none)", renamed here so that the tables read as
  // results. The value the task returned is dropped, so tests that need it await the task
  // themselves.
  std::string failure = accounttest::failureOf(std::move(task));
  return failure == "(none)" ? "done" : failure;
}

// Any operation, made for a client; gives its outcome.
using Operation = std::function<std::string(const CloudActions&)>;

// Each test signs in first, then seeds photos, and reads back what was sent from the service's
// journal. The journal and the rules added by answer() both build up within a test: sent() grows
// with each call, and a rule has to be cleared before another is set for the same path.
class CloudActionsTest : public accounttest::AccountServiceTest {
public:
  // Ben never signs in. The tests use only his id, to make clients whose user differs from the
  // session's.
  void prepareService(support::StandinHarness& harness) override {
    ben_ = harness->accounts().createUser("ben@example.com", "Ben", "battery staple");
  }

  // The photo belongs to Anna, the signed-in user. The counter goes into the picture generator, so
  // a second photo in one test is made from another number than the first.
  standin::SeededPhoto seedPhoto(bool published = false) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(seeded_++, 48, 32, 1);
    seed.published = published;
    // Visibility follows the published flag, so a seeded photo is either public with a published
    // revision or private without one.
    seed.visibility = published ? standin::Visibility::Public : standin::Visibility::Private;
    return standin::seedPhoto(standin().store(), anna_.id, seed);
  }

  // The client keeps the user who is signed in at this moment. A test that wants a client to
  // outlive its session has to call this before clearSession().
  CloudActions actions() { return CloudActions::forSignedIn(account()); }

  // The requests under /api/ other than the session's own, as "METHOD target body".
  std::vector<std::string> sent() const {
    // Session traffic is left out so that a test can demand an empty list, or an exact one,
    // although signing in has already put requests into the journal.
    std::vector<std::string> lines;
    for (const auto& entry : journal()) {
      if (!entry.target.starts_with("/api/auth/")) {
        // The space before the body appears only when there is a body, so a plain read comes out
        // as "GET /api/photos/x" with nothing trailing.
        lines.push_back(entry.method + " " + entry.target + (entry.body.empty() ? "" : " ") +
                        entry.body);
      }
    }
    return lines;
  }

  void answer(const std::string& method, const std::string& path, int status,
              const std::string& body) {
    // The body is encoded because a rule is one line of words separated by spaces. With times=0
    // the rule is not used up by its first match: in the test of the writes, one rule answers both
    // PATCH calls. Replacing an answer therefore takes a clear() of the rules first.
    hostile("method=" + method + " path=" + path + " times=0 status=" + std::to_string(status) +
            " body=" + accounttest::encoded(body));
  }

  // The photo as the service has it now.
  std::string photoState(const std::string& id) {
    // The state is read with a plain account request and not through CloudActions, so it checks
    // the actions from outside. The read is journalled too and adds a "GET /api/photos/<id>" line
    // to sent().
    const QByteArray body = fixtures::await(
        account().request(pelorin::ServiceCall(QString::fromStdString("/api/photos/" + id))));
    // The document is given only a view of the bytes, which is why the body is held in a variable
    // that outlives it.
    const ostrel::JsonDocument document(std::string_view(body.constData(), body.size()));
    const auto object = document.root().asObject();
    // A photo with nothing published gives "-", so the two usual results are "PUBLIC <revision>"
    // and "PRIVATE -".
    return object.requireString("visibility") + " " +
           object.optional<std::string>("publishedRevisionId").value_or("-");
  }

  // Set in prepareService(), before the body of a test runs.
  standin::User ben_;
  std::size_t seeded_ = 0;
};

// MARK: Refusals

struct Refusal {
  // More than a label for failures: the test also picks the expected result for another user's
  // client by matching the start of this text, so rewording a row can change what is expected of
  // it.
  const char* what;
  Operation operation;
  // A plain pointer, so the text behind it has to live as long as the table.
  const char* expected;
};

TEST_F(CloudActionsTest, ArgumentsThatCannotBeRightAreRefusedWithoutSendingAnything) {
  signedIn();
  // Eight rows keep a pointer into this string, so it must stay alive and unchanged until the last
  // loop has run.
  const std::string refuse = "只能发布所选私密照片";
  // The returned function holds its own copy of the description and makes the card anew on each
  // call, because the same row is run for more than one client.
  const auto publishing = [](FeedCardAssembly card) -> Operation {
    return [card](const CloudActions& actions) { return outcome(actions.publish(card.make())); };
  };
  const auto withdrawing = [](FeedCardAssembly card) -> Operation {
    return [card](const CloudActions& actions) { return outcome(actions.withdraw(card.make())); };
  };
  // The inner lambda captures by value, since it is called long after the parameters of this one
  // are gone.
  const auto editing = [](FeedCardAssembly card, std::string title,
                          std::optional<std::string> cover) -> Operation {
    return [=](const CloudActions& actions) {
      return outcome(actions.edit(card.make(), title, "说明", cover));
    };
  };
  // From here on each description differs from an acceptable card in one respect, so a refusal can
  // only come from that one. Here the card comes from the square and not from the user's private
  // feed.
  FeedCardAssembly square = privatePhoto("p1", "r1");
  square.privateFeed = false;
  FeedCardAssembly noVisibility = privatePhoto("p1", "r1");
  noVisibility.visibility.reset();
  // Visibility is compared exactly: "private" is not "PRIVATE".
  FeedCardAssembly lowerCase = privatePhoto("p1", "r1");
  lowerCase.visibility = "private";
  // Everything a publishable photo has is still there. The count alone turns the card into a
  // memory.
  FeedCardAssembly memoryCard = privatePhoto("p1", "r1");
  memoryCard.count = 1;
  FeedCardAssembly otherPhoto = privatePhoto("p1", "r1");
  otherPhoto.photo = "p2";
  FeedCardAssembly noPhoto = privatePhoto("p1", "r1");
  noPhoto.photo.reset();
  // A private card that nevertheless names a published revision contradicts itself, and publish()
  // turns it down as well.
  FeedCardAssembly published = privatePhoto("p1", "r1");
  published.published = "r0";
  FeedCardAssembly squarePublic = publicPhoto("p1", "r1");
  squarePublic.privateFeed = false;
  FeedCardAssembly sharedMemory = privateMemory("m1");
  sharedMemory.visibility = "SHARED";
  FeedCardAssembly squareMemory = privateMemory("m1");
  squareMemory.privateFeed = false;

  // The order of the rows matters: counted from 0, rows 17 and 18 are the two share rows that are
  // picked by index at the end. The title made of a space, U+3000, U+00A0 and a newline shows that
  // all of these count as blank. The row with both a bad cover and a bad memory id expects the
  // cover's message, which fixes the order of those two checks.
  const Refusal refusals[] = {
      {"publish from the square", publishing(square), refuse.c_str()},
      {"publish without visibility", publishing(noVisibility), refuse.c_str()},
      {"publish \"private\"", publishing(lowerCase), refuse.c_str()},
      {"publish a public photo", publishing(publicPhoto("p1", "r1")), refuse.c_str()},
      {"publish a memory", publishing(memoryCard), refuse.c_str()},
      {"publish a card of another photo", publishing(otherPhoto), refuse.c_str()},
      {"publish a card without photo", publishing(noPhoto), refuse.c_str()},
      {"publish a published photo", publishing(published), refuse.c_str()},
      {"withdraw a private photo", withdrawing(privatePhoto("p1", "r1")), "只能撤回公开照片"},
      {"withdraw from the square", withdrawing(squarePublic), "只能撤回公开照片"},
      {"withdraw a memory", withdrawing(privateMemory("m1")), "只能撤回公开照片"},
      {"edit with a blank title", editing(privateMemory("m1"), " \u3000\u00A0\n", std::nullopt),
       "请检查回忆标题与可见性"},
      {"edit a shared memory", editing(sharedMemory, "题", std::nullopt), "请检查回忆标题与可见性"},
      {"edit a square memory", editing(squareMemory, "题", std::nullopt), "请检查回忆标题与可见性"},
      {"edit a photo", editing(privatePhoto("p1", "r1"), "题", std::nullopt),
       "请检查回忆标题与可见性"},
      {"edit with a bad cover and memory id", editing(privateMemory("m/1"), "题", "a/b"),
       "封面不可用"},
      {"edit a bad memory id", editing(privateMemory("m/1"), "题", "p1"), "无效的云端记录"},
      {"share for 0 days",
       [](const CloudActions& actions) { return outcome(actions.share("m1", 0, true, "")); },
       "请选择有效期限"},
      {"share for 14 days",
       [](const CloudActions& actions) { return outcome(actions.share("m1", 14, false, "pw")); },
       "请选择有效期限"},
      {"revoke a link without id",
       [](const CloudActions& actions) { return outcome(actions.revoke("m1", {})); }, "链接无效"},
      {"revisions from an empty cursor",
       [](const CloudActions& actions) { return outcome(actions.revisions("p1", "")); },
       "版本页码无效"},
      {"revisions from a cursor with a slash",
       [](const CloudActions& actions) { return outcome(actions.revisions("p1", "a/b")); },
       "版本页码无效"},
      {"rate a photo whose id is no identifier",
       [](const CloudActions& actions) { return outcome(actions.rate("p 1", 3)); },
       "无效的云端记录"},
      {"download a photo whose id is empty",
       [](const CloudActions& actions) { return outcome(actions.download("")); }, "无效的云端记录"},
  };
  // Made while Anna is signed in and used again after the session is cleared, where it still
  // carries her id.
  const CloudActions mine = actions();
  for (const auto& refusal : refusals) {
    EXPECT_EQ(refusal.operation(mine), refusal.expected) << refusal.what;
  }
  // Argument checks come before the session's: a client of another user gets the same
  // messages, except where the path comes first (revisions, and the ids of the path itself).
  const CloudActions stranger(account(), ben_.id);
  for (const auto& refusal : refusals) {
    const std::string what = refusal.what;
    // Edits are matched by the whole label and not by its start, because the other edit rows fail
    // on their title, visibility or cover, and those checks give their own message even to another
    // user's client.
    const bool pathFirst = what.starts_with("revisions") || what.starts_with("rate") ||
                           what.starts_with("download") || what == "edit a bad memory id";
    EXPECT_EQ(refusal.operation(stranger), pathFirst ? "(cancelled)" : refusal.expected) << what;
  }
  // With the session gone, an argument error still wins over the cancellation: a span of 0 or 14
  // days is reported as such.
  fixtures::await(account().clearSession(false));
  EXPECT_EQ(refusals[17].operation(mine), "请选择有效期限");
  EXPECT_EQ(refusals[18].operation(mine), "请选择有效期限");
  // The streamed front() is evaluated only when the check fails, that is when the list has an
  // element, so it is never called on an empty one. The check covers all the rounds above.
  EXPECT_TRUE(sent().empty()) << sent().front();
}

// The arguments here are all acceptable, so nothing but the client's user can end the calls. That
// separates this from the refusals, where a bad argument is reported first.
TEST_F(CloudActionsTest, AClientOfAnotherSessionSendsNothingAndEndsAsACancellation) {
  signedIn();
  const auto photo = seedPhoto();
  // The lambdas below capture this reference and the photo by reference, which holds because the
  // table is used only inside this function.
  const auto& p = photo.photoId;
  const Operation operations[] = {
      [&](const CloudActions& a) {
        return outcome(a.publish(privatePhoto(p, photo.revisionId).make()));
      },
      [&](const CloudActions& a) {
        return outcome(a.withdraw(publicPhoto(p, photo.revisionId).make()));
      },
      [&](const CloudActions& a) {
        return outcome(a.edit(privateMemory("m1").make(), "题", "", "p1"));
      },
      [&](const CloudActions& a) { return outcome(a.links("m1")); },
      [&](const CloudActions& a) { return outcome(a.share("m1", 7, true, "")); },
      [&](const CloudActions& a) { return outcome(a.revoke("m1", linkNamed("l1"))); },
      [&](const CloudActions& a) { return outcome(a.rating(p)); },
      [&](const CloudActions& a) { return outcome(a.rate(p, 4)); },
      [&](const CloudActions& a) { return outcome(a.comments(p)); },
      [&](const CloudActions& a) { return outcome(a.comment(p, "好")); },
      [&](const CloudActions& a) { return outcome(a.revisions(p, "abc")); },
      [&](const CloudActions& a) { return outcome(a.download(p)); },
  };
  // The two ways of not matching the session: a client with no user at all, and one made for
  // somebody else.
  const CloudActions nobody(account(), std::nullopt);
  const CloudActions stranger(account(), ben_.id);
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    EXPECT_EQ(operations[i](nobody), "(cancelled)") << i;
    EXPECT_EQ(operations[i](stranger), "(cancelled)") << i;
  }
  // A cancelled token ends the call before its path, even with an id that is not one.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(outcome(actions().rating("a/b", ostrel::CancelToken(stop.get_token()))), "(cancelled)");
  // The client has to be made before the session is cleared. It then belongs to a user who is no
  // longer signed in, and it must end exactly as a stranger's does.
  const CloudActions mine = actions();
  fixtures::await(account().clearSession(false));
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    EXPECT_EQ(operations[i](mine), "(cancelled)") << i;
  }
  // Still empty after four ways of being turned away: no user, another user, a stopped token and a
  // cleared session.
  EXPECT_TRUE(sent().empty());
}

// MARK: What goes over the wire

TEST_F(CloudActionsTest, WritesCarryTheirMethodsAndBodiesAndReadsGoOutBare) {
  signedIn();
  const auto photo = seedPhoto();
  const auto& p = photo.photoId;
  const CloudActions mine = actions();
  // The memory endpoints answer as the service would; their paths and bodies are the point.
  answer("PATCH", "/api/memories/*", 200, R"({"id":"m1"})");
  // This answer has the fields a link needs to decode, accessCount among them. In the next test a
  // link without that one is refused as undecodable.
  answer("POST", "/api/memories/*/share-links", 201,
         R"({"id":"l1","url":"https://pelorin.test/s/l1","isExpired":false,"isRevoked":false,)"
         R"("isQuotaExceeded":false,"password":true,"requireAuth":false,"accessCount":0})");
  answer("DELETE", "/api/memories/*/share-links/*", 200, "{}");
  answer("GET", "/api/memories/*/share-links", 200, R"({"shareLinks":[]})");

  // The title loses its surrounding blanks, U+3000 included, while the description goes out with
  // its spaces. With no cover given the body has no coverPhotoId key at all, rather than a null
  // one.
  EXPECT_EQ(
      outcome(mine.edit(privateMemory("m1").make(), "  新标题\u3000", "  说明 ", std::nullopt)),
      "done");
  EXPECT_EQ(outcome(mine.edit(privateMemory("m1").make(), "题", "", p)), "done");
  // A password of nothing but blanks counts as none, and the body then has no password key.
  EXPECT_EQ(outcome(mine.share("m1", 7, true, " \u3000")), "done");
  // The blanks around the password are cut, the one inside stays: " pw 1 " becomes "pw 1", which
  // the journal shows by its length as "(4 characters)".
  EXPECT_EQ(outcome(mine.share("m1", 30, false, " pw 1 ")), "done");
  EXPECT_EQ(outcome(mine.revoke("m1", linkNamed("l1"))), "done");
  EXPECT_EQ(outcome(mine.links("m1")), "done");
  EXPECT_EQ(outcome(mine.rate(p, 4)), "done");
  EXPECT_EQ(outcome(mine.rating(p)), "done");
  // Taking a rating back is a PUT like any other, with an explicit null as the value.
  EXPECT_EQ(outcome(mine.rate(p, std::nullopt)), "done");
  // The client does not check the range of a rating. The 9 is sent, and the message comes from the
  // service's 400.
  EXPECT_EQ(outcome(mine.rate(p, 9)), "400 评分无效");
  EXPECT_EQ(outcome(mine.comment(p, "  好看 ")), "done");
  // Nor are comments trimmed or checked for being blank before they go: the service sees the
  // single space and refuses it.
  EXPECT_EQ(outcome(mine.comment(p, " ")), "400 评论不能为空");
  EXPECT_EQ(outcome(mine.comments(p)), "done");
  EXPECT_EQ(outcome(mine.revisions(p, std::nullopt)), "done");
  const std::string photoPath = "/api/photos/" + p;
  // ElementsAre demands the exact list in order. The 14 calls above give 14 lines, so this also
  // shows that each call made one request, with no retry and no extra read.
  EXPECT_THAT(
      sent(),
      ::testing::ElementsAre(
          R"(PATCH /api/memories/m1 {"title":"新标题","description":"  说明 ","visibility":"PRIVATE"})",
          R"(PATCH /api/memories/m1 {"title":"题","description":"","visibility":"PRIVATE","coverPhotoId":")" +
              p + "\"}",
          R"(POST /api/memories/m1/share-links {"showInSquare":false,"allowContribute":false,"expiresInDays":7,"requireAuth":true})",
          R"x(POST /api/memories/m1/share-links {"showInSquare":false,"allowContribute":false,"expiresInDays":30,"requireAuth":false,"password":"(4 characters)"})x",
          "DELETE /api/memories/m1/share-links/l1 {}", "GET /api/memories/m1/share-links",
          "PUT " + photoPath + R"(/my-rating {"rating":4})", "GET " + photoPath + "/my-rating",
          "PUT " + photoPath + R"(/my-rating {"rating":null})",
          "PUT " + photoPath + R"(/my-rating {"rating":9})",
          "POST " + photoPath + R"(/comments {"content":"  好看 "})",
          "POST " + photoPath + R"(/comments {"content":" "})", "GET " + photoPath + "/comments",
          "GET " + photoPath + "/revisions"));
  // This goes over the whole journal, session requests included. A content type is present exactly
  // on what is not a GET, also on the DELETE, whose body is an empty object.
  for (const auto& entry : journal()) {
    EXPECT_EQ(entry.header("Content-Type").has_value(), entry.method != "GET") << entry.target;
    EXPECT_EQ(entry.header("Accept"), "application/json") << entry.target;
  }
}

TEST_F(CloudActionsTest, ReadsGiveWhatTheServiceKeeps) {
  signedIn();
  const auto photo = seedPhoto();
  const auto& p = photo.photoId;
  const CloudActions mine = actions();
  // A photo that has not been rated gives no value rather than 0 or an error.
  EXPECT_EQ(fixtures::await(mine.rating(p)), std::nullopt);
  fixtures::await(mine.rate(p, 5));
  EXPECT_EQ(fixtures::await(mine.rating(p)), 5);
  const auto posted = fixtures::await(mine.comment(p, "  第一条 "));
  EXPECT_EQ(posted.content, "  第一条 ");
  EXPECT_EQ(posted.user.name, "Anna");
  // The service's clock stands still unless it is moved. A second between the comments gives them
  // different times, so newest first is a definite order.
  harness_->clock().advance(std::chrono::seconds(1));
  fixtures::await(mine.comment(p, "第二条"));
  const auto comments = fixtures::await(mine.comments(p));
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].content, "第二条");
  EXPECT_EQ(comments[1].id, posted.id);

  // A reply without the rating key reads as not rated, the same as the service's own answer for a
  // fresh photo.
  answer("GET", "/api/photos/*/my-rating", 200, "{}");
  EXPECT_EQ(fixtures::await(mine.rating(p)), std::nullopt);
  (*harness_)->hostile().clear();
  // A rating is a whole number: 3.5 fails the decoding instead of being rounded.
  answer("GET", "/api/photos/*/my-rating", 200, R"({"myRating":3.5})");
  EXPECT_EQ(outcome(mine.rating(p)), "(undecodable)");
  (*harness_)->hostile().clear();
  // The link lacks accessCount, and one incomplete element is enough to fail the whole list.
  answer("GET", "/api/memories/*/share-links", 200,
         R"({"shareLinks":[{"id":"l1","url":"u","isExpired":false,"isRevoked":false,)"
         R"("isQuotaExceeded":false,"password":false,"requireAuth":false}]})");
  EXPECT_EQ(outcome(mine.links("m1")), "(undecodable)");
}

TEST_F(CloudActionsTest, RevisionsComePageByPageNewestFirst) {
  signedIn();
  const auto photo = seedPhoto();
  // The list starts with the revision the photo was seeded with and grows oldest first, the
  // reverse of the order the service uses.
  std::vector<std::string> made{photo.revisionId};
  // Eleven edits and the original make 12 revisions, which a page size of 10 splits into 10 and 2.
  for (int i = 0; i < 11; ++i) {
    // Each revision gets its own second, as two made at the same time would have no certain order.
    harness_->clock().advance(std::chrono::seconds(1));
    made.push_back(standin::seedRevision(
        standin().store(), photo.photoId, standin::makeDemoPhoto(1, 40, 30, 1),
        standin::RevisionOperation::Edit,
        i == 3 ? standin::ProcessingStatus::Failed : standin::ProcessingStatus::Ready));
  }
  const CloudActions mine = actions();
  const auto first = fixtures::await(mine.revisions(photo.photoId, std::nullopt));
  ASSERT_EQ(first.revisions.size(), 10u);
  ASSERT_TRUE(first.nextCursor);
  // The cursor is handed back just as the first page gave it. The second page has none, and that
  // is how a caller knows to stop.
  const auto second = fixtures::await(mine.revisions(photo.photoId, first.nextCursor));
  ASSERT_EQ(second.revisions.size(), 2u);
  EXPECT_FALSE(second.nextCursor);
  std::vector<std::string> ids;
  for (const auto* page : {&first, &second}) {
    for (const auto& revision : page->revisions) {
      ids.push_back(revision.id);
    }
  }
  // Comparing the joined pages with the reversed list of all 12 shows that no revision is lost or
  // repeated where the pages meet.
  EXPECT_EQ(ids, std::vector<std::string>(made.rbegin(), made.rend()));
  EXPECT_EQ(first.revisions[0].title(), "编辑");
  EXPECT_EQ(second.revisions[1].title(), "原图");
  // The edit made at i == 3 is element 4 of the list, after the original. Counted from the newest
  // of 12 that is 11 - 4 = 7.
  EXPECT_EQ(first.revisions[7].processingStatus, "FAILED");
  // The last revision is the seeded original, 48 pixels wide, whereas the edits are 40.
  EXPECT_EQ(second.revisions[1].asset.width, 48);
  EXPECT_GT(second.revisions[1].asset.fileSize, 0);
}

// MARK: Publishing and withdrawing

TEST_F(CloudActionsTest, PublishingAndWithdrawingChangeThePhotoOnTheService) {
  signedIn();
  const auto photo = seedPhoto();
  const CloudActions mine = actions();
  EXPECT_EQ(outcome(mine.publish(privatePhoto(photo.photoId, photo.revisionId).make())), "done");
  EXPECT_EQ(photoState(photo.photoId), "PUBLIC " + photo.revisionId);
  EXPECT_EQ(outcome(mine.withdraw(publicPhoto(photo.photoId, photo.revisionId).make())), "done");
  EXPECT_EQ(photoState(photo.photoId), "PRIVATE -");
  const std::string path = "/api/photos/" + photo.photoId;
  // The two GET lines are photoState()'s own. Publishing and withdrawing send one write each and
  // take the confirmation from its answer, without reading the photo again. The null tells the
  // service that the card saw nothing published.
  EXPECT_EQ(sent(),
            std::vector<std::string>(
                {"POST " + path + R"(/publish {"revisionId":")" + photo.revisionId +
                     R"(","expectedPublishedRevisionId":null})",
                 "GET " + path, "PATCH " + path + R"( {"visibility":"PRIVATE"})", "GET " + path}));

  // A revision that is no longer current.
  standin::seedRevision(standin().store(), photo.photoId, standin::makeDemoPhoto(2, 40, 30, 1),
                        standin::RevisionOperation::Edit);
  // The card still names the first revision, but the photo has moved on to the one just seeded, so
  // the service answers with a conflict and the photo stays private.
  EXPECT_EQ(outcome(mine.publish(privatePhoto(photo.photoId, photo.revisionId).make())),
            "409 照片版本已更新");
  EXPECT_EQ(photoState(photo.photoId), "PRIVATE -");
}

struct Rewritten {
  const char* body;
  const char* expected;
};

TEST_F(CloudActionsTest, OnlyAnAnswerThatConfirmsTheNewStateCounts) {
  signedIn();
  const auto photo = seedPhoto();
  const auto& p = photo.photoId;
  const auto& r = photo.revisionId;
  const CloudActions mine = actions();
  const std::string unknownPublish = "发布状态未知，请刷新图库";
  const std::string unknownWithdraw = "撤回状态未知，请刷新图库";
  // Success alone is not enough: the answer must also name the revision that was sent. One that
  // decodes but does not confirm gives the "unknown" message, while a body that lacks even the
  // success key, or is no JSON, counts as undecodable.
  const std::vector<std::pair<std::string, std::string>> publishAnswers = {
      {R"({"success":true})", unknownPublish},
      {R"({"success":true,"publishedRevisionId":"other"})", unknownPublish},
      {R"({"success":false,"publishedRevisionId":")" + r + "\"}", unknownPublish},
      {R"({"success":true,"publishedRevisionId":")" + r + "\"}", "done"},
      {"{}", "(undecodable)"},
      {"<html><body>ok</body></html>", "(undecodable)"},
  };
  // Clearing the rules on each round matters, since a rule left over from the previous row would
  // still match the same path.
  for (const auto& [body, expected] : publishAnswers) {
    (*harness_)->hostile().clear();
    answer("POST", "/api/photos/*/publish", 200, body);
    EXPECT_EQ(outcome(mine.publish(privatePhoto(p, r).make())), expected) << body;
  }
  // For a withdrawal three things must agree: success, the photo's id, and the visibility written
  // exactly "PRIVATE". A missing photo object makes the answer undecodable, unlike a missing
  // revision in a publish answer, which only leaves the state unknown.
  const std::vector<std::pair<std::string, std::string>> withdrawAnswers = {
      {R"({"success":true,"photo":{"id":")" + p + R"(","visibility":"PUBLIC"}})", unknownWithdraw},
      {R"({"success":true,"photo":{"id":"other","visibility":"PRIVATE"}})", unknownWithdraw},
      {R"({"success":false,"photo":{"id":")" + p + R"(","visibility":"PRIVATE"}})",
       unknownWithdraw},
      {R"({"success":true,"photo":{"id":")" + p + R"(","visibility":"private"}})", unknownWithdraw},
      {R"({"success":true,"photo":{"id":")" + p + R"(","visibility":"PRIVATE"}})", "done"},
      {R"({"success":true})", "(undecodable)"},
      {"<html></html>", "(undecodable)"},
  };
  for (const auto& [body, expected] : withdrawAnswers) {
    (*harness_)->hostile().clear();
    answer("PATCH", "/api/photos/*", 200, body);
    EXPECT_EQ(outcome(mine.withdraw(publicPhoto(p, r).make())), expected) << body;
  }
  // Nothing of it reached the service.
  EXPECT_EQ(photoState(p), "PRIVATE -");
}

TEST_F(CloudActionsTest, ACardWithoutACurrentRevisionReadsThePhotoOnceAndPublishesNothing) {
  signedIn();
  const auto photo = seedPhoto();
  const std::string path = "/api/photos/" + photo.photoId;
  // A missing revision and one that is no identifier, "r 1" with its space, are treated alike.
  for (const std::optional<std::string>& revision :
       {std::optional<std::string>(), std::optional<std::string>("r 1")}) {
    FeedCardAssembly card = privatePhoto(photo.photoId, "");
    card.current = revision;
    EXPECT_EQ(outcome(actions().publish(card.make())), "照片版本已更新，请刷新图库后重新选择");
  }
  // One read for each of the two cards and no POST, so the revision found by the read is not
  // published in place of the missing one.
  EXPECT_EQ(sent(), std::vector<std::string>({"GET " + path, "GET " + path}));

  // That read's own failure is what the caller sees: here the session has expired.
  const CloudActions mine = actions();
  answer("GET", path, 401, R"({"error":"登录已过期"})");
  FeedCardAssembly card = privatePhoto(photo.photoId, "");
  card.current.reset();
  EXPECT_EQ(outcome(mine.publish(card.make())), "登录已过期，请重新登录");
  // The 401 ends the session too: the account gives up its credentials.
  EXPECT_FALSE(account().credentials());
  // Two reads from the loop and the one that failed. Nothing was sent after the failure.
  EXPECT_EQ(sent().size(), 3u);
}

// MARK: Downloads

TEST_F(CloudActionsTest, OriginalsArriveByteForByteWithTheirTypes) {
  signedIn();
  fixtures::TempDir folder;
  const auto upright = fixtures::photoLike(64, 48, 3);
  fixtures::writePng(folder.path() / "a.png", upright);
  // Each row holds the bytes, the content type, the expected extension and the extension the
  // original is stored under. An empty last value means that the bytes are the photo's JPEG
  // itself.
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> originals{
      {standin::makeDemoPhoto(4, 64, 48, 1), "image/jpeg", "jpg", ""},
      {folder.read("a.png"), "image/png", "png", "png"}};
  // The HEIC row is added only where the encoder is able to write such a file. Elsewhere the test
  // runs with JPEG and PNG alone.
  if (fixtures::writeHeic(folder.path() / "a.heic", upright)) {
    originals.emplace_back(folder.read("a.heic"), "image/heic", "heic", "heic");
  }
  for (const auto& [bytes, contentType, extension, stored] : originals) {
    standin::PhotoSeed seed;
    // The seed gets a JPEG in any case. For the other formats the real original is added beside
    // it, and that is the one the download must return.
    seed.jpeg = stored.empty() ? bytes : standin::makeDemoPhoto(4, 64, 48, 1);
    if (!stored.empty()) {
      seed.other = standin::OtherOriginal{bytes, contentType, stored};
    }
    const auto photo = standin::seedPhoto(standin().store(), anna_.id, seed);
    const auto original = fixtures::await(actions().download(photo.photoId));
    ASSERT_TRUE(original.file) << extension;
    // The file arrives closed, so it has to be opened before its contents can be compared.
    ASSERT_TRUE(original.file->open());
    EXPECT_EQ(original.file->readAll().toStdString(), bytes) << extension;
    original.file->close();
    EXPECT_EQ(original.extension, extension);
    // The download is the latest request at this point, which is why the last journal entry is the
    // one to look at.
    const auto last = journal().back();
    EXPECT_EQ(last.target, "/api/photos/" + photo.photoId + "/download?variant=original");
    EXPECT_EQ(last.header("Accept"), "application/json");
    EXPECT_EQ(last.header("Content-Type"), std::nullopt);
  }
}

TEST_F(CloudActionsTest, AnAnswerThatIsNoImageIsRefusedAndItsFileRemoved) {
  signedIn();
  const auto photo = seedPhoto();
  // The answers all have status 200, so the bytes alone decide. "GIF8" is the beginning of a GIF
  // signature cut short, and it is not taken for an image.
  for (const char* action :
       {"status=200 body=%7B%22ok%22%3Atrue%7D", "html", "empty", "status=200 body=GIF8"}) {
    (*harness_)->hostile().clear();
    hostile("path=/api/photos/*/download times=0 " + std::string(action));
    EXPECT_EQ(outcome(actions().download(photo.photoId)), "无法识别下载的图片") << action;
  }
  (*harness_)->hostile().clear();
  // Declared outside the block so that the path can still be checked after the download, and the
  // file with it, is gone.
  QString name;
  {
    const auto kept = fixtures::await(actions().download(photo.photoId));
    name = kept.file->fileName();
    EXPECT_TRUE(QFile::exists(name));
  }
  // The temporary file goes with its last owner.
  EXPECT_FALSE(QFile::exists(name));
}

TEST_F(CloudActionsTest, AnOriginalIsNamedByItsLeadingBytes) {
  signedIn();
  const auto photo = seedPhoto();
  using namespace std::string_literals;
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x18ftyp" would read the f as part of the number. Joined literals are concatenated only after
  // their escapes are read.
  const struct {
    // A std::string made with the s suffix, since most rows contain zero bytes and a plain C
    // string would end at the first of them.
    std::string bytes;
    const char* extension;
  } cases[] = {
      {"FUJIFILMCCD-RAW 0201FF383501"s, "raf"},
      {"IIRO\x08\0\0\0"s, "orf"},
      {"IIU\0\x08\0\0\0"s, "rw2"},
      {"FOVb\x02\0\0\0"s, "x3f"},
      {"\0MRM\0\0\0\x08"s, "mrw"},
      {"II\x1a\0\0\0HEAPCCDR"s, "crw"},
      {"\0\0\0\x18"
       "ftypcrx \0\0\0\x01"
       "crx isom"s,
       "cr3"},
      {"\0\0\0\x18"
       "ftypheic\0\0\0\0mif1heic"s,
       "heic"},
      // A TIFF-based raw is offered as the TIFF it is.
      {"II*\0\x08\0\0\0"s, "tif"},
      {"MM\0*\0\0\0\x08"s, "tif"},
      {"GIF89a\x01\0\x01\0"s, "gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
  };
  for (const auto& row : cases) {
    (*harness_)->hostile().clear();
    answer("GET", "/api/photos/*/download", 200, row.bytes);
    const auto original = fixtures::await(actions().download(photo.photoId));
    // The rule names no content type and the path is the same for each row, so the extension can
    // only have come from the bytes.
    EXPECT_EQ(original.extension, row.extension) << row.extension;
    ASSERT_TRUE(original.file->open());
    EXPECT_EQ(original.file->readAll().toStdString(), row.bytes) << row.extension;
  }
}

TEST_F(CloudActionsTest, ACancelledDownloadClosesItsConnection) {
  signedIn();
  const auto photo = seedPhoto();
  // The body is sent slowly, so that there is time to cancel in the middle of it.
  hostile("path=/api/photos/*/download trickle=50");
  // The watcher below holds a reference to this source, so it is taken off the journal again
  // before the function ends.
  std::stop_source stop;
  (*harness_)->journal().watch([&stop](const standin::JournalEntry& entry) {
    // Two bytes sent means that the answer has started but is not complete, so the token stops a
    // running transfer and not a request still waiting to be answered.
    if (entry.bodyBytesSent >= 2) {
      stop.request_stop();
    }
  });
  EXPECT_EQ(outcome(actions().download(photo.photoId, ostrel::CancelToken(stop.get_token()))),
            "(cancelled)");
  (*harness_)->journal().watch({});
  // The service notices the closed connection in its own time, hence a wait of up to five seconds
  // instead of a plain check.
  EXPECT_TRUE((*harness_)->journal().waitFor(
      [](const standin::JournalEntry& entry) {
        return entry.delivery == standin::BodyDelivery::Closed;
      },
      5s));
  // Cancelling a call leaves the session alone.
  EXPECT_TRUE(account().credentials());
}

TEST_F(CloudActionsTest, ACallTheServiceHoldsEndsWithItsTokenWithoutWaitingForTheAnswer) {
  signedIn();
  const auto photo = seedPhoto();
  auto& hostileRules = (*harness_)->hostile();
  // The returned number identifies the rule in waitHeld() and release() below.
  const std::size_t held =
      hostileRules.add(standin::parseHostileRule("path=/api/photos/*/comments hold"));
  std::stop_source stop;
  // The task is kept without being awaited. A QCoro task starts running when it is called, so the
  // request goes out while the test watches for it.
  QCoro::Task<std::vector<pelorin::PhotoComment>> call =
      actions().comments(photo.photoId, ostrel::CancelToken(stop.get_token()));
  // waitHeld() is asked with no waiting time of its own and polled by waitUntil(), because the
  // client's request needs this thread's event loop to keep turning.
  ASSERT_TRUE(support::waitUntil([&] { return hostileRules.waitHeld(held, 1, 0ms); }));
  stop.request_stop();
  // Still held by the service: the call ended on its own side.
  EXPECT_EQ(outcome(std::move(call)), "(cancelled)");
  EXPECT_TRUE(hostileRules.waitHeld(held, 1, 0ms));
  // Only after the call has ended is the held request let go, so the answer cannot have been what
  // ended it.
  hostileRules.release(held, 1);
  EXPECT_TRUE(account().credentials());
}

TEST(CloudActionsIdTest, OnlyAsciiLettersDigitsHyphensAndUnderscoresMakeAnIdentifier) {
  for (const char* valid :
       {"a", "Z", "0", "-", "_", "photo_1-A", "9f1c2e4a-7b3d-4c2a-9e1f-0a1b2c3d4e5f",
        "9F1C2E4A-7B3D-4C2A-9E1F-0A1B2C3D4E5F"}) {
    EXPECT_TRUE(CloudActions::validID(valid)) << valid;
  }
  // There is no limit on the length, at least up to 10000 characters.
  EXPECT_TRUE(CloudActions::validID(std::string(10000, 'a')));
  // Among these are characters that Unicode counts as letters or digits but that are not ASCII, an
  // e followed by a combining accent, a percent escape, and a byte that is not UTF-8. Each one
  // fails the whole text, also behind a valid first letter.
  for (const char* invalid : {"",    " ",   "a b",       "a/b", "a.b", ".",     "..",  "a%2F",
                              "%",   "é",   "e\xCC\x81", "１",  "٣",   "a\r\n", "a\n", "a\t",
                              "a?b", "a#b", "a&b",       "a+b", "a=b", "a:b",   "a@b", "\xFF"}) {
    EXPECT_FALSE(CloudActions::validID(invalid)) << invalid;
  }
  // The explicit length keeps the zero byte in the view. Passed as a C string this would be just
  // "a", which is valid.
  EXPECT_FALSE(CloudActions::validID(std::string_view("a\0b", 3)));
}

TEST(CloudActionsIdTest, ACloudFailureCarriesItsMessage) {
  const pelorin::CloudFailure failure("无效的云端记录");
  // The text is available unchanged in both forms, as the member and through the what() of a
  // standard exception.
  EXPECT_EQ(failure.message, "无效的云端记录");
  EXPECT_STREQ(failure.what(), "无效的云端记录");
}

} // namespace
