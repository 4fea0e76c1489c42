/*
 * Checks how stored credentials are decoded and how an Account restores a session from its store.
 * The restore tests hand the Account a TestStore and keep a shared pointer to it, so they can
 * change its answer and count its reads between calls. Awaiting a restore runs it to its end; with
 * a gate set, the task is held unfinished so that the state in the middle of a read can be
 * examined.
 */
#include "pelorin/account/Account.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Gate.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/ServiceConfig.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

using pelorin::Account;
using pelorin::AccountError;

const std::string validJson =
    R"({"token":"abc.DEF-123","user":{"id":"u1","email":"a@b.c","name":"Ann"}})";

// A store the test fills and watches: what it answers, how often it was read, and optionally a
// gate that holds every read until the test opens it.
class TestStore final : public pelorin::AccountStore {
public:
  std::optional<QByteArray> stored;
  bool failing = false;
  int reads = 0;
  fixtures::Gate* gate = nullptr;

  QCoro::Task<std::optional<QByteArray>> read() override {
    // Counted before the gate and the failure, so a read that is still waiting or that throws
    // counts too.
    ++reads;
    // The gate is borrowed, not owned: it must outlive a read that waits on it.
    if (gate) {
      co_await gate->wait();
    }
    // Looked at only after the gate, so a held read answers with what the store contains once the
    // gate opens.
    if (failing) {
      throw AccountError("无法读取钥匙串");
    }
    co_return stored;
  }
  QCoro::Task<> write(std::optional<QByteArray> bytes) override {
    stored = std::move(bytes);
    co_return;
  }
};

// Credentials whose token is `bytes` printable characters.
std::string withTokenOf(std::size_t bytes) {
  // The first literal ends with the token's opening quote and the last begins with its closing
  // one: for 2 bytes the result starts {"token":"xx","user":. The user has no name.
  return R"({"token":")" + std::string(bytes, 'x') + R"(","user":{"id":"u","email":"e"}})";
}

// Turns both outcomes into text so that one table can hold them; an exception other than
// AccountError escapes to the test.
std::string decodeError(const std::string& json) {
  try {
    Account::Credentials::decode(json);
    return "(valid)";
  } catch (const AccountError& error) {
    return error.message;
  }
}

TEST(AccountTest, CredentialsFollowTheValidityRule) {
  const std::string invalid = "登录信息无效，请重新登录";
  const struct {
    std::string json;
    std::string expected;
  } cases[] = {
      // A token is kept and sent with every call: a few kilobytes at most.
      {withTokenOf(4096), "(valid)"},
      {withTokenOf(4097), invalid},
      {withTokenOf(7 << 20), invalid},
      {R"({"token":"t","user":{"id":"u","email":"e"}})", "(valid)"},
      {R"({"token":"t","user":{"id":"u","email":"e","name":"  "}})", "(valid)"},
      {R"({"token":"a b","user":{"id":"u","email":"e"}})", invalid},
      {"{\"token\":\"a\xC3\xA9\",\"user\":{\"id\":\"u\",\"email\":\"e\"}}", invalid},
      {R"({"token":"a\u007f","user":{"id":"u","email":"e"}})", invalid},
      {R"({"token":"","user":{"id":"u","email":"e"}})", invalid},
      {R"({"token":"t","user":{"id":"","email":"e"}})", invalid},
      {R"({"token":"t","user":{"id":"u","email":""}})", invalid},
      {R"({"token":"t","user":{"id":"u"}})", invalid},
      {R"({"user":{"id":"u","email":"e"}})", invalid},
      {R"({"token":7,"user":{"id":"u","email":"e"}})", invalid},
      {"not json", invalid},
  };
  for (const auto& c : cases) {
    // The input is cut to 80 characters in a failure message because one case carries a 7 MiB
    // token.
    EXPECT_EQ(decodeError(c.json), c.expected) << c.json.substr(0, 80);
  }

  const Account::Credentials credentials = Account::Credentials::decode(validJson);
  EXPECT_EQ(credentials.token, "abc.DEF-123");
  EXPECT_EQ(credentials.user, (Account::User{"u1", "a@b.c", "Ann"}));
  EXPECT_EQ(Account::Credentials::decode(credentials.encode()), credentials);
}

TEST(AccountTest, TheApplicationsAccountIsTheBuildsServiceAndStartsSignedOut) {
  // Building it touches neither the keychain nor the network.
  Account account;
  EXPECT_EQ(account.settings().baseText().toStdString(), pelorin::service::baseUrl);
  EXPECT_EQ(account.settings().keychainService().toStdString(),
            std::string(pelorin::service::bundleId) + ".session");
  EXPECT_EQ(account.settings().transferTimeout, std::chrono::seconds(30));
  EXPECT_FALSE(account.credentials());
  EXPECT_FALSE(account.busy());
  EXPECT_FALSE(account.errorMessage());
  EXPECT_FALSE(account.canRetryRestore());
  EXPECT_EQ(account.revision(), 0);
}

