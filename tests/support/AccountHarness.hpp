#pragma once

// The account over a stand-in running in the loopback sandbox: the build's service address, the
// run's certificate authority, a store the test fills and watches, and helpers that tell what a
// call ended with. The stand-in's journal judges what went over the wire.

#include "fixtures/Await.hpp"
#include "fixtures/Gate.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "standin/http/Journal.hpp"
#include "support/StandinHarness.hpp"

#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace accounttest {

using namespace std::chrono_literals;

// A store the test fills and watches. Its operations may fail on demand, or wait at a gate until
// the test opens it (in the order they arrived).
class MemoryStore final : public pelorin::AccountStore {
public:
  std::optional<QByteArray> stored;
  bool failReads = false;
  bool failWrites = false;
  bool failDeletes = false;
  int reads = 0;
  // Every write, in order: the bytes, or nothing for a deletion.
  std::vector<std::optional<QByteArray>> writes;
  fixtures::Gate* gate = nullptr;

  QCoro::Task<std::optional<QByteArray>> read() override {
    ++reads;
    if (gate) {
      co_await gate->wait();
    }
    if (failReads) {
      throw pelorin::AccountError("无法读取钥匙串");
    }
    co_return stored;
  }

  QCoro::Task<> write(std::optional<QByteArray> bytes) override {
    writes.push_back(bytes);
    if (gate) {
      co_await gate->wait();
    }
    if (bytes ? failWrites : failDeletes) {
      throw pelorin::AccountError(bytes ? "无法将登录信息存入钥匙串"
                                        : "未能清除登录信息，请重试退出");
    }
    stored = std::move(bytes);
  }
};

// What a call ended with: "body: " and its body, the status and message of an
// AccountResponseError, the message of an AccountError, or "(cancelled)".
inline std::string outcomeOf(QCoro::Task<QByteArray> call) {
  try {
    return "body: " + fixtures::await(std::move(call)).toStdString();
  } catch (const pelorin::AccountResponseError& error) {
    return std::to_string(error.status) + " " + error.message;
  } catch (const pelorin::AccountError& error) {
    return error.message;
  } catch (const ostrel::Cancelled&) {
    return "(cancelled)";
  }
}

// What a cloud call ended with when it failed: the message of a CloudFailure, the status and
// message of an AccountResponseError, the message of an AccountError, "(undecodable)" for a
// reply that did not decode, the message of an OstrelError, "(cancelled)"; "(none)" when it did
// not fail.
template <class T> std::string failureOf(QCoro::Task<T> task) {
  try {
    fixtures::await(std::move(task));
    return "(none)";
  } catch (const pelorin::CloudFailure& error) {
    return error.message;
  } catch (const pelorin::AccountResponseError& error) {
    return std::to_string(error.status) + " " + error.message;
  } catch (const pelorin::AccountError& error) {
    return error.message;
  } catch (const ostrel::JsonError&) {
    return "(undecodable)";
  } catch (const ostrel::OstrelError& error) {
    return error.message;
  } catch (const ostrel::Cancelled&) {
    return "(cancelled)";
  }
}

// "p7" (not `"p" + std::to_string(7)`, on which GCC 12 warns of a memcpy overlap it imagines).
inline std::string numbered(std::string prefix, int number) {
  prefix += std::to_string(number);
  return prefix;
}

inline QByteArray credentialsJson(const std::string& token, const std::string& id,
                                  const std::string& email,
                                  const std::optional<std::string>& name = std::nullopt) {
  return QByteArray::fromStdString(
      pelorin::Account::Credentials{token, {id, email, name}}.encode());
}

// The hostile rule's value `text`, percent-encoded for its command-line form.
inline std::string encoded(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// Posts `call` to the GUI thread from any thread (the stand-in's handlers run on its own).
template <class F> void onGuiThread(F call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// The application's account for the build's service with `host`'s authority, `user` signed in
// (a fresh token of the stand-in) as a restored session is. `host` has started.
inline std::unique_ptr<pelorin::Account> signedInAccount(support::StandinHarness& host,
                                                         const standin::User& user,
                                                         std::optional<std::string> name = {}) {
  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  settings.extraAuthorities = {host.authority()};
  auto store = std::make_shared<MemoryStore>();
  store->stored = credentialsJson(host->accounts().issueToken(user.id), user.id, user.email, name);
  auto account = std::make_unique<pelorin::Account>(settings, store);
  fixtures::await(account->restore(false));
  return account;
}

// Public throughout, so that the table-driven tests' rows can reach it.
class AccountServiceTest : public support::RunningStandinTest {
public:
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness->accounts().createUser("anna@example.com", "Anna", "correct horse");
    prepareService(harness);
  }
  // Adds what a test needs to the stand-in before it starts.
  virtual void prepareService(support::StandinHarness&) {}

  void TearDown() override {
    if (harness_) {
      (*harness_)->journal().watch({});
    }
    account_.reset();
  }

  // The build's service with the run's authority and a transfer timeout of `timeout`.
  pelorin::ServiceSettings settings(std::chrono::milliseconds timeout = 5s) const {
    pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
    settings.extraAuthorities = {harness_->authority()};
    settings.transferTimeout = timeout;
    return settings;
  }

  pelorin::Account& account(std::chrono::milliseconds timeout = 5s) {
    if (!account_) {
      account_ = std::make_unique<pelorin::Account>(settings(timeout), store_);
    }
    return *account_;
  }

  // Anna signed in with `token` (a fresh one of the stand-in when empty), restored from the store.
  pelorin::Account& signedIn(std::string token = {}) {
    if (token.empty()) {
      token = (*harness_)->accounts().issueToken(anna_.id);
    }
    store_->stored = credentialsJson(token, anna_.id, anna_.email, anna_.name);
    fixtures::await(account().restore(false));
    EXPECT_TRUE(account().credentials());
    return account();
  }

  standin::Standin& standin() { return **harness_; }
  std::vector<standin::JournalEntry> journal() const { return (*harness_)->journal().entries(); }
  // The targets asked for that begin with `prefix`, in the order they were answered.
  std::vector<std::string> asked(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& entry : journal()) {
      if (entry.target.starts_with(prefix)) {
        found.push_back(entry.target);
      }
    }
    return found;
  }

  void hostile(const std::string& rule) {
    (*harness_)->hostile().add(standin::parseHostileRule(rule));
  }

  standin::User anna_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::unique_ptr<pelorin::Account> account_;
};

} // namespace accounttest
