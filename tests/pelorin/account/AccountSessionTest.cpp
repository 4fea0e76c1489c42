// The session operations against the stand-in: restore, sign-in, refresh, sign-out and expiry in
// one table (what each leaves published, what is stored, what went over the wire), then the
// overlaps: an expiry seen before the store is touched, a refresh overlapping a sign-out.
#include "support/AccountHarness.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using accounttest::credentialsJson;
using accounttest::MemoryStore;
using pelorin::Account;
using ::testing::HasSubstr;

const QString invalid = QStringLiteral("登录信息无效，请重新登录");

// The helpers are public because the table's rows reach them through an AccountSessionTest&. The
// class TEST_F derives from this one could not use protected members of it that way.
class AccountSessionTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    harness.addUser("off@example.com", "correct horse", true);
  }

  void signIn(const QString& email, const QString& password) {
    fixtures::await(account().signIn(email, password));
  }
  void restore(bool retry = false) { fixtures::await(account().restore(retry)); }
  void refresh() { fixtures::await(account().refresh()); }
  // The flag matters most when the deletion fails: a sign-out (false) then leaves the user signed
  // in, an expiry (true) leaves them signed out.
  void clear(bool expired) { fixtures::await(account().clearSession(expired)); }

  // Anna's stored session with a token the stand-in knows (or `token`).
  QByteArray annasSession(std::string token = {}, std::optional<std::string> name = "Anna") {
    // Each call without a token issues a new one, so a row that compares the stored bytes passes a
    // fixed token instead.
    if (token.empty()) {
      token = (*harness_)->accounts().issueToken(anna_.id);
    }
    return credentialsJson(token, anna_.id, anna_.email, std::move(name));
  }

  // The profile answer of the stand-in replaced by `user` (a JSON object).
  void profileAnswers(const std::string& user) {
    hostile("path=/api/auth/me status=200 body=" +
            accounttest::encoded(R"({"user":)" + user + "}"));
  }
};

// What the account and its store look like after a row's steps.
struct Expected {
  using User = std::optional<std::pair<std::string, std::string>>;
  // The defaults describe a signed-out account with nothing to report, which is what a row's plain
  // {} stands for. The constructor must stay implicit for the rows' braces to convert.
  Expected(User user = std::nullopt, std::optional<QString> message = std::nullopt,
           bool canRetryRestore = false, std::int64_t revision = 0)
      : user(std::move(user)), message(std::move(message)), canRetryRestore(canRetryRestore),
        revision(revision) {}

  // The signed-in user's id and name ("" for none), or nothing when signed out.
  User user;
  // Nothing here means that no message may be set at all; an empty string would not match.
  std::optional<QString> message;
  bool canRetryRestore = false;
  // Counts the sessions ended in the row's run, failed sign-outs included. Restoring and signing
  // in leave it at 0.
  std::int64_t revision = 0;
};

