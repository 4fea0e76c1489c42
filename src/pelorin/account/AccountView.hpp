#pragma once

// The account sheet: the one place where a user signs in to the photo cloud service, sees who
// is signed in, refreshes the profile, opens notifications and organizations, and signs out.
// Its two faces follow the account live: the sign-in form while nobody is signed in, the
// account panel while someone is; a session that begins or ends while the sheet is open swaps
// the face without closing the sheet.
//
// The sheet owns no session logic: every effect is one operation of the Account, and every
// failure it shows is the account's own message. Each showing asks for the lazy restore of the
// saved session and then, still signed out, puts the focus in the e-mail field. A successful
// sign-in or sign-out closes the sheet. While the account is busy every control is disabled and
// nothing closes the sheet: not Escape, "取消"/"完成" or the window's close button.
//
// The password lives only in its field, which is emptied after every sign-in attempt; nothing
// typed outlives the sheet.

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class Account;
class AccountActivitySheet;
class WebBrowser;
class Workspace;

namespace SheetControls {
class Spinner;
}

class AccountView : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 390;

  // The focus values of the form's two fields.
  enum class Field { email, password };

  // The sheet for `account`; `browser` opens the register and forgot-password pages (the
  // standard one when none is given).
  explicit AccountView(Account& account, QWidget* parent = nullptr,
                       std::shared_ptr<WebBrowser> browser = nullptr);
  ~AccountView() override;

  // Opens a sheet over `window` whenever the workspace's `showAccount` turns true and no sheet
  // is open there; its dismissal sets the flag back to false, and each sheet deletes itself once
  // dismissed.
  static void presentOver(QWidget* window, Workspace& workspace);
  // Opens a sheet over `window` for the workspace's account now, unless one is shown there.
  static void present(QWidget* window, Workspace& workspace);

  // The notifications and organizations sheet shown over this one, if any.
  AccountActivitySheet* activity() const { return activity_; }

  // Escape, "取消", "完成" and the close button end here: nothing happens while the account is
  // busy.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* buildTitle();
  QWidget* buildPanel();
  QWidget* buildForm();
  QWidget* buildFailure();
  QWidget* buildButtons();

  // Draws the account's published state: the face, the texts, what is enabled.
  void refresh();
  void refreshLogin();
  void focusField(Field field);

  QCoro::Task<> restoreOnShow();
  QCoro::Task<> signIn();
  QCoro::Task<> signOut();
  void openActivity();

  Account& account_;
  std::shared_ptr<WebBrowser> browser_;
  QPointer<AccountActivitySheet> activity_;
  bool shown_ = false;

  QLabel* title_ = nullptr;
  QWidget* panel_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* email_ = nullptr;
  QPushButton* refreshAccount_ = nullptr;
  QPushButton* openActivity_ = nullptr;

  QWidget* form_ = nullptr;
  QLineEdit* emailField_ = nullptr;
  QLineEdit* passwordField_ = nullptr;
  QPushButton* register_ = nullptr;
  QPushButton* forgot_ = nullptr;

  QWidget* failure_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;

  SheetControls::Spinner* spinner_ = nullptr;
  QPushButton* signOut_ = nullptr;
  QPushButton* done_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* login_ = nullptr;
};

} // namespace pelorin
