#pragma once

// The notifications and organizations sheet: for the user signed in when it opened, the
// service's notifications (marking one or all read, page after page) and the user's
// organizations with the members of one of them, in two tabs under a header with the tab
// control, a spinner while the model works, the refresh button and "完成".
//
// The sheet owns one AccountActivityModel for as long as it is open and only draws and drives
// it: the first showing loads the first notification page, every tab change reloads what the
// new tab shows (the notifications' first page, or the organizations, or the members of the
// organization still open), and so does the refresh button. While the model is busy the tab
// control, the refresh button and the whole content are disabled; "完成" and Escape always close
// the sheet, and closing it ends the running call (the model goes with the sheet).
//
// The sheet closes itself as soon as the signed-in user changes (a sign-out elsewhere, an
// expired session, another user); until it is gone, and whenever the model's owner is not the
// signed-in user, only the header is shown.

#include <QCoroTask>
#include <QDialog>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace pelorin {

class Account;
class AccountActivityModel;
class Confirmation;
class PageTransition;
class SegmentedControl;

namespace SheetControls {
class Spinner;
}

class AccountActivitySheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 540;
  static constexpr int sheetHeight = 430;

  // The sheet for `account`; `confirmation` asks before everything is marked read (the
  // application's standard one when none is given).
  explicit AccountActivitySheet(Account& account, QWidget* parent = nullptr,
                                std::shared_ptr<Confirmation> confirmation = nullptr);
  ~AccountActivitySheet() override;

  AccountActivityModel& model() const { return *model_; }
  // The organizations tab is chosen (else the notifications tab).
  bool organizationsTab() const { return organizations_; }
  // Chooses a tab as the tab control does, reloading what it shows.
  void setOrganizationsTab(bool organizations);

  // Reloads what the chosen tab shows: the first notification page, the members of the open
  // organization, or the organizations.
  QCoro::Task<> reload();

protected:
  void showEvent(QShowEvent* event) override;

private:
  QWidget* buildHeader();
  // The content for the chosen tab, replayed with the page motion.
  void showTab();
  void refresh();
  // The model's owner is the signed-in user.
  bool ownerSignedIn() const;
  void followSignedInUser();

  Account& account_;
  std::shared_ptr<Confirmation> confirmation_;
  std::unique_ptr<AccountActivityModel> model_;
  // The signed-in user when the sheet opened; a change closes it.
  std::optional<std::string> user_;
  bool organizations_ = false;
  bool shown_ = false;
  SegmentedControl* tabs_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* done_ = nullptr;
  PageTransition* content_ = nullptr;
  QLabel* failure_ = nullptr;
};

} // namespace pelorin
