#pragma once

// For benchmarks on the cloud benchmarks' main (CloudBenchMain), inside the loopback sandbox: a
// stand-in in process on the service's names with one user, whatever `prepare` adds before it
// starts, and the application's account signed in as that user.

#include "fixtures/Await.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/account/Account.hpp"
#include "standin/Standin.hpp"

#include <QSslCertificate>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bench {

// Holds the session the account restores.
class HeldStore final : public pelorin::AccountStore {
public:
  explicit HeldStore(QByteArray bytes) : bytes_(std::move(bytes)) {}
  QCoro::Task<std::optional<QByteArray>> read() override { co_return bytes_; }
  QCoro::Task<> write(std::optional<QByteArray> bytes) override {
    bytes_ = std::move(bytes);
    co_return;
  }

private:
  std::optional<QByteArray> bytes_;
};

struct SignedInService {
  using Prepare = std::function<void(standin::Standin&, const standin::User&)>;

  explicit SignedInService(const Prepare& prepare = {},
                           std::optional<std::string> name = std::nullopt) {
    standin::Config config;
    config.dataFolder = folder / "standin";
    config.kdf = standin::KdfCost{4, 8, 1};
    standin.emplace(config);
    const auto user = standin->accounts().createUser("bench@example.com", name, "pw");
    if (prepare) {
      prepare(*standin, user);
    }
    const std::string token = standin->accounts().issueToken(user.id);
    standin->start();
    pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
    settings.extraAuthorities = {
        QSslCertificate(QByteArray::fromStdString(standin->authority()->certificatePem()))};
    const auto credentials = QByteArray::fromStdString(
        pelorin::Account::Credentials{token, {user.id, user.email, std::nullopt}}.encode());
    account = std::make_unique<pelorin::Account>(settings,
                                                 std::make_shared<HeldStore>(credentials));
    fixtures::await(account->restore(false));
  }
  ~SignedInService() {
    account.reset();
    standin->stop();
  }
  SignedInService(const SignedInService&) = delete;
  SignedInService& operator=(const SignedInService&) = delete;

  fixtures::TempDir folder;
  std::optional<standin::Standin> standin;
  std::unique_ptr<pelorin::Account> account;
};

} // namespace bench
