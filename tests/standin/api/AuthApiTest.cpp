// Sign-in and profile as the client sees them: the login's statuses, the throttle on the sixth
// failure for an e-mail and on the eleventh from an address, the profile with good, missing,
// expired and disabled tokens, a restart on the same data folder, and a journal that never holds
// a secret.
#include "standin/base/Json.hpp"
#include "support/LoopbackSandbox.hpp"
#include "support/StandinHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

QByteArray loginBody(const std::string& email, const std::string& password) {
  return QByteArray::fromStdString(standin::writeJson([&](standin::JsonWriter& writer) {
    writer.StartObject();
    standin::writeKey(writer, "email");
    standin::writeString(writer, email);
    standin::writeKey(writer, "password");
    standin::writeString(writer, password);
    writer.EndObject();
  }));
}

std::string errorOf(const support::ProbeReply& reply) {
  const auto body = standin::parseJsonObject(reply.body.toStdString());
  return body ? standin::stringMember(*body, "error").value_or("") : "";
}

class AuthApiTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness.addUser("Anna@Example.com", "correct horse");
    harness.addUser("off@example.com", "correct horse", true);
  }

  support::ProbeReply login(support::HttpProbe& probe, const std::string& email,
                            const std::string& password) {
    return probe.send("POST", harness_->api("/api/auth/login"), support::writeHeaders(),
                      loginBody(email, password));
  }

  // Fails a sign-in for each of the e-mails in turn, `spacing` apart.
  void failEach(support::HttpProbe& probe, const std::vector<std::string>& emails,
                std::chrono::seconds spacing) {
    for (std::size_t i = 0; i < emails.size(); ++i) {
      EXPECT_EQ(login(probe, emails[i], "guess " + std::to_string(i)).status, 401) << emails[i];
      harness_->clock().advance(spacing);
    }
  }

  // A sign-in held back by the throttle, to be tried again after `retryAfter` seconds.
  static void expectThrottled(const support::ProbeReply& reply, const char* retryAfter) {
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(errorOf(reply), "请求过于频繁，请稍后重试");
    EXPECT_EQ(reply.header("Retry-After"), retryAfter);
  }

  standin::User anna_;
};

TEST_F(AuthApiTest, LoginAnswersTokenAndUserOrTheStatusOfItsFailure) {
  auto probe = harness_->probe();
  const auto signedIn = login(probe, "  anna@example.COM  ", "correct horse");
  // The e-mail is compared folded, but white space is the client's to trim.
  EXPECT_EQ(signedIn.status, 400);

  const auto ok = login(probe, "anna@example.COM", "correct horse");
  ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
  const auto body = standin::parseJsonObject(ok.body.toStdString());
  ASSERT_TRUE(body.has_value());
  const auto token = standin::stringMember(*body, "token");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->size(), 43u);
  EXPECT_TRUE(
      std::all_of(token->begin(), token->end(), [](char c) { return c >= 33 && c <= 126; }));
  const auto& user = (*body)["user"];
  EXPECT_EQ(standin::stringMember(user, "id"), anna_.id);
  EXPECT_EQ(standin::stringMember(user, "email"), "Anna@Example.com");
  EXPECT_FALSE(user.HasMember("name"));

  const auto unknown = login(probe, "nobody@example.com", "correct horse");
  const auto wrong = login(probe, "anna@example.com", "wrong horse");
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(wrong.status, 401);
  // Nothing tells an unknown e-mail from a wrong password.
  EXPECT_EQ(unknown.body, wrong.body);
  EXPECT_EQ(errorOf(wrong), "邮箱或密码错误");

  const auto disabled = login(probe, "off@example.com", "correct horse");
  EXPECT_EQ(disabled.status, 403);
  EXPECT_EQ(errorOf(disabled), "账号已停用");
  EXPECT_EQ(login(probe, "off@example.com", "wrong horse").status, 401);

  const auto malformed = login(probe, "anna.example.com", "correct horse");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(errorOf(malformed), "邮箱格式不正确");
  const auto noPassword = probe.send("POST", harness_->api("/api/auth/login"),
                                     support::writeHeaders(), R"({"email":"anna@example.com"})");
  EXPECT_EQ(noPassword.status, 400);
}

TEST_F(AuthApiTest, TheSixthFailureWithinTenMinutesIsThrottled) {
  auto probe = harness_->probe();
  failEach(probe, std::vector<std::string>(5, "anna@example.com"), std::chrono::seconds(30));
  // The first failure, 150 s ago, leaves the window 10 minutes after it was made.
  expectThrottled(login(probe, "ANNA@example.com", "correct horse"), "450");
  // Another e-mail is not held back.
  EXPECT_EQ(login(probe, "off@example.com", "wrong").status, 401);

  harness_->clock().advance(std::chrono::seconds(449));
  EXPECT_EQ(login(probe, "anna@example.com", "correct horse").status, 429);
  harness_->clock().advance(std::chrono::seconds(1));
  EXPECT_EQ(login(probe, "anna@example.com", "correct horse").status, 200);
}