TEST_F(AccountSessionTest, TheSessionOperationsFollowTheirTable) {
  const auto anna = [this](std::string name = "Anna") {
    return std::optional(std::pair(anna_.id, std::move(name)));
  };
  const struct Row {
    std::string name;
    std::function<void(AccountSessionTest&)> steps;
    Expected expected;
    // Further checks of the store and the journal.
    std::function<void(AccountSessionTest&)> check;
  } rows[] = {
      {"restore: nothing stored", [](auto& t) { t.restore(); }, {}, {}},
      {"restore: a valid session",
       [](auto& t) {
         // Restoring takes the stored session as it is and sends no request; the row that signs in
         // while signed in relies on this when it expects an empty journal.
         t.store_->stored = t.annasSession();
         t.restore();
       },
       {anna()},
       {}},
      {"restore: a token with a space",
       [](auto& t) {
         t.store_->stored = credentialsJson("a b", t.anna_.id, t.anna_.email);
         t.restore();
       },
       {std::nullopt, invalid},
       [](auto& t) { EXPECT_TRUE(t.store_->stored) << "the item stays"; }},
      {"restore: a token byte above 126",
       [](auto& t) {
         // 0x7F is 127, the first value past the limit of 126.
         t.store_->stored = credentialsJson("t\x7F", t.anna_.id, t.anna_.email);
         t.restore();
       },
       {std::nullopt, invalid},
       {}},
      {"restore: an empty e-mail",
       [](auto& t) {
         t.store_->stored = credentialsJson("t", t.anna_.id, "");
         t.restore();
       },
       {std::nullopt, invalid},
       {}},
      {"restore: an unreadable store",
       [](auto& t) {
         // A read that fails differs from an empty store: it sets a message and leaves the restore
         // open to a retry.
         t.store_->failReads = true;
         t.restore();
       },
       {std::nullopt, QStringLiteral("无法读取钥匙串"), true},
       {}},
      {"restore: retried after an unreadable store",
       [](auto& t) {
         // The failed read counts as the first. restore(false) then does nothing, although the
         // store works again and holds a session, so reads is still 1; only restore(true) reads a
         // second time.
         t.store_->failReads = true;
         t.restore();
         t.store_->failReads = false;
         t.store_->stored = t.annasSession();
         t.restore(false);
         EXPECT_EQ(t.store_->reads, 1);
         t.restore(true);
       },
       {anna()},
       [](auto& t) { EXPECT_EQ(t.store_->reads, 2); }},
      {"restore: once per run",
       [](auto& t) {
         // Finding nothing is a successful read and settles the matter for the run: even
         // restore(true) ignores the session stored afterwards.
         t.restore();
         t.store_->stored = t.annasSession();
         t.restore(false);
         t.restore(true);
       },
       {},
       [](auto& t) { EXPECT_EQ(t.store_->reads, 1); }},
      {"sign-in: an empty password comes first",
       [](auto& t) { t.signIn("no at sign", ""); },
       {std::nullopt, QStringLiteral("请输入密码")},
       [](auto& t) { EXPECT_TRUE(t.journal().empty()); }},
      {"sign-in: an e-mail without the at sign",
       [](auto& t) { t.signIn("anna.example.com", "correct horse"); },
       {std::nullopt, QStringLiteral("请输入有效邮箱")},
       [](auto& t) { EXPECT_TRUE(t.journal().empty()); }},
      {"sign-in: the e-mail trimmed, the password as typed",
       [](auto& t) { t.signIn(QStringLiteral(" \tanna@example.com\n "), "correct horse"); },
       {anna()},
       [](auto& t) {
         // The journal keeps the password's length in place of its text: "correct horse" is 7 + 1
         // + 5 = 13 characters.
         const auto login = t.journal().at(0);
         EXPECT_EQ(login.body,
                   R"json({"email":"anna@example.com","password":"(13 characters)"})json");
         // The next line dereferences the stored item, so the check has to stop here if there is
         // none.
         ASSERT_TRUE(t.store_->stored);
         const auto stored = Account::Credentials::decode(t.store_->stored->toStdString());
         EXPECT_EQ(stored, *t.account().credentials());
         EXPECT_EQ(t.standin().accounts().describe("Bearer " + stored.token),
                   "bearer of user " + t.anna_.id);
       }},
      {"sign-in: a password with spaces is not trimmed",
       [](auto& t) { t.signIn("anna@example.com", " correct horse"); },
       {std::nullopt, QStringLiteral("邮箱或密码错误")},
       [](auto& t) {
         // One character more than the real password shows that the leading space was sent. The
         // refused sign-in must not touch the store.
         EXPECT_THAT(t.journal().at(0).body, HasSubstr("(14 characters)"));
         EXPECT_TRUE(t.store_->writes.empty());
       }},
      {"sign-in: a disabled account",
       [](auto& t) { t.signIn("off@example.com", "correct horse"); },
       {std::nullopt, QStringLiteral("账号已停用")},
       {}},
      {"sign-in: an e-mail the service finds malformed",
       [](auto& t) { t.signIn("anna@", "correct horse"); },
       {std::nullopt, QStringLiteral("邮箱格式不正确")},
       {}},
      {"sign-in: the sixth failure is throttled",
       [](auto& t) {
         // Five wrong passwords use up the allowance, so the sixth attempt is refused even though
         // its password is right.
         for (int i = 0; i < 5; ++i) {
           t.signIn("anna@example.com", "wrong");
         }
         t.signIn("anna@example.com", "correct horse");
       },
       {std::nullopt, QStringLiteral("请求过于频繁，请稍后重试")},
       {}},
      {"sign-in: an answer that is not valid credentials",
       [](auto& t) {
         // The login itself succeeds, but its answer lacks the e-mail, so the session is neither
         // published nor stored.
         t.hostile("path=/api/auth/login drop=user.email");
         t.signIn("anna@example.com", "correct horse");
       },
       {std::nullopt, invalid},
       [](auto& t) { EXPECT_TRUE(t.store_->writes.empty()); }},
      {"sign-in: the store refuses the session",
       [](auto& t) {
         // A sign-in counts only once it is stored: the service has accepted the password, yet the
         // user stays signed out.
         t.store_->failWrites = true;
         t.signIn("anna@example.com", "correct horse");
       },
       {std::nullopt, QStringLiteral("无法将登录信息存入钥匙串")},
       [](auto& t) { EXPECT_FALSE(t.store_->stored); }},
      {"sign-in: while signed in nothing changes",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         // Both arguments would fail the input checks. That no message appears shows the call
         // returns before them when someone is signed in.
         t.signIn("x", "");
       },
       {anna()},
       [](auto& t) { EXPECT_TRUE(t.journal().empty()); }},
      {"refresh: an unchanged profile is not stored again",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.refresh();
       },
       {anna()},
       [](auto& t) {
         // The profile was fetched, hence one journal entry, but it equals the stored one and
         // causes no write.
         EXPECT_TRUE(t.store_->writes.empty());
         EXPECT_EQ(t.journal().size(), 1u);
       }},
      {"refresh: a profile that changes only the name",
       [](auto& t) {
         // The fixed token lets the check spell out the exact stored bytes, and shows that a new
         // profile keeps the token.
         t.store_->stored = t.annasSession("tok-1");
         t.restore();
         t.profileAnswers(R"({"id":")" + t.anna_.id +
                          R"(","email":"anna@example.com","name":"Anna B."})");
         t.refresh();
       },
       {anna("Anna B.")},
       [](auto& t) {
         ASSERT_EQ(t.store_->writes.size(), 1u);
         EXPECT_EQ(t.store_->stored,
                   credentialsJson("tok-1", t.anna_.id, "anna@example.com", "Anna B."));
         EXPECT_EQ(t.account().displayName(), QStringLiteral("Anna B."));
       }},
      {"refresh: a profile of another user",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         // Only the id differs from Anna's, so the id alone makes the refresh reject the profile.
         // The session survives with its old data.
         t.profileAnswers(R"({"id":"someone-else","email":"anna@example.com"})");
         t.refresh();
       },
       {anna(), QStringLiteral("无法核对账号资料")},
       [](auto& t) { EXPECT_TRUE(t.store_->writes.empty()); }},
      {"refresh: a profile without an e-mail",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.profileAnswers(R"({"id":")" + t.anna_.id + R"(","email":""})");
         t.refresh();
       },
       {anna(), QStringLiteral("无法核对账号资料")},
       {}},
      {"refresh: a profile that is not JSON",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.hostile("path=/api/auth/me not-json");
         t.refresh();
       },
       {anna(), QStringLiteral("无法核对账号资料")},
       {}},
      {"refresh: the store refuses the changed profile",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.store_->failWrites = true;
         // This profile has no name, so publishing it would turn the expected "Anna" into "". The
         // row thereby shows that a profile the store refuses is not published either.
         t.profileAnswers(R"({"id":")" + t.anna_.id + R"(","email":"new@example.com"})");
         t.refresh();
       },
       {anna(), QStringLiteral("无法将登录信息存入钥匙串")},
       {}},
      {"refresh: an expired token expires the session",
       [](auto& t) {
         t.store_->stored = t.annasSession("expired-token");
         t.restore();
         t.refresh();
       },
       {std::nullopt, QStringLiteral("登录已过期，请重新登录"), false, 1},
       [](auto& t) { EXPECT_FALSE(t.store_->stored); }},
      {"sign-out",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.clear(false);
         // Nothing is restored again in this run.
         t.store_->stored = t.annasSession();
         t.restore(true);
       },
       {std::nullopt, std::nullopt, false, 1},
       [](auto& t) {
         // The single read is the first restore's; restore(true) after the sign-out never reached
         // the store. A deletion is recorded among the writes as nullopt.
         EXPECT_EQ(t.store_->reads, 1);
         EXPECT_EQ(t.store_->writes, (std::vector<std::optional<QByteArray>>{std::nullopt}));
       }},
      {"sign-out: the item cannot be deleted",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         // The user stays signed in so that the sign-out can be tried again, but the revision has
         // already risen and is not taken back.
         t.store_->failDeletes = true;
         t.clear(false);
         t.restore(true);
       },
       {anna(), QStringLiteral("未能清除登录信息，请重试退出"), false, 1},
       [](auto& t) {
         EXPECT_TRUE(t.store_->stored);
         EXPECT_EQ(t.store_->reads, 1);
       }},
      {"sign-out: twice, the second after a failed deletion",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.store_->failDeletes = true;
         t.clear(false);
         t.store_->failDeletes = false;
         // The retry is a sign-out of its own: the failed one raised the revision to 1, this one
         // raises it to 2.
         t.clear(false);
       },
       {std::nullopt, std::nullopt, false, 2},
       [](auto& t) { EXPECT_FALSE(t.store_->stored); }},
      {"expiry: the item cannot be deleted",
       [](auto& t) {
         t.store_->stored = t.annasSession();
         t.restore();
         t.store_->failDeletes = true;
         t.clear(true);
         // The first call already dropped the credentials, so the second finds no session to end:
         // the revision stays at 1 and the message is kept.
         t.clear(true);
       },
       {std::nullopt, QStringLiteral("登录已过期，未能清除钥匙串中的登录信息"), false, 1},
       {}},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row is a run of its own: a new account over a new store, a fresh stand-in state.
    account_.reset();
    // The store has to be replaced before the steps run, because they set its flags and contents
    // and create the row's account over it.
    store_ = std::make_shared<MemoryStore>();
    (*harness_)->hostile().clear();
    (*harness_)->journal().clear();
    // Past the throttle of failed logins.
    harness_->clock().advance(std::chrono::hours(1));
    row.steps(*this);

    Account& account = this->account();
    const auto& credentials = account.credentials();
    // A missing name and an empty one both compare as "", so a row cannot tell them apart.
    EXPECT_EQ(credentials ? std::optional(std::pair(credentials->user.id,
                                                    credentials->user.name.value_or("")))
                          : std::nullopt,
              row.expected.user);
    EXPECT_EQ(account.errorMessage(), row.expected.message);
    EXPECT_EQ(account.canRetryRestore(), row.expected.canRetryRestore);
    EXPECT_EQ(account.revision(), row.expected.revision);
    // The steps await every operation they start, so no row may end busy, whether its operation
    // succeeded or failed.
    EXPECT_FALSE(account.busy());
    EXPECT_FALSE(account.signingOut());
    // Rows without further checks leave this function empty, and calling an empty std::function
    // throws.
    if (row.check) {
      row.check(*this);
    }
  }
}

