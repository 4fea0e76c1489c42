#pragma once

// The application's signed-in session with the photo cloud service, and the one HTTP client of
// every cloud feature. One account exists per run; the workspace holds it for its whole life.
//
// The session side: the published state (`credentials`, `busy`, `errorMessage`,
// `canRetryRestore`, `revision`), the stored credentials with their validity rule, and four
// operations: the lazy restore from the store, e-mail and password sign-in, the refresh of the
// user's profile, and the sign-out or expiry. None of them throws; each reports through `busy`
// and `errorMessage`. `revision` rises at every sign-out and expiry, and every authenticated
// request started under an older revision ends as a cancellation.
//
// The client side: `request` and `write` send every service call under one set of rules (which
// paths are allowed, the headers of each path family, when a method and body go out, the
// revision rule, which status becomes which message), through a transport that refuses
// redirects, keeps no cookies, cache or credentials, and aborts a call when its token is
// cancelled, its answer grows past the call's size limit or its deadline passes.
//
// GUI thread only.

#include "pelorin/account/AccountStore.hpp"
#include "pelorin/account/JsonBody.hpp"
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/account/ServiceTransport.hpp"
#include "pelorin/kit/ChangeQueue.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {
class JsonWriter;
class JsonValue;
} // namespace ostrel

namespace pelorin {

// One call of the service client: an authenticated read of `path` unless told otherwise.
struct ServiceCall {
  explicit ServiceCall(QString path, ostrel::CancelToken token = {})
      : path(std::move(path)), token(std::move(token)) {}

  // The service path including any query; must begin with "/api/".
  QString path;
  ostrel::CancelToken token;
  // Sends the session's token, and ties the call to the session's revision.
  bool authenticated = true;
  // Already serialised JSON. Only a call with a body applies `method`; every other call goes out
  // as a GET.
  std::optional<QByteArray> body;
  QByteArray method = "POST";
  CallLimits limits = CallLimits::json();
};

class Account : public QObject {
  Q_OBJECT

public:
  struct User {
    std::string id;
    std::string email;
    std::optional<std::string> name;

    bool operator==(const User&) const = default;
  };

  // Exactly the JSON that the store holds and that the service's login answers.
  struct Credentials {
    std::string token;
    User user;

    // The validity rule: the JSON must decode, the user's id and e-mail and the token must not be
    // empty, the token must be at most 4096 bytes, and every byte of it printable ASCII without
    // space (33 to 126).
    // Anything else throws AccountError "登录信息无效，请重新登录".
    static Credentials decode(std::string_view bytes);
    std::string encode() const;

    bool operator==(const Credentials&) const = default;
  };

  // The application's account: the build's service, the keychain store, Qt's network stack.
  // Signed out; touches neither the keychain nor the network.
  explicit Account(QObject* parent = nullptr);
  // The build's service over the given store.
  explicit Account(std::shared_ptr<AccountStore> store, QObject* parent = nullptr);
  // The given service and store, over `transport` (Qt's network stack for the service when none
  // is given).
  Account(ServiceSettings settings, std::shared_ptr<AccountStore> store,
          std::unique_ptr<ServiceTransport> transport = nullptr, QObject* parent = nullptr);
  ~Account() override;

  const ServiceSettings& settings() const { return settings_; }

  // Present exactly when a user is signed in.
  const std::optional<Credentials>& credentials() const { return credentials_; }
  // A restore, sign-in, refresh or sign-out is running.
  bool busy() const { return busy_; }
  // The last user-facing message of a session operation.
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  // The last restore could not read the store and may be retried.
  bool canRetryRestore() const { return canRetryRestore_; }
  // Raised at every sign-out and expiry.
  std::int64_t revision() const { return revision_; }
  // A sign-out or expiry is deleting the stored session.
  bool signingOut() const { return signingOut_; }
  // The user's name without surrounding white space when that is not empty, else the e-mail;
  // empty when signed out.
  QString displayName() const;

  // Reads the stored session, at most once per run: a second call returns at once unless `retry`
  // is true after a failed read. Also returns at once while busy, when signed in, or after a
  // sign-out or expiry in this run.
  QCoro::Task<> restore(bool retry);
  // Signs in with the e-mail (trimmed) and the password (as typed) and stores the session.
  // Does nothing while busy or signed in.
  QCoro::Task<> signIn(QString email, QString password);
  // Re-reads the user's profile and stores it when it changed. Does nothing while busy or
  // signed out.
  QCoro::Task<> refresh();
  // Ends the session: `expired` false is the user's sign-out, true the expiry after a 401. The
  // revision rises at once; the stored session is deleted.
  QCoro::Task<> clearSession(bool expired);

  // Sends one service call and gives the body of a 2xx answer. Throws AccountError (a
  // AccountResponseError for an unexpected status) with the message to show, or
  // ostrel::Cancelled, which is never shown.
  QCoro::Task<QByteArray> request(ServiceCall call);
  // The same call with the body of its 2xx answer in a temporary file (closed, removed with its
  // last owner), within the call's limits (CallLimits::original for a photo's original). The
  // body of any other answer stays in memory for the status's message.
  QCoro::Task<std::shared_ptr<QTemporaryFile>> requestFile(ServiceCall call);
  // An authenticated write: `method` one of "POST", "PUT", "PATCH", "DELETE" and a valid JSON
  // object as the body, else AccountError "请求参数无效" before anything is sent.
  QCoro::Task<QByteArray> write(QString path, QByteArray method, JsonBody::Object body,
                                ostrel::CancelToken token = {},
                                CallLimits limits = CallLimits::json());

Q_SIGNALS:
  void credentialsChanged();
  void busyChanged();
  void errorMessageChanged();
  void canRetryRestoreChanged();
  void revisionChanged();

private:
  enum class Field : std::size_t { credentials, busy, errorMessage, canRetryRestore, revision };

  // The address of a service path, or AccountError "无效的接口地址".
  QUrl serviceAddress(const QString& path) const;
  ServiceRequest outgoing(const ServiceCall& call, const QUrl& address) const;
  // Sends a call under every rule; the answer of a 2xx status.
  QCoro::Task<ServiceResponse> exchange(ServiceCall call);
  // The outcome of a call's answer by its status.
  QCoro::Task<ServiceResponse> answer(ServiceResponse response, bool authenticated,
                                      bool imageFamily, bool bodySent);
  // The profile of the refresh: the user it names, checked against the signed-in one.
  User checkedProfile(const QByteArray& answer) const;
  // Writes `credentials` to the store; AccountError on failure.
  QCoro::Task<> saveSession(std::optional<Credentials> credentials);

  void setCredentials(std::optional<Credentials> value);
  void setBusy(bool value);
  void setErrorMessage(std::optional<QString> value);
  void setCanRetryRestore(bool value);
  void raiseRevision();
  void emitChange(std::size_t field);

  ServiceSettings settings_;
  std::optional<Credentials> credentials_;
  bool busy_ = false;
  std::optional<QString> errorMessage_;
  bool canRetryRestore_ = false;
  // A restore has been started in this run.
  bool attemptedRestore_ = false;
  std::int64_t revision_ = 0;
  bool signingOut_ = false;
  std::shared_ptr<AccountStore> store_;
  std::unique_ptr<ServiceTransport> transport_;
  ChangeQueue changes_;
};

// The JSON of the records, through the one codec.
void write(ostrel::JsonWriter& out, const Account::User& user);
void read(ostrel::JsonValue in, Account::User& user);
void write(ostrel::JsonWriter& out, const Account::Credentials& credentials);
void read(ostrel::JsonValue in, Account::Credentials& credentials);

} // namespace pelorin
