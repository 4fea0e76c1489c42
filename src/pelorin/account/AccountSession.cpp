// The session operations of Account: restore, sign-in, refresh, sign-out and expiry. None of
// them throws (a view starts them and nobody awaits them); each reports through `busy` and
// `errorMessage`, and touches the account after a suspension only while it still exists.
#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"

#include <QPointer>

namespace pelorin {

namespace {

constexpr std::string_view unreadableStore = "无法读取钥匙串";
constexpr std::string_view invalidCredentials = "登录信息无效，请重新登录";
constexpr std::string_view unwritableStore = "无法将登录信息存入钥匙串";
constexpr std::string_view uncheckedProfile = "无法核对账号资料";
constexpr std::string_view undeletableStore = "未能清除登录信息，请重试退出";
constexpr std::string_view sessionExpired = "登录已过期，请重新登录";
constexpr std::string_view expiredUndeleted = "登录已过期，未能清除钥匙串中的登录信息";

QString text(std::string_view message) {
  return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

// The message of a failed session step: an AccountError's own, nothing for a cancellation
// (never shown), `fallback` for anything else.
std::optional<QString> messageOf(std::exception_ptr failure, std::string_view fallback) {
  try {
    std::rethrow_exception(failure);
  } catch (const AccountError& error) {
    return QString::fromStdString(error.message);
  } catch (const ostrel::Cancelled&) {
    return std::nullopt;
  } catch (...) {
    return text(fallback);
  }
}

QByteArray loginBody(const std::string& email, const QString& password) {
  ostrel::JsonWriter out;
  out.beginObject();
  out.field("email", email);
  out.field("password", password.toStdString());
  out.endObject();
  return QByteArray::fromStdString(out.take());
}

struct Profile {
  Account::User user;
};

void read(ostrel::JsonValue in, Profile& profile) {
  profile.user = in.asObject().require<Account::User>("user");
}

} // namespace

QCoro::Task<> Account::restore(bool retry) {
  if (busy_ || credentials_ || revision_ != 0) {
    co_return;
  }
  if (attemptedRestore_ && !(retry && canRetryRestore_)) {
    co_return;
  }
  attemptedRestore_ = true;
  setCanRetryRestore(false);
  setBusy(true);

  // The store stays alive for the read even if the account goes away meanwhile.
  const std::shared_ptr<AccountStore> store = store_;
  const QPointer<Account> self(this);
  std::optional<QByteArray> bytes;
  std::exception_ptr failure;
  try {
    bytes = co_await store->read();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    co_return;
  }
  if (failure) {
    setCanRetryRestore(true);
    setErrorMessage(messageOf(failure, unreadableStore).value_or(text(unreadableStore)));
    setBusy(false);
    co_return;
  }

  setErrorMessage(std::nullopt);
  if (bytes) {
    try {
      setCredentials(Credentials::decode(std::string_view(bytes->constData(), bytes->size())));
    } catch (const AccountError& error) {
      setErrorMessage(QString::fromStdString(error.message));
    }
  }
  setBusy(false);
}

QCoro::Task<> Account::signIn(QString email, QString password) {
  if (busy_ || credentials_) {
    co_return;
  }
  const std::string trimmed = ostrel::Text::trimmed(email.toStdString());
  if (password.isEmpty()) {
    setErrorMessage(QStringLiteral("请输入密码"));
    co_return;
  }
  if (trimmed.find('@') == std::string::npos) {
    setErrorMessage(QStringLiteral("请输入有效邮箱"));
    co_return;
  }
  setBusy(true);
  setErrorMessage(std::nullopt);

  const QPointer<Account> self(this);
  std::exception_ptr failure;
  try {
    ServiceCall login(QStringLiteral("/api/auth/login"));
    login.authenticated = false;
    login.body = loginBody(trimmed, password);
    login.method = "POST";
    const QByteArray answer = co_await request(std::move(login));
    Credentials credentials =
        Credentials::decode(std::string_view(answer.constData(), answer.size()));
    co_await saveSession(credentials);
    if (!self) {
      co_return;
    }
    setCanRetryRestore(false);
    setCredentials(std::move(credentials));
    setBusy(false);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    co_return;
  }
  setErrorMessage(messageOf(failure, invalidCredentials));
  setBusy(false);
}

Account::User Account::checkedProfile(const QByteArray& answer) const {
  Profile profile;
  try {
    profile = ostrel::fromJson<Profile>(std::string_view(answer.constData(), answer.size()));
  } catch (const ostrel::JsonError&) {
    throw AccountError(std::string(uncheckedProfile));
  }
  if (!credentials_ || profile.user.id != credentials_->user.id || profile.user.email.empty()) {
    throw AccountError(std::string(uncheckedProfile));
  }
  return profile.user;
}

QCoro::Task<> Account::refresh() {
  if (busy_ || !credentials_) {
    co_return;
  }
  setBusy(true);
  setErrorMessage(std::nullopt);
  const std::int64_t noted = revision_;

  const QPointer<Account> self(this);
  std::exception_ptr failure;
  try {
    ServiceCall profile(QStringLiteral("/api/auth/me"));
    const QByteArray answer = co_await request(std::move(profile));
    // A request that returns ran under the noted revision, so the credentials are still those
    // of the user it asked about.
    User user = checkedProfile(answer);
    if (user != credentials_->user) {
      Credentials updated{credentials_->token, std::move(user)};
      co_await saveSession(updated);
      if (!self) {
        co_return;
      }
      if (revision_ == noted) {
        setCredentials(std::move(updated));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    co_return;
  }
  // After a sign-out or expiry meanwhile, the session has moved on: its own end reset `busy`
  // and set the message that counts.
  if (revision_ != noted) {
    co_return;
  }
  if (failure) {
    setErrorMessage(messageOf(failure, uncheckedProfile));
  }
  setBusy(false);
}

QCoro::Task<> Account::clearSession(bool expired) {
  if (!credentials_ || signingOut_) {
    co_return;
  }
  // Before anything is awaited, so that every authenticated request in flight ends as a
  // cancellation.
  raiseRevision();
  signingOut_ = true;
  setBusy(true);
  if (expired) {
    setCredentials(std::nullopt);
  }

  const QPointer<Account> self(this);
  std::optional<QString> failure;
  try {
    co_await saveSession(std::nullopt);
  } catch (...) {
    failure = messageOf(std::current_exception(), undeletableStore);
    if (!failure) {
      failure = text(undeletableStore);
    }
  }
  if (!self) {
    co_return;
  }
  if (expired) {
    setErrorMessage(text(failure ? expiredUndeleted : sessionExpired));
  } else if (failure) {
    // The user stays signed in and may try again.
    setErrorMessage(failure);
  } else {
    setCredentials(std::nullopt);
    setErrorMessage(std::nullopt);
  }
  signingOut_ = false;
  setBusy(false);
}

QCoro::Task<> Account::saveSession(std::optional<Credentials> credentials) {
  // The store stays alive for the write even if the account goes away meanwhile.
  const std::shared_ptr<AccountStore> store = store_;
  std::optional<QByteArray> bytes;
  if (credentials) {
    bytes = QByteArray::fromStdString(credentials->encode());
  }
  try {
    co_await store->write(std::move(bytes));
  } catch (const AccountError&) {
    throw;
  } catch (...) {
    throw AccountError(std::string(credentials ? unwritableStore : undeletableStore));
  }
}

} // namespace pelorin
