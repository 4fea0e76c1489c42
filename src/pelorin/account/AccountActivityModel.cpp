/*
 * Loads and holds the notifications, organizations and members of the user who was signed in when
 * the model was built. Each public operation hands a `run` coroutine to `perform`, which admits
 * one at a time and turns exceptions into the failure text. The `run` coroutines talk to the
 * service through `fetch` and `writeEmpty`, which throw Cancelled when the model was destroyed
 * during the wait, so the code after them may use the members. State changes are announced by
 * posting to `changes_`, which emits `changed`.
 */
#include "pelorin/account/AccountActivityModel.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/IsoDate.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/account/ServiceId.hpp"

#include <algorithm>
#include <unordered_set>

namespace pelorin {

namespace {

constexpr const char* unreadable = "无法读取账号数据";
constexpr const char* notMarked = "未能标为已读";
constexpr int pageSize = 20;

struct Page {
  std::vector<AccountNotification> notifications;
  bool hasMore = false;
};

void read(ostrel::JsonValue in, Page& page) {
  const ostrel::JsonObject object = in.asObject();
  page.notifications = object.require<std::vector<AccountNotification>>("notifications");
  page.hasMore = object.require<bool>("hasMore");
}

struct Count {
  std::int64_t unreadCount = 0;
};

void read(ostrel::JsonValue in, Count& count) {
  count.unreadCount = in.asObject().require<std::int64_t>("unreadCount");
}

struct Result {
  bool success = false;
};

void read(ostrel::JsonValue in, Result& result) {
  result.success = in.asObject().require<bool>("success");
}

struct Organizations {
  std::vector<AccountOrganization> organizations;
};

void read(ostrel::JsonValue in, Organizations& response) {
  response.organizations = in.asObject().require<std::vector<AccountOrganization>>("organizations");
}

struct Members {
  std::vector<OrganizationUser> members;
};

void read(ostrel::JsonValue in, Members& response) {
  response.members = in.asObject().require<std::vector<OrganizationUser>>("members");
}

// A JsonError from here travels up to `perform`, which shows the general unreadable message
// instead of the parser's text.
template <class T> T decoded(const QByteArray& bytes) {
  return ostrel::fromJson<T>(std::string_view(bytes.constData(), bytes.size()));
}

// Now in UTC as "2025-06-15T12:00:00Z": whole seconds, the zone written as "Z".
std::string isoNow() {
  return ostrel::formatIsoDate(ostrel::Date::now());
}

} // namespace

// The owner is fixed here. A model built while signed out has none, and its operations then return
// at once even after a later sign-in.
AccountActivityModel::AccountActivityModel(Account& account, QObject* parent)
    : QObject(parent), account_(account),
      owner_(account.credentials() ? std::optional(account.credentials()->user.id) : std::nullopt),
      changes_(this, [this] { Q_EMIT changed(); }) {}

// The token of this stop source goes with each call, so a request still running is told to end.
AccountActivityModel::~AccountActivityModel() {
  stop_.request_stop();
}

// The lambda is not a coroutine itself; it only starts one, which holds its parameters by value in
// its own frame. Captures therefore need not outlive the call.
QCoro::Task<> AccountActivityModel::loadNotifications(bool next) {
  return perform([this, next] { return runLoadNotifications(next); });
}

QCoro::Task<> AccountActivityModel::markRead(std::optional<std::string> id) {
  return perform([this, id = std::move(id)] { return runMarkRead(id); });
}

QCoro::Task<> AccountActivityModel::loadOrganizations() {
  return perform([this] { return runLoadOrganizations(); });
}

QCoro::Task<> AccountActivityModel::showMembers(std::optional<std::string> id) {
  return perform([this, id = std::move(id)] { return runShowMembers(id); });
}

// False as well when a different user has signed in since, so one user's lists are not extended
// with another's data.
bool AccountActivityModel::ownerSignedIn() const {
  const auto& credentials = account_.credentials();
  return owner_ && credentials && credentials->user.id == *owner_;
}

// A call made while another runs is dropped, not queued.
QCoro::Task<> AccountActivityModel::perform(Operation operation) {
  if (busy_ || !ownerSignedIn()) {
    co_return;
  }
  // The model can be destroyed while the operation waits. The pointer lives in the coroutine frame
  // and turns null then, so it can be tested without touching the model.
  const QPointer<AccountActivityModel> guard(this);
  setBusy(true);
  setFailure(std::nullopt);
  // Kept in a local because the handlers run before it is known whether the model still exists. A
  // cancellation leaves it empty and so shows nothing.
  std::optional<QString> message;
  try {
    if (stop_.stop_requested()) {
      throw ostrel::Cancelled();
    }
    co_await operation();
  } catch (const ostrel::Cancelled&) {
  } catch (const ostrel::JsonError&) {
    message = QString::fromUtf8(unreadable);
  } catch (const AccountError& error) {
    message = QString::fromStdString(error.message);
  } catch (const CloudFailure& error) {
    message = QString::fromStdString(error.message);
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  }
  if (!guard) {
    co_return;
  }
  // The failure is set before busy falls, so whoever sees the operation end also finds its
  // message.
  if (message) {
    setFailure(std::move(message));
  }
  setBusy(false);
}

QCoro::Task<QByteArray> AccountActivityModel::fetch(QString path) {
  const QPointer<AccountActivityModel> guard(this);
  QByteArray answer = co_await account_.request(
      ServiceCall(std::move(path), ostrel::CancelToken(stop_.get_token())));
  // Throwing, rather than returning an empty answer, keeps the waiting `run` coroutine from
  // resuming into members that are gone.
  if (!guard) {
    throw ostrel::Cancelled();
  }
  co_return answer;
}

QCoro::Task<QByteArray> AccountActivityModel::writeEmpty(QString path, QByteArray method) {
  const QPointer<AccountActivityModel> guard(this);
  QByteArray answer =
      co_await account_.write(std::move(path), std::move(method), JsonBody::Object{},
                              ostrel::CancelToken(stop_.get_token()));
  if (!guard) {
    throw ostrel::Cancelled();
  }
  co_return answer;
}

QCoro::Task<> AccountActivityModel::runLoadNotifications(bool next) {
  // With `page_` at 2, the next load asks for page 3; a fresh load starts at 1. `page_` moves only
  // after the answer was decoded, so a failed load can be repeated for the same page.
  const std::int64_t number = next ? page_ + 1 : 1;
  const QString path = QStringLiteral("/api/notifications?page=%1&limit=%2")
                           .arg(QString::number(number), QString::number(pageSize));
  Page received = decoded<Page>(co_await fetch(path));
  // Taken before the vector is moved into `takePage`.
  const bool nonEmpty = !received.notifications.empty();
  takePage(std::move(received.notifications), next);
  page_ = number;
  // An empty page ends the paging even if the service reports more, else loading on could go round
  // without adding anything.
  more_ = received.hasMore && nonEmpty;
  changes_.post();
  if (next) {
    co_return;
  }
  // The old count does not belong to the new list, so it is unknown until the second request
  // answers. If that request fails, the list stays and the count remains unknown.
  unread_.reset();
  changes_.post();
  const Count count = decoded<Count>(co_await fetch(QStringLiteral("/api/notifications/count")));
  unread_ = count.unreadCount;
  changes_.post();
}

// Pages can overlap when the list shifts between two requests. Holding a and b, a next page of b,
// c, c leaves a, b, c.
void AccountActivityModel::takePage(std::vector<AccountNotification> received, bool next) {
  if (!next) {
    notifications_.clear();
  }
  std::unordered_set<std::string> seen;
  for (const auto& notification : notifications_) {
    seen.insert(notification.id);
  }
  // The first occurrence of an id wins, also inside one page.
  for (auto& notification : received) {
    // The set keeps its own copy of the id, so moving the notification afterwards is fine.
    if (seen.insert(notification.id).second) {
      notifications_.push_back(std::move(notification));
    }
  }
}

QCoro::Task<> AccountActivityModel::runMarkRead(std::optional<std::string> id) {
  QByteArray answer;
  if (id) {
    const bool unreadListed =
        std::any_of(notifications_.begin(), notifications_.end(), [&](const auto& notification) {
          return notification.id == *id && !notification.readAt;
        });
    // A notification already read ends here without a request, which also keeps the unread count
    // from falling twice for it. The id is checked before it becomes part of the path.
    if (!validServiceId(*id) || !unreadListed) {
      co_return;
    }
    answer = co_await writeEmpty(
        QStringLiteral("/api/notifications/%1/read").arg(QString::fromStdString(*id)), "PATCH");
  } else {
    answer = co_await writeEmpty(QStringLiteral("/api/notifications/mark-all-read"), "POST");
  }
  // A 2xx answer can still report no success; throwing here leaves the list and the count as they
  // were.
  if (!decoded<Result>(answer).success) {
    throw CloudFailure(notMarked);
  }
  setReadAt(id, isoNow());
  if (!id) {
    unread_ = 0;
  } else if (unread_) {
    // An unknown count stays unknown. A known one falls by one but not below zero: 3 becomes 2, 0
    // stays 0.
    unread_ = std::max<std::int64_t>(*unread_ - 1, 0);
  }
  changes_.post();
}

void AccountActivityModel::setReadAt(const std::optional<std::string>& id,
                                     const std::string& time) {
  for (auto& notification : notifications_) {
    // Without an id every unread entry matches; entries read earlier keep their time.
    if (!notification.readAt && (!id || notification.id == *id)) {
      notification.readAt = time;
    }
  }
}

QCoro::Task<> AccountActivityModel::runLoadOrganizations() {
  Organizations received =
      decoded<Organizations>(co_await fetch(QStringLiteral("/api/organizations")));
  // Replaced only once the answer was decoded, so a failed reload keeps the old list. The
  // selection and its members refer to that list and go with it.
  organizations_ = std::move(received.organizations);
  selected_.reset();
  members_.clear();
  changes_.post();
}

QCoro::Task<> AccountActivityModel::runShowMembers(std::optional<std::string> id) {
  // Cleared before the check, so a call without an id, or with one not listed, closes the member
  // view.
  members_.clear();
  selected_.reset();
  changes_.post();
  const bool listed = id && validServiceId(*id) &&
                      std::any_of(organizations_.begin(), organizations_.end(),
                                  [&](const auto& organization) { return organization.id == *id; });
  if (!listed) {
    co_return;
  }
  // Published before the request, so the selection shows while its members load. If the request
  // fails, it stays selected with an empty member list.
  selected_ = id;
  changes_.post();
  Members received = decoded<Members>(co_await fetch(
      QStringLiteral("/api/organizations/%1/members").arg(QString::fromStdString(*id))));
  members_ = std::move(received.members);
  changes_.post();
}

void AccountActivityModel::setBusy(bool value) {
  if (busy_ != value) {
    busy_ = value;
    changes_.post();
  }
}

void AccountActivityModel::setFailure(std::optional<QString> value) {
  if (failure_ != value) {
    failure_ = std::move(value);
    changes_.post();
  }
}

} // namespace pelorin
