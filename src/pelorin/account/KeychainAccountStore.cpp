#include "pelorin/account/KeychainAccountStore.hpp"

#include "pelorin/account/AccountError.hpp"
#include "pelorin/kit/Async.hpp"

#include <qt6keychain/keychain.h>

namespace pelorin {

namespace {

constexpr std::string_view unreadable = "无法读取钥匙串";
constexpr std::string_view unwritable = "无法将登录信息存入钥匙串";
constexpr std::string_view undeletable = "未能清除登录信息，请重试退出";

struct Outcome {
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

// Starts `job` for the item `key` and gives its outcome when it has finished. The job deletes
// itself afterwards.
QFuture<Outcome> start(QKeychain::Job* job, const QString& key) {
  job->setAutoDelete(false);
  // A missing Secret Service must fail, never fall back to a file in the clear.
  job->setInsecureFallback(false);
  job->setKey(key);
  auto promise = std::make_shared<QPromise<Outcome>>(Async::startedPromise<Outcome>());
  QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
    Outcome outcome{finished->error(), {}};
    if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
      outcome.data = reading->binaryData();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
    finished->deleteLater();
  });
  job->start();
  return promise->future();
}

// The outcome of a started job, or OtherError when the job went away without one.
QCoro::Task<Outcome> outcomeOf(QFuture<Outcome> started) {
  try {
    co_return co_await Async::take(std::move(started));
  } catch (const ostrel::Cancelled&) {
    co_return Outcome{};
  }
}

} // namespace

KeychainAccountStore::KeychainAccountStore(const ServiceSettings& settings)
    : service_(settings.keychainService()), key_(settings.baseText()) {}

QCoro::Task<std::optional<QByteArray>> KeychainAccountStore::read() {
  const Turnstile::Turn turn = co_await turns_.enter();
  QFuture<Outcome> started = start(new QKeychain::ReadPasswordJob(service_), key_);
  const Outcome outcome = co_await outcomeOf(std::move(started));
  switch (outcome.error) {
  case QKeychain::NoError:
    // An item without data is a keychain that could not give it, not a session to drop: the
    // user may retry the read.
    if (outcome.data.isEmpty()) {
      throw AccountError(std::string(unreadable));
    }
    co_return outcome.data;
  case QKeychain::EntryNotFound:
    co_return std::nullopt;
  default:
    throw AccountError(std::string(unreadable));
  }
}

QCoro::Task<> KeychainAccountStore::write(std::optional<QByteArray> bytes) {
  const Turnstile::Turn turn = co_await turns_.enter();
  if (!bytes) {
    QFuture<Outcome> started = start(new QKeychain::DeletePasswordJob(service_), key_);
    const Outcome outcome = co_await outcomeOf(std::move(started));
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
      throw AccountError(std::string(undeletable));
    }
    co_return;
  }
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setBinaryData(*bytes);
  // The Secret Service stores over an existing item with the same attributes, so one write both
  // adds and updates.
  QFuture<Outcome> started = start(job, key_);
  const Outcome outcome = co_await outcomeOf(std::move(started));
  if (outcome.error != QKeychain::NoError) {
    throw AccountError(std::string(unwritable));
  }
}

} // namespace pelorin
