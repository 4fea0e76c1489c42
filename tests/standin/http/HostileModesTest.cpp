// Each hostile mode as the client's HTTP stack sees it, and as the journal records it.
#include "standin/base/Json.hpp"
#include "support/LoopbackSandbox.hpp"
#include "support/StandinHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

class HostileModesTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    const auto user = harness.addUser("anna@example.com", "correct horse");
    token_ = QByteArray::fromStdString(harness->accounts().issueToken(user.id));
  }

  // GET /api/auth/me under `rule`.
  support::ProbeReply profileUnder(const std::string& rule, int timeoutMs = 3000) {
    (*harness_)->hostile().clear();
    (*harness_)->hostile().add(standin::parseHostileRule(rule));
    // The earlier rules are gone by now, so the request meets just this one and its count starts
    // afresh. The probe is new for each call, so the timeout holds for this request alone.
    auto probe = harness_->probe(timeoutMs);
    return probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(token_));
  }

  // Gives an empty text when nothing has been journaled. Entries are added when a request ends, so
  // one still hanging does not show here.
  std::string lastHostile() {
    const auto journal = (*harness_)->journal().entries();
    return journal.empty() ? "" : journal.back().hostile;
  }

  QByteArray token_;
};

TEST_F(HostileModesTest, RedirectsAreAnsweredAndNotFollowed) {
  for (const std::string status : {"302", "307"}) {
    SCOPED_TRACE(status);
    // The status is spliced in as text and compared as a number below; the rule's location must
    // come back as the Location header.
    const auto reply = profileUnder("path=/api/auth/me status=" + status +
                                    " location=https://img1.pelorin.test/demo/1.jpg");
    EXPECT_EQ(reply.status, std::stoi(status));
    EXPECT_EQ(reply.header("Location"), "https://img1.pelorin.test/demo/1.jpg");
    EXPECT_THAT(lastHostile(), HasSubstr("status=" + status));
  }
  // Only the one request reached the stand-in each time: the redirect was not followed.
  EXPECT_EQ((*harness_)->journal().entries().size(), 2u);
}

TEST_F(HostileModesTest, BodiesThatAreNotTheJsonExpected) {
  // The body is percent-encoded because spaces separate the words of a rule; it decodes to
  // {"error":"x"}.
  const auto statusBody =
      profileUnder("path=/api/auth/* status=404 body=%7B%22error%22:%22x%22%7D");
  EXPECT_EQ(statusBody.status, 404);
  EXPECT_EQ(statusBody.body, R"({"error":"x"})");

  // This and the modes below keep status 200, so a client that trusts the status alone would go on
  // to read a body it cannot use.
  const auto notJson = profileUnder("path=/api/auth/me not-json");
  EXPECT_EQ(notJson.status, 200);
  EXPECT_FALSE(standin::parseJson(notJson.body.toStdString()));

  const auto html = profileUnder("path=/api/auth/me html");
  EXPECT_EQ(html.status, 200);
  EXPECT_TRUE(html.header("Content-Type").startsWith("text/html"));
  EXPECT_TRUE(html.body.startsWith("<!DOCTYPE html>"));

  const auto empty = profileUnder("path=/api/auth/me empty");
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.isEmpty());

  const auto truncated = profileUnder("path=/api/auth/me truncated");
  EXPECT_EQ(truncated.status, 200);
  // The transfer itself succeeds although the JSON stops halfway. That sets this mode apart from
  // "cut", where the transfer fails.
  EXPECT_EQ(truncated.error, QNetworkReply::NoError);
  EXPECT_FALSE(standin::parseJson(truncated.body.toStdString()));
  EXPECT_TRUE(truncated.body.startsWith("{\"user\":{"));
}

TEST_F(HostileModesTest, KeysDroppedOrRetyped) {
  const auto dropped = profileUnder("path=/api/auth/me drop=user.email");
  const auto droppedBody = standin::parseJsonObject(dropped.body.toStdString());
  ASSERT_TRUE(droppedBody.has_value());
  // The neighbouring key survives, so the dotted path removed the one member and not the whole
  // user object.
  EXPECT_TRUE((*droppedBody)["user"].HasMember("id"));
  EXPECT_FALSE((*droppedBody)["user"].HasMember("email"));

  const auto retyped = profileUnder("path=/api/auth/me retype=user.id");
  const auto retypedBody = standin::parseJsonObject(retyped.body.toStdString());
  ASSERT_TRUE(retypedBody.has_value());
  // The id is normally text; the rule turns it into a number and leaves it in place.
  EXPECT_TRUE((*retypedBody)["user"]["id"].IsNumber());
  EXPECT_THAT(lastHostile(), HasSubstr("retype=user.id"));
}