// An empty store is a completed read, not a failure: no error is set and even the retry flag
// starts no second read.
TEST(AccountTest, RestoreReadsTheStoreOncePerRun) {
  auto store = std::make_shared<TestStore>();
  Account account(store);
  fixtures::await(account.restore(false));
  EXPECT_FALSE(account.credentials());
  EXPECT_FALSE(account.errorMessage());

  // A session stored later is not found in this run, whatever the flag.
  store->stored = QByteArray::fromStdString(validJson);
  fixtures::await(account.restore(false));
  fixtures::await(account.restore(true));
  EXPECT_EQ(store->reads, 1);
  EXPECT_FALSE(account.credentials());
}

TEST(AccountTest, RestoreSignsInWithAValidStoredSession) {
  auto store = std::make_shared<TestStore>();
  store->stored = QByteArray::fromStdString(validJson);
  Account account(store);
  fixtures::await(account.restore(false));
  ASSERT_TRUE(account.credentials());
  EXPECT_EQ(account.credentials()->user.id, "u1");
  EXPECT_FALSE(account.errorMessage());
  EXPECT_FALSE(account.busy());
}

TEST(AccountTest, AnInvalidStoredSessionLeavesTheAccountSignedOutAndTheItemInPlace) {
  auto store = std::make_shared<TestStore>();
  store->stored = QByteArray(R"({"token":"a b","user":{"id":"u","email":"e"}})");
  Account account(store);
  fixtures::await(account.restore(false));
  EXPECT_FALSE(account.credentials());
  EXPECT_EQ(account.errorMessage(), QStringLiteral("登录信息无效，请重新登录"));
  EXPECT_FALSE(account.canRetryRestore());
  // Still present, so restore did not clear the item by writing nullopt.
  EXPECT_TRUE(store->stored);
}

TEST(AccountTest, AFailedReadMayBeRetriedOnlyWithTheFlag) {
  auto store = std::make_shared<TestStore>();
  store->failing = true;
  Account account(store);
  fixtures::await(account.restore(false));
  EXPECT_EQ(account.errorMessage(), QStringLiteral("无法读取钥匙串"));
  EXPECT_TRUE(account.canRetryRestore());

  store->failing = false;
  store->stored = QByteArray::fromStdString(validJson);
  // The store could answer by now, but without the flag the call does not reach it: the count
  // stays at 1.
  fixtures::await(account.restore(false));
  EXPECT_EQ(store->reads, 1);
  fixtures::await(account.restore(true));
  EXPECT_EQ(store->reads, 2);
  EXPECT_TRUE(account.credentials());
  EXPECT_FALSE(account.errorMessage());
  EXPECT_FALSE(account.canRetryRestore());
}

TEST(AccountTest, RestoreIsBusyWhileItReadsAndAConcurrentRestoreReturnsAtOnce) {
  fixtures::Gate gate;
  auto store = std::make_shared<TestStore>();
  store->gate = &gate;
  store->stored = QByteArray::fromStdString(validJson);
  Account account(store);
  int busySignals = 0;
  QObject::connect(&account, &Account::busyChanged, [&] { ++busySignals; });

  // A QCoro task starts running when called, so the restore has already reached the gate when this
  // returns; that is why busy and the read count can be checked without awaiting.
  QCoro::Task<> first = account.restore(false);
  EXPECT_TRUE(account.busy());
  QCoro::Task<> second = account.restore(true);
  // Ready while the gate is still shut: the second call ended without waiting for the first,
  // although its flag asks for a retry.
  EXPECT_TRUE(second.isReady());
  EXPECT_EQ(store->reads, 1);

  gate.open();
  fixtures::await(std::move(first));
  EXPECT_FALSE(account.busy());
  EXPECT_TRUE(account.credentials());

  // Both assignments of `busy` are delivered together when control returns to the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(busySignals, 1);
}

TEST(AccountTest, AnAccountDestroyedDuringARestoreIsNotTouchedAfterwards) {
  fixtures::Gate gate;
  auto store = std::make_shared<TestStore>();
  store->gate = &gate;
  auto account = std::make_unique<Account>(store);
  QCoro::Task<> running = account->restore(false);
  // The restore is suspended inside the store's read here. Opening the gate afterwards resumes it
  // with the account gone, and it must still run to its end.
  account.reset();
  gate.open();
  // Awaited before the test returns, so the resumed read is done with the local gate before that
  // is destroyed.
  fixtures::await(std::move(running));
  EXPECT_EQ(store->reads, 1);
}

} // namespace
