#include "pelorin/account/Account.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/AccountError.hpp"

#include <QPointer>
#include <algorithm>
#include <array>

namespace pelorin {

namespace {

constexpr std::string_view invalidCredentials = "登录信息无效，请重新登录";
constexpr std::string_view unreadableStore = "无法读取钥匙串";

// The store of a build without the keychain store: it never holds a session, so a restore finds
// nothing and leaves the account signed out without a message.
class SessionlessStore final : public AccountStore {
public:
  QCoro::Task<std::optional<QByteArray>> read() override { co_return std::nullopt; }
  QCoro::Task<> write(std::optional<QByteArray>) override { co_return; }
};

bool printableToken(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 33 && byte <= 126;
  });
}

} // namespace

void write(ostrel::JsonWriter& out, const Account::User& user) {
  out.beginObject();
  out.field("id", user.id);
  out.field("email", user.email);
  out.field("name", user.name);
  out.endObject();
}

void read(ostrel::JsonValue in, Account::User& user) {
  const ostrel::JsonObject object = in.asObject();
  user.id = object.requireString("id");
  user.email = object.requireString("email");
  user.name = object.optional<std::string>("name");
}

void write(ostrel::JsonWriter& out, const Account::Credentials& credentials) {
  out.beginObject();
  out.field("token", credentials.token);
  out.field("user", credentials.user);
  out.endObject();
}

void read(ostrel::JsonValue in, Account::Credentials& credentials) {
  const ostrel::JsonObject object = in.asObject();
  credentials.token = object.requireString("token");
  credentials.user = object.require<Account::User>("user");
}

Account::Credentials Account::Credentials::decode(std::string_view bytes) {
  Credentials credentials;
  try {
    credentials = ostrel::fromJson<Credentials>(bytes);
  } catch (const ostrel::JsonError&) {
    throw AccountError(std::string(invalidCredentials));
  }
  if (credentials.user.id.empty() || credentials.user.email.empty() ||
      !printableToken(credentials.token)) {
    throw AccountError(std::string(invalidCredentials));
  }
  return credentials;
}

std::string Account::Credentials::encode() const {
  return ostrel::toJson(*this);
}

Account::Account(QObject* parent) : Account(std::make_shared<SessionlessStore>(), parent) {}

Account::Account(std::shared_ptr<AccountStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)),
      changes_(*this, [this](std::size_t field) { emitChange(field); }) {}

Account::~Account() = default;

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
  std::optional<std::string> failure;
  try {
    bytes = co_await store->read();
  } catch (const AccountError& error) {
    failure = error.message;
  } catch (...) {
    failure = std::string(unreadableStore);
  }
  if (!self) {
    co_return;
  }
  if (failure) {
    setCanRetryRestore(true);
    setErrorMessage(QString::fromStdString(*failure));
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

void Account::setCredentials(std::optional<Credentials> value) {
  credentials_ = std::move(value);
  changes_.mark(static_cast<std::size_t>(Field::credentials));
}

void Account::setBusy(bool value) {
  busy_ = value;
  changes_.mark(static_cast<std::size_t>(Field::busy));
}

void Account::setErrorMessage(std::optional<QString> value) {
  errorMessage_ = std::move(value);
  changes_.mark(static_cast<std::size_t>(Field::errorMessage));
}

void Account::setCanRetryRestore(bool value) {
  canRetryRestore_ = value;
  changes_.mark(static_cast<std::size_t>(Field::canRetryRestore));
}

void Account::emitChange(std::size_t field) {
  static constexpr std::array changeSignals{
      &Account::credentialsChanged, &Account::busyChanged, &Account::errorMessageChanged,
      &Account::canRetryRestoreChanged, &Account::revisionChanged};
  (this->*changeSignals[field])();
}

} // namespace pelorin