// One password sprayed over many e-mails from one address: each e-mail fails only once, but the
// address is held back after ten failures, with the same answer as an e-mail's throttle. Sign-ins
// that succeed are not counted.
TEST_F(AuthApiTest, FailuresFromOneAddressAreThrottledAcrossEmails) {
  auto probe = harness_->probe();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(login(probe, "anna@example.com", "correct horse").status, 200);
  }
  std::vector<std::string> sprayed;
  for (int i = 1; i <= 10; ++i) {
    sprayed.push_back("user" + std::to_string(i) + "@example.com");
  }
  failEach(probe, sprayed, std::chrono::seconds(10));
  // The first failure, 100 s ago, leaves the window 10 minutes after it was made.
  expectThrottled(login(probe, "user11@example.com", "password1"), "500");
  EXPECT_EQ(login(probe, "anna@example.com", "correct horse").status, 429);

  harness_->clock().advance(std::chrono::seconds(500));
  EXPECT_EQ(login(probe, "anna@example.com", "correct horse").status, 200);
  EXPECT_EQ(login(probe, "user12@example.com", "password1").status, 401);
  EXPECT_EQ(login(probe, "user13@example.com", "password1").status, 429);
}

TEST_F(AuthApiTest, ProfileNeedsALiveTokenAndAnEnabledAccount) {
  auto probe = harness_->probe();
  const auto token = QByteArray::fromStdString((*harness_)->accounts().issueToken(anna_.id));
  const auto me = probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(token));
  ASSERT_EQ(me.status, 200);
  const auto body = standin::parseJsonObject(me.body.toStdString());
  EXPECT_EQ(standin::stringMember((*body)["user"], "id"), anna_.id);

  EXPECT_EQ(probe.get(harness_->api("/api/auth/me"), support::jsonHeaders()).status, 401);
  EXPECT_EQ(probe.get(harness_->api("/api/auth/me"), support::jsonHeaders("not-a-token")).status,
            401);

  const auto off = (*harness_)->store().read([](standin::Database& database) {
    std::string id;
    database.run("SELECT id FROM users WHERE email_key = 'off@example.com'", {},
                 [&](const standin::SqlRow& row) { id = row.text(0); });
    return id;
  });
  const auto offToken = QByteArray::fromStdString((*harness_)->accounts().issueToken(off));
  EXPECT_EQ(probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(offToken)).status, 403);

  harness_->clock().advance(std::chrono::hours(24 * 30));
  const auto expired = probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(token));
  EXPECT_EQ(expired.status, 401);
}

TEST_F(AuthApiTest, ARestartOnTheSameDataFolderKeepsUsersAndTokens) {
  QByteArray token;
  {
    auto probe = harness_->probe();
    const auto ok = login(probe, "anna@example.com", "correct horse");
    ASSERT_EQ(ok.status, 200);
    token = QByteArray::fromStdString(
        *standin::stringMember(*standin::parseJsonObject(ok.body.toStdString()), "token"));
  }
  harness_->restart();
  auto probe = harness_->probe();
  EXPECT_EQ(probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(token)).status, 200);
  EXPECT_EQ(login(probe, "anna@example.com", "correct horse").status, 200);
}

TEST_F(AuthApiTest, TheJournalKeepsNoSecret) {
  auto probe = harness_->probe();
  const auto ok = login(probe, "anna@example.com", "correct horse");
  const auto token = QByteArray::fromStdString(
      *standin::stringMember(*standin::parseJsonObject(ok.body.toStdString()), "token"));
  probe.get(harness_->api("/api/auth/me"), support::jsonHeaders(token));
  probe.get(harness_->api("/api/auth/me"), support::jsonHeaders("forged"));

  const auto logins = (*harness_)->journal().entriesFor("/api/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].method, "POST");
  EXPECT_EQ(logins[0].body, R"json({"email":"anna@example.com","password":"(13 characters)"})json");
  EXPECT_EQ(logins[0].status, 200);
  const auto profiles = (*harness_)->journal().entriesFor("/api/auth/me");
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].header("Authorization"), "bearer of user " + anna_.id);
  EXPECT_EQ(profiles[1].header("Authorization"), "unknown");
  for (const auto& entry : (*harness_)->journal().entries()) {
    for (const auto& header : entry.headers) {
      EXPECT_THAT(header.value, Not(HasSubstr(token.toStdString())));
    }
    EXPECT_THAT(entry.body, Not(HasSubstr("correct horse")));
  }
}

} // namespace
