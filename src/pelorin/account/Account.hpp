#pragma once

// The application's signed-in session with the photo cloud service. One account exists per run;
// the workspace holds it for its whole life, and every cloud feature reads its credentials.
//
// This is the session side as far as it is needed now: the published state, the stored
// credentials with their validity rule, and the lazy restore of a stored session, which reads the
// store at most once per run. Sign-in, refresh, sign-out and the request client join it later.
// Session operations never throw; they report through `busy` and `errorMessage`.

#include "pelorin/account/AccountStore.hpp"
#include "pelorin/kit/ChangeQueue.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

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
    // empty, and every byte of the token must be printable ASCII without space (33 to 126).
    // Anything else throws AccountError "登录信息无效，请重新登录".
    static Credentials decode(std::string_view bytes);
    std::string encode() const;

    bool operator==(const Credentials&) const = default;
  };

  // A signed-out account over a store that holds no session yet (the keychain store replaces it
  // when the service client lands). Reads nothing.
  explicit Account(QObject* parent = nullptr);
  // A signed-out account over the given store. Reads nothing.
  explicit Account(std::shared_ptr<AccountStore> store, QObject* parent = nullptr);
  ~Account() override;

  // Present exactly when a user is signed in.
  const std::optional<Credentials>& credentials() const { return credentials_; }
  // A restore (or, later, a sign-in, refresh or sign-out) is running.
  bool busy() const { return busy_; }
  // The last user-facing message of a session operation.
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  // The last restore could not read the store and may be retried.
  bool canRetryRestore() const { return canRetryRestore_; }
  // Raised at every sign-out and expiry; results of requests started under an older revision are
  // dropped.
  std::int64_t revision() const { return revision_; }

  // Reads the stored session, at most once per run: a second call returns at once unless `retry`
  // is true after a failed read. Also returns at once while busy, when signed in, or after a
  // sign-out or expiry in this run. While it reads, `busy` is true; afterwards `credentials` is
  // present exactly when a valid stored session was found. Never throws.
  QCoro::Task<> restore(bool retry);

Q_SIGNALS:
  void credentialsChanged();
  void busyChanged();
  void errorMessageChanged();
  void canRetryRestoreChanged();
  void revisionChanged();

private:
  enum class Field : std::size_t { credentials, busy, errorMessage, canRetryRestore, revision };

  void setCredentials(std::optional<Credentials> value);
  void setBusy(bool value);
  void setErrorMessage(std::optional<QString> value);
  void setCanRetryRestore(bool value);
  void emitChange(std::size_t field);

  std::optional<Credentials> credentials_;
  bool busy_ = false;
  std::optional<QString> errorMessage_;
  bool canRetryRestore_ = false;
  // A restore has been started in this run.
  bool attemptedRestore_ = false;
  std::int64_t revision_ = 0;
  std::shared_ptr<AccountStore> store_;
  ChangeQueue changes_;
};

} // namespace pelorin
