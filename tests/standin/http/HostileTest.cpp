// Hostile rules apart from the network: their command-line form, path patterns, which
// occurrences they take, and what they make of an honest JSON answer.
#include "standin/http/Hostile.hpp"

#include "standin/base/Error.hpp"
#include "standin/base/Json.hpp"

#include <gtest/gtest.h>

namespace {

using standin::HostileAction;
using standin::parseHostileRule;

// Follows rules from text to effect without any server. The first test parses words into fields
// and back into text, the second asks a rule set which rule takes a request, and the last applies
// single rules to a fixed JSON answer.
TEST(HostileTest, RulesParseFromTheCommandLineAndDescribeThemselves) {
  const auto rule = parseHostileRule(
      "method=GET host=API.pelorin.test path=/api/files/* from=2 times=0 status=307 "
      "location=https://img1.pelorin.test/x body=%7B%7D header=Retry-After:5");
  EXPECT_EQ(rule.method, "GET");
  // The host is stored in lower case.
  EXPECT_EQ(rule.host, "api.pelorin.test");
  EXPECT_EQ(rule.path, "/api/files/*");
  EXPECT_EQ(rule.from, 2);
  EXPECT_EQ(rule.times, 0);
  EXPECT_EQ(rule.action, HostileAction::Status);
  EXPECT_EQ(rule.status, 307);
  EXPECT_EQ(rule.body, "{}");
  // "location=" becomes a header of its own, placed here before the one from "header=", which is
  // split at the colon into name and value.
  ASSERT_EQ(rule.headers.size(), 2u);
  EXPECT_EQ(rule.headers[0].name, "Location");
  EXPECT_EQ(rule.headers[1].value, "5");

  for (const char* text :
       {"hang", "hold", "delay=250", "drop=user.email", "retype=id", "repeat-ids", "cut",
        "huge=1000", "huge=1000 chunked", "trickle=1000", "throttle=3", "not-json", "truncated",
        "html", "empty", "untrusted-certificate"}) {
    const auto parsed = parseHostileRule(text);
    // The two descriptions are compared with each other and not with the input, so describe() may
    // word a rule differently as long as its own text parses back to the same description.
    EXPECT_EQ(parseHostileRule(parsed.describe()).describe(), parsed.describe()) << text;
  }
  // The first two name no action and "hang cut" names two. The last three have a valid action, so
  // the other word is what must be refused.
  for (const char* bad : {"", "method=GET", "status=99", "status=abc", "hang cut", "frobnicate",
                          "times=-1 hang", "header=novalue hang", "body=%zz hang"}) {
    EXPECT_THROW(parseHostileRule(bad), standin::StandinError) << bad;
  }
}

TEST(HostileTest, PatternsAndOccurrences) {
  EXPECT_TRUE(standin::globMatches("*", "/anything"));
  // The star spans slashes: here it stands for "notifications/n1".
  EXPECT_TRUE(standin::globMatches("/api/*/read", "/api/notifications/n1/read"));
  EXPECT_TRUE(standin::globMatches("/api/auth/me", "/api/auth/me"));
  // A pattern must cover the whole path, so a trailing slash is enough to miss.
  EXPECT_FALSE(standin::globMatches("/api/auth/me", "/api/auth/me/"));
  EXPECT_FALSE(standin::globMatches("/api/*/read", "/api/notifications/n1"));

  standin::HostileRules rules;
  rules.add(parseHostileRule("method=POST path=/api/* from=2 times=2 status=500"));
  rules.add(parseHostileRule("path=/api/* status=503"));
  std::vector<int> statuses;
  // Call 1 is too early for the first rule and falls to the second (503). Calls 2 and 3 are the
  // first rule's two (500). By call 4 both are used up, and 0 stands for no rule.
  for (int i = 0; i < 4; ++i) {
    const auto rule = rules.take("POST", "api.pelorin.test", "/api/x");
    statuses.push_back(rule ? rule->status : 0);
  }
  // The first rule counts every POST; the second shapes whatever the first leaves alone once.
  EXPECT_EQ(statuses, (std::vector<int>{503, 500, 500, 0}));
  EXPECT_FALSE(rules.take("GET", "api.pelorin.test", "/other").has_value());
}

TEST(HostileTest, AlterationsOfAnHonestJsonAnswer) {
  const auto honest = standin::Reply::json(
      200, R"({"notifications":[{"id":"a","title":"t"},{"id":"b","title":"u"}],"hasMore":true})");
  // Each call starts from the same unchanged answer, so alterations do not add up.
  const auto apply = [&](const char* rule) {
    return standin::alterReply(parseHostileRule(rule), honest).body;
  };
  // A path through an array applies to each of its elements.
  EXPECT_EQ(apply("drop=notifications.title"),
            R"({"notifications":[{"id":"a"},{"id":"b"}],"hasMore":true})");
  // A boolean becomes its text, while an id given as text becomes the number 1 below.
  EXPECT_EQ(
      apply("retype=hasMore"),
      R"({"notifications":[{"id":"a","title":"t"},{"id":"b","title":"u"}],"hasMore":"true"})");
  EXPECT_EQ(apply("retype=notifications.id"),
            R"({"notifications":[{"id":1,"title":"t"},{"id":1,"title":"u"}],"hasMore":true})");
  // The first item is appended again at the end, as if pages overlapped.
  EXPECT_EQ(
      apply("repeat-ids"),
      R"({"notifications":[{"id":"a","title":"t"},{"id":"b","title":"u"},{"id":"a","title":"t"}],"hasMore":true})");
  EXPECT_EQ(apply("truncated"), honest.body.substr(0, honest.body.size() / 2));
  EXPECT_EQ(apply("empty"), "");
  EXPECT_FALSE(standin::parseJson(apply("not-json")).has_value());
  // Here the answer is marked for the sender to break off, instead of being shortened like
  // "truncated".
  EXPECT_EQ(standin::alterReply(parseHostileRule("cut"), honest).delivery,
            standin::Delivery::CutMidway);
}

} // namespace
