#pragma once

// The state behind the account activity sheet: for the user who was signed in when the sheet
// opened (the `owner`), the service's notifications (page by page, with the unread count), the
// user's organizations and the members of one selected organization.
//
// The model runs at most one service operation at a time: a call while `busy` is dropped, not
// queued, and so is a call while nobody or another user is signed in. Each operation clears
// `failure` when it starts and, when it fails, leaves there the message to show (a reply that is
// not the expected JSON shows "无法读取账号数据"; a cancellation, such as a sign-out during the
// call, shows nothing). The operations never throw. Identifiers from the lists go into a
// service path only when they pass CloudActions::validID.
//
// Destroying the model cancels its running call; the operation's coroutine notices and never
// touches the model again. Writes nothing to disk. GUI thread only.

#include "pelorin/account/AccountActivityRecords.hpp"
#include "pelorin/kit/CoalescedSignal.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace pelorin {

class Account;
struct ServiceCall;

class AccountActivityModel : public QObject {
  Q_OBJECT

public:
  // Takes the signed-in user as the owner (none when nobody is signed in); sends nothing.
  explicit AccountActivityModel(Account& account, QObject* parent = nullptr);
  ~AccountActivityModel() override;

  const std::optional<std::string>& owner() const { return owner_; }
  // In the service's order, later pages after earlier ones, each id once.
  const std::vector<AccountNotification>& notifications() const { return notifications_; }
  // Nothing until a count arrived, and from a first page's arrival until its count's.
  std::optional<std::int64_t> unread() const { return unread_; }
  // The last page loaded said more follow and was not empty.
  bool more() const { return more_; }
  const std::vector<AccountOrganization>& organizations() const { return organizations_; }
  const std::vector<OrganizationUser>& members() const { return members_; }
  // The organization whose members are shown.
  const std::optional<std::string>& selected() const { return selected_; }
  bool busy() const { return busy_; }
  const std::optional<QString>& failure() const { return failure_; }
  // The last notification page loaded (pages count from 1; 0 before the first).
  std::int64_t page() const { return page_; }

  // The first page again (refreshing the unread count), or with `next` the page after `page`.
  QCoro::Task<> loadNotifications(bool next);
  // Marks the notification `id` read, or every one when `id` is nothing.
  QCoro::Task<> markRead(std::optional<std::string> id);
  // Loads the organizations; clears the selection and the members.
  QCoro::Task<> loadOrganizations();
  // Clears the members and the selection; then, for a listed organization's id, selects it and
  // loads its members. Nothing only clears (back to the organization list).
  QCoro::Task<> showMembers(std::optional<std::string> id);

Q_SIGNALS:
  // Some published field changed; sent once per turn of the event loop.
  void changed();

private:
  using Operation = std::function<QCoro::Task<>()>;

  // Runs one operation under the model's rules (dropped while busy or for another user, `busy`
  // around it, its failure turned into `failure`).
  QCoro::Task<> perform(Operation operation);
  QCoro::Task<> runLoadNotifications(bool next);
  QCoro::Task<> runMarkRead(std::optional<std::string> id);
  QCoro::Task<> runLoadOrganizations();
  QCoro::Task<> runShowMembers(std::optional<std::string> id);

  // One authenticated read. Throws ostrel::Cancelled when the model went away meanwhile.
  QCoro::Task<QByteArray> fetch(QString path);
  // An authenticated write with an empty JSON object; the same rule.
  QCoro::Task<QByteArray> writeEmpty(QString path, QByteArray method);
  // The owner is the signed-in user now.
  bool ownerSignedIn() const;

  void takePage(std::vector<AccountNotification> received, bool next);
  void setReadAt(const std::optional<std::string>& id, const std::string& time);
  void setBusy(bool value);
  void setFailure(std::optional<QString> value);

  Account& account_;
  std::optional<std::string> owner_;
  std::vector<AccountNotification> notifications_;
  std::optional<std::int64_t> unread_;
  bool more_ = false;
  std::vector<AccountOrganization> organizations_;
  std::vector<OrganizationUser> members_;
  std::optional<std::string> selected_;
  bool busy_ = false;
  std::optional<QString> failure_;
  std::int64_t page_ = 0;
  // Stopped when the model goes away: ends its running call.
  std::stop_source stop_;
  CoalescedSignal changes_;
};

} // namespace pelorin