TEST_F(HostileModesTest, ABodyCutMidStreamFailsTheTransfer) {
  const auto reply = profileUnder("path=/api/auth/me cut");
  // Any transfer error will do. The status is not checked, since the headers may arrive before the
  // connection breaks.
  EXPECT_NE(reply.error, QNetworkReply::NoError);
  EXPECT_THAT(lastHostile(), HasSubstr("cut"));
}

TEST_F(HostileModesTest, AHugeBodyArrivesInFull) {
  const auto reply = profileUnder("path=/api/auth/me huge=3000000");
  EXPECT_EQ(reply.status, 200);
  // The number in the rule is the size of the whole body, including the JSON around the filler.
  EXPECT_EQ(reply.body.size(), 3000000);
  EXPECT_TRUE(reply.body.startsWith("{\"filler\":\"xxx"));
}

TEST_F(HostileModesTest, AChunkedHugeBodyArrivesInFullWithoutALength) {
  const auto reply = profileUnder("path=/api/auth/me huge=3000000 chunked");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.size(), 3000000);
  // Without a length the client finds the end of the body from the chunk framing.
  EXPECT_TRUE(reply.header("Content-Length").isEmpty());
  EXPECT_EQ(reply.header("Transfer-Encoding"), "chunked");
  // Not compressed: every byte of it crosses the wire.
  EXPECT_TRUE(reply.header("Content-Encoding").isEmpty());
  const auto journal = (*harness_)->journal().entries();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().delivery, standin::BodyDelivery::Complete);
  // The count covers the body and not the chunk framing, so it equals the size in the rule.
  EXPECT_EQ(journal.back().bodyBytesSent, 3000000u);
}

TEST_F(HostileModesTest, ATrickledBodyArrivesWholeAndItsDeliveryIsJournaled) {
  // A rule that matches nothing: the honest answer.
  const auto honest = profileUnder("path=/api/unmatched hang");
  // The same request as the honest one above, so the two bodies can be compared byte for byte.
  const auto trickled = profileUnder("path=/api/auth/me trickle=1");
  EXPECT_EQ(trickled.status, 200);
  EXPECT_EQ(trickled.body, honest.body);
  const auto journal = (*harness_)->journal().entries();
  ASSERT_FALSE(journal.empty());
  EXPECT_THAT(journal.back().hostile, HasSubstr("trickle=1"));
  EXPECT_EQ(journal.back().delivery, standin::BodyDelivery::Complete);
  EXPECT_EQ(journal.back().bodyBytesSent, static_cast<std::size_t>(honest.body.size()));
  // The journal still holds both calls: the front entry is the honest answer, sent whole, and the
  // back one is the trickled answer, which was followed to its end.
  EXPECT_EQ(journal.front().delivery, standin::BodyDelivery::Whole);
}

TEST_F(HostileModesTest, AHangEndsWithTheClientsTimeoutAndADelayWithTheAnswer) {
  // The timeout is shortened to one second because this call is meant to use it up. Status 0 means
  // that no response line arrived.
  const auto hang = profileUnder("path=/api/auth/me hang", 1000);
  EXPECT_EQ(hang.status, 0);
  EXPECT_EQ(hang.error, QNetworkReply::OperationCanceledError);

  const auto delayed = profileUnder("path=/api/auth/me delay=20");
  EXPECT_EQ(delayed.status, 200);
  EXPECT_THAT(lastHostile(), HasSubstr("delay=20"));
  (*harness_)->stop();
  // The hung request is in the journal too, without an answer.
  const auto journal = (*harness_)->journal().entries();
  // The hung request was sent first but stands second, because it was journaled when it ended and
  // the delayed one had been answered before that.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].status, 0);
  EXPECT_THAT(journal[1].hostile, HasSubstr("hang"));
}

TEST_F(HostileModesTest, OccurrencesCountPerRule) {
  (*harness_)->hostile().add(
      standin::parseHostileRule("method=GET path=/api/* from=2 times=2 status=500"));
  // This test does not use profileUnder(), which would install the rule anew for each request and
  // restart its count.
  auto probe = harness_->probe();
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) {
    statuses.push_back(
        probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(token_)).status);
  }
  // With from=2 and times=2 the rule takes requests 2 and 3; the first and the last two get the
  // honest answer.
  EXPECT_EQ(statuses, (std::vector<int>{200, 500, 500, 200, 200}));
}

} // namespace
