// The keychain store on a private session bus (tests/support/with-keyring): with an unlocked
// keyring it reads nothing before any sign-in, adds and then updates one item, deletes twice,
// keeps the items of other service addresses apart and runs its operations in the order asked;
// an account signs in, restores and signs out through it. Without any Secret Service every
// operation fails with its message, and so does a sign-in.
#include "pelorin/account/KeychainAccountStore.hpp"

#include "support/AccountHarness.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::KeychainAccountStore;
using pelorin::ServiceSettings;

// The message of the AccountError `operation` fails with, or "(no error)".
template <class T> std::string failureOf(QCoro::Task<T> operation) {
  try {
    fixtures::await(std::move(operation));
    return "(no error)";
  } catch (const pelorin::AccountError& error) {
    return error.message;
  }
}

ServiceSettings service(const QString& base, const QString& bundle = "app.pelorin.test") {
  ServiceSettings settings = ServiceSettings::fromBuild();
  settings.baseUrl = QUrl(base);
  settings.bundleId = bundle;
  return settings;
}

// Runs only on the keyring it was written for: never on the user's own.
class KeyringTest : public accounttest::AccountServiceTest {
public:
  explicit KeyringTest(std::string keyring) : keyring_(std::move(keyring)) {}

  void SetUp() override {
    if (qgetenv("PELORIN_TEST_KEYRING").toStdString() != keyring_) {
      GTEST_SKIP() << "runs only through tests/support/with-keyring " << keyring_;
    }
    accounttest::AccountServiceTest::SetUp();
  }

private:
  std::string keyring_;
};

class KeychainAccountStoreTest : public KeyringTest {
public:
  KeychainAccountStoreTest() : KeyringTest("unlocked") {}
};

class WithoutSecretService : public KeyringTest {
public:
  WithoutSecretService() : KeyringTest("absent") {}
};

TEST_F(KeychainAccountStoreTest, TheItemIsReadAddedUpdatedAndDeleted) {
  KeychainAccountStore store(service("https://api.pelorin.test"));
  EXPECT_EQ(store.service(), QStringLiteral("app.pelorin.test.session"));
  EXPECT_EQ(store.key(), QStringLiteral("https://api.pelorin.test"));
  EXPECT_EQ(fixtures::await(store.read()), std::nullopt);

  fixtures::await(store.write(QByteArray(R"({"token":"a"})")));
  EXPECT_EQ(fixtures::await(store.read()), QByteArray(R"({"token":"a"})"));
  // Bytes come back as they were, whatever they are.
  const QByteArray binary("\x00\xFF\x01{\n", 5);
  fixtures::await(store.write(binary));
  EXPECT_EQ(fixtures::await(store.read()), binary);

  // One item, updated in place: a single deletion leaves nothing.
  fixtures::await(store.write(std::nullopt));
  EXPECT_EQ(fixtures::await(store.read()), std::nullopt);
  EXPECT_EQ(failureOf(store.write(std::nullopt)), "(no error)");
}

TEST_F(KeychainAccountStoreTest, AnItemIsSeenOnlyUnderItsBaseAddressAndBundle) {
  KeychainAccountStore ours(service("https://api.pelorin.test"));
  KeychainAccountStore otherAddress(service("https://api.example.test"));
  KeychainAccountStore otherBundle(service("https://api.pelorin.test", "app.other.test"));
  fixtures::await(ours.write(QByteArray("ours")));
  EXPECT_EQ(fixtures::await(otherAddress.read()), std::nullopt);
  EXPECT_EQ(fixtures::await(otherBundle.read()), std::nullopt);

  fixtures::await(otherAddress.write(QByteArray("theirs")));
  fixtures::await(otherBundle.write(std::nullopt));
  EXPECT_EQ(fixtures::await(ours.read()), QByteArray("ours"));
  EXPECT_EQ(fixtures::await(otherAddress.read()), QByteArray("theirs"));
}