TEST_F(AccountSessionTest, AnExpiryShowsTheUserSignedOutBeforeTheStoreIsTouched) {
  signedIn();
  fixtures::Gate gate;
  // The gate holds the deletion inside the store, which makes the state between the start and the
  // end of the expiry observable.
  store_->gate = &gate;
  QCoro::Task<> expiry = account().clearSession(true);
  // No event loop has run since the call, so these values were set before clearSession first
  // suspended.
  EXPECT_FALSE(account().credentials());
  EXPECT_TRUE(account().busy());
  EXPECT_TRUE(account().signingOut());
  EXPECT_EQ(account().revision(), 1);
  // A sign-out meanwhile does nothing.
  QCoro::Task<> signOut = account().clearSession(false);
  // The second call is finished on return instead of waiting for the first, and the revision is
  // still 1 at the end.
  EXPECT_TRUE(signOut.isReady());
  gate.open();
  fixtures::await(std::move(expiry));
  EXPECT_EQ(account().errorMessage(), QStringLiteral("登录已过期，请重新登录"));
  EXPECT_FALSE(account().busy());
  EXPECT_EQ(account().revision(), 1);
}

TEST_F(AccountSessionTest, ARefreshOverlappingASignOutLeavesTheStateToTheSignOut) {
  signedIn();
  // The changed name is what makes the refresh write. With an equal profile nothing would reach
  // the store and the loop below would not end.
  profileAnswers(R"({"id":")" + anna_.id + R"(","email":"anna@example.com","name":"New"})");
  fixtures::Gate gate;
  store_->gate = &gate;
  // The refresh's rewrite waits in the store; the sign-out's deletion queues behind it.
  QCoro::Task<> refresh = account().refresh();
  // The store records a write before it waits at the gate, so an entry here means that the rewrite
  // is under way but not complete.
  while (store_->writes.empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoro::Task<> signOut = account().clearSession(false);
  // The sign-out takes effect on the revision at once, while its deletion still waits its turn.
  EXPECT_EQ(account().revision(), 1);
  gate.open();
  fixtures::await(std::move(refresh));
  fixtures::await(std::move(signOut));
  EXPECT_FALSE(account().credentials());
  EXPECT_FALSE(account().errorMessage());
  EXPECT_FALSE(account().busy());
  // The order is the point: first the rewritten session, then the deletion. The other way round,
  // the rewrite would bring back a session the user had ended.
  ASSERT_EQ(store_->writes.size(), 2u);
  EXPECT_TRUE(store_->writes[0]);
  EXPECT_FALSE(store_->writes[1]);
  EXPECT_FALSE(store_->stored);
}

TEST_F(AccountSessionTest, TheDisplayNameIsTheTrimmedNameOrTheEmail) {
  // Nobody is signed in yet, so there is neither a name nor an e-mail to show.
  EXPECT_EQ(account().displayName(), QString());
  const struct {
    std::optional<std::string> name;
    QString expected;
  } cases[] = {{"  Anna \n", "Anna"},
               {" \t\n", "anna@example.com"},
               {"", "anna@example.com"},
               {std::nullopt, "anna@example.com"}};
  for (const auto& c : cases) {
    // An account reads its store once per run, so each name needs a new account to be picked up.
    account_.reset();
    store_->stored = credentialsJson("t", "u", "anna@example.com", c.name);
    fixtures::await(account().restore(false));
    EXPECT_EQ(account().displayName(), c.expected);
  }
}

} // namespace
