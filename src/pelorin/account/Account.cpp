/*
 * Turns the signed-in session into JSON and back, refuses a session that breaks the validity rule,
 * and publishes the account's state. A stored or received session enters through `decode`, which
 * parses it and then checks what parsing cannot see. The setters store a value first and then mark
 * its field in `changes_`, whose callback leads to `emitChange` and so to the Qt signal of that
 * field. Code that assigns a published member without its setter would leave listeners with the
 * old value.
 */
#include "pelorin/account/Account.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/KeychainAccountStore.hpp"
#include "pelorin/account/NetworkTransport.hpp"

#include <algorithm>
#include <array>

namespace pelorin {

namespace {

constexpr std::string_view invalidCredentials = "登录信息无效，请重新登录";

// The longest token taken: the service's tokens are a few hundred characters, and a token is
// kept in the keychain and sent with every call, so an answer cannot make either carry megabytes.
constexpr std::size_t maxTokenBytes = 4096;

// A token of 4096 bytes passes, one of 4097 fails.
bool printableToken(std::string_view token) {
  return !token.empty() && token.size() <= maxTokenBytes &&
         std::all_of(token.begin(), token.end(), [](char c) {
           // Where plain char is signed, a UTF-8 byte such as 0xE4 would compare as a negative
           // number; the cast makes it 228, which the upper bound rejects.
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
  // The name may be missing; `displayName` then falls back to the e-mail.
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

// Malformed JSON and a broken rule end in the same error, so a caller handles one kind of failure.
Account::Credentials Account::Credentials::decode(std::string_view bytes) {
  Credentials credentials;
  try {
    credentials = ostrel::fromJson<Credentials>(bytes);
  } catch (const ostrel::JsonError&) {
    throw AccountError(std::string(invalidCredentials));
  }
  // Parsing accepts empty strings, so they are refused here. The name is left unchecked because
  // nothing depends on it being filled.
  if (credentials.user.id.empty() || credentials.user.email.empty() ||
      !printableToken(credentials.token)) {
    throw AccountError(std::string(invalidCredentials));
  }
  return credentials;
}

std::string Account::Credentials::encode() const {
  return ostrel::toJson(*this);
}

Account::Account(QObject* parent)
    : Account(ServiceSettings::fromBuild(),
              std::make_shared<KeychainAccountStore>(ServiceSettings::fromBuild()), nullptr,
              parent) {}

Account::Account(std::shared_ptr<AccountStore> store, QObject* parent)
    : Account(ServiceSettings::fromBuild(), std::move(store), nullptr, parent) {}

// The default transport is built from the member `settings_`, since the parameter has been moved
// from by then. This relies on `settings_` being declared before `transport_` in the class.
Account::Account(ServiceSettings settings, std::shared_ptr<AccountStore> store,
                 std::unique_ptr<ServiceTransport> transport, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), store_(std::move(store)),
      transport_(transport ? std::move(transport) : std::make_unique<NetworkTransport>(settings_)),
      changes_(*this, [this](std::size_t field) { emitChange(field); }) {}

Account::~Account() = default;

// A name of only white space counts as none: "  Li " gives "Li", "   " gives the e-mail.
QString Account::displayName() const {
  if (!credentials_) {
    return {};
  }
  const User& user = credentials_->user;
  const std::string name = user.name ? ostrel::Text::trimmed(*user.name) : std::string();
  return QString::fromStdString(name.empty() ? user.email : name);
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

void Account::raiseRevision() {
  ++revision_;
  changes_.mark(static_cast<std::size_t>(Field::revision));
}

void Account::emitChange(std::size_t field) {
  // Indexed by the value of `Field`, so both must keep the same order: `busy` is 1 and picks
  // `busyChanged`. A new field needs its signal at the same position.
  static constexpr std::array changeSignals{
      &Account::credentialsChanged, &Account::busyChanged, &Account::errorMessageChanged,
      &Account::canRetryRestoreChanged, &Account::revisionChanged};
  (this->*changeSignals[field])();
}

} // namespace pelorin
