#pragma once

// The notifications tab of the account activity sheet: the unread count with "全部标为已读"
// (after a confirmation), and the list of the model's notifications, each with a dot that is
// filled while it is unread, its title, body and time, and "标为已读" while unread; "加载更多"
// closes the list while further pages exist, and "暂无通知" stands over an empty list once
// nothing is loading and nothing failed. Redrawn whenever the model changes.

#include "pelorin/account/AccountActivityRecords.hpp"

#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

namespace pelorin {

class AccountActivityModel;
class ActivityListView;
class Confirmation;

class NotificationListView : public QWidget {
public:
  NotificationListView(AccountActivityModel& model, std::shared_ptr<Confirmation> confirmation,
                       QWidget* parent = nullptr);

  // "全部标为已读" may be pressed: not when the count is known to be 0 and every loaded
  // notification is read.
  static bool canMarkAll(const AccountActivityModel& model);

private:
  void refresh();
  QWidget* notificationRow(const AccountNotification& notification);
  QWidget* loadMoreRow();
  // Asks for the confirmation, and marks everything read when given.
  void confirmMarkAll();

  AccountActivityModel& model_;
  std::shared_ptr<Confirmation> confirmation_;
  QLabel* unread_;
  QPushButton* markAll_;
  ActivityListView* list_;
};

} // namespace pelorin