TEST_F(KeychainAccountStoreTest, OperationsRunInTheOrderTheyWereAsked) {
  KeychainAccountStore store(service("https://api.pelorin.test"));
  // Asked for one after another without waiting: a rewrite, a read, a deletion, a read.
  QCoro::Task<> rewrite = store.write(QByteArray("rewritten"));
  QCoro::Task<std::optional<QByteArray>> afterRewrite = store.read();
  QCoro::Task<> deletion = store.write(std::nullopt);
  QCoro::Task<std::optional<QByteArray>> afterDeletion = store.read();
  fixtures::await(std::move(rewrite));
  fixtures::await(std::move(deletion));
  EXPECT_EQ(fixtures::await(std::move(afterRewrite)), QByteArray("rewritten"));
  EXPECT_EQ(fixtures::await(std::move(afterDeletion)), std::nullopt);
}

TEST_F(KeychainAccountStoreTest, ASessionSurvivesInTheKeychainUntilTheSignOut) {
  const ServiceSettings settings = this->settings();
  {
    pelorin::Account account(settings, std::make_shared<KeychainAccountStore>(settings));
    fixtures::await(account.signIn("anna@example.com", "correct horse"));
    ASSERT_TRUE(account.credentials());
    EXPECT_FALSE(account.errorMessage());
  }
  // The next run finds it.
  pelorin::Account account(settings, std::make_shared<KeychainAccountStore>(settings));
  fixtures::await(account.restore(false));
  ASSERT_TRUE(account.credentials());
  EXPECT_EQ(account.credentials()->user.id, anna_.id);
  fixtures::await(account.refresh());
  EXPECT_FALSE(account.errorMessage());

  fixtures::await(account.clearSession(false));
  EXPECT_FALSE(account.credentials());
  EXPECT_FALSE(account.errorMessage());
  KeychainAccountStore store(settings);
  EXPECT_EQ(fixtures::await(store.read()), std::nullopt);
}

TEST_F(KeychainAccountStoreTest, AnItemWithoutDataIsAnUnreadableKeychainThatMayBeRetried) {
  const ServiceSettings settings = this->settings();
  KeychainAccountStore store(settings);
  fixtures::await(store.write(QByteArray()));
  EXPECT_EQ(failureOf(store.read()), "无法读取钥匙串");

  pelorin::Account account(settings, std::make_shared<KeychainAccountStore>(settings));
  fixtures::await(account.restore(false));
  EXPECT_FALSE(account.credentials());
  EXPECT_EQ(account.errorMessage(), QStringLiteral("无法读取钥匙串"));
  EXPECT_TRUE(account.canRetryRestore());
  fixtures::await(store.write(std::nullopt));
}

TEST_F(WithoutSecretService, EveryOperationFailsWithItsMessage) {
  KeychainAccountStore store(service("https://api.pelorin.test"));
  EXPECT_EQ(failureOf(store.read()), "无法读取钥匙串");
  EXPECT_EQ(failureOf(store.write(QByteArray("x"))), "无法将登录信息存入钥匙串");
  EXPECT_EQ(failureOf(store.write(std::nullopt)), "未能清除登录信息，请重试退出");
}

TEST_F(WithoutSecretService, ASignInCannotBeKept) {
  const ServiceSettings settings = this->settings();
  pelorin::Account account(settings, std::make_shared<KeychainAccountStore>(settings));
  fixtures::await(account.restore(false));
  EXPECT_EQ(account.errorMessage(), QStringLiteral("无法读取钥匙串"));
  EXPECT_TRUE(account.canRetryRestore());

  fixtures::await(account.signIn("anna@example.com", "correct horse"));
  EXPECT_FALSE(account.credentials());
  EXPECT_EQ(account.errorMessage(), QStringLiteral("无法将登录信息存入钥匙串"));
  // The service signed the user in; only keeping the session failed.
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_EQ(journal()[0].status, 200);
}

} // namespace
