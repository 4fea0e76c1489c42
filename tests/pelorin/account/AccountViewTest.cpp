// The account sheet driven with real keys against the stand-in: the rule of "登录" (a
// spaces-only e-mail keeps it off, a spaces-only password does not), what goes over the wire
// (the e-mail trimmed, the password as typed), the focus and the emptied password after a
// failure, closing on success and the panel on reopening, Escape ignored while the account is
// busy, a restored session and an expiry swapping the faces live, the retry link after an
// unreadable keychain, a sign-out whose deletion fails, and the two links opened in the browser.
#include "pelorin/account/AccountView.hpp"

#include "fixtures/TempDir.hpp"
#include "pelorin/account/AccountActivitySheet.hpp"
#include "pelorin/account/ActivityWidgets.hpp"
#include "pelorin/kit/WebBrowser.hpp"
#include "pelorin/library/LibraryParts.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/AccountHarness.hpp"

#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using accounttest::button;
using accounttest::click;
using accounttest::showsLabel;
using pelorin::AccountView;

class RecordingBrowser final : public pelorin::WebBrowser {
public:
  std::vector<QUrl> opened;
  void open(const QUrl& address) override { opened.push_back(address); }
};

class AccountViewTest : public accounttest::AccountServiceTest {
protected:
  void prepareService(support::StandinHarness& harness) override {
    ben_ = harness->accounts().createUser("ben@example.com", std::nullopt, "correct horse");
  }

  void TearDown() override {
    view_.reset();
    AccountServiceTest::TearDown();
  }

  // A new sheet for the account, shown and active, its restore finished.
  AccountView& open() {
    view_ = std::make_unique<AccountView>(account(), nullptr, browser_);
    view_->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    settle();
    return *view_;
  }

  // Lets the account's running operation end and its notices arrive.
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account().busy(); }, 10'000));
    QCoreApplication::processEvents();
  }

  QLineEdit* field(const QString& name) const {
    for (auto* edit : view_->findChildren<QLineEdit*>()) {
      if (edit->accessibleName() == name) {
        return edit;
      }
    }
    return nullptr;
  }
  QLineEdit* email() const { return field(QStringLiteral("邮箱")); }
  QLineEdit* password() const { return field(QStringLiteral("密码")); }
  QWidget* focused() const { return QApplication::focusWidget(); }
  QPushButton* login() const { return button(*view_, QStringLiteral("登录")); }
  bool showsForm() const { return email()->isVisibleTo(view_.get()); }

  // Types into the focused field, as the user does.
  void type(const QString& text) { QTest::keyClicks(focused(), text); }
  void key(Qt::Key which) { QTest::keyClick(focused(), which); }
  void clear(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
    key(Qt::Key_Backspace);
  }

  standin::User ben_;
  std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
  std::unique_ptr<AccountView> view_;
};

TEST_F(AccountViewTest, SignInFormFollowsTheRulesOfItsFields) {
  AccountView& view = open();
  EXPECT_TRUE(showsLabel(view, QStringLiteral("登录 Pelorin")));
  ASSERT_TRUE(showsForm());
  EXPECT_EQ(view.width(), AccountView::sheetWidth);
  // Signed out after the restore: the e-mail field has the focus.
  EXPECT_EQ(focused(), email());
  EXPECT_FALSE(login()->isEnabled());

  // Spaces alone are no e-mail; Return moves on to the password, where spaces count.
  type(QStringLiteral("   "));
  key(Qt::Key_Return);
  EXPECT_EQ(focused(), password());
  type(QStringLiteral("  "));
  EXPECT_FALSE(login()->isEnabled());
  clear(email());
  type(QStringLiteral("  anna@example.com "));
  EXPECT_TRUE(login()->isEnabled());

  // Return in the password field signs in; the service refuses the spaces.
  password()->setFocus();
  key(Qt::Key_Return);
  EXPECT_TRUE(account().busy());
  settle();
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_EQ(journal()[0].target, "/api/auth/login");
  EXPECT_EQ(journal()[0].body,
            R"json({"email":"anna@example.com","password":"(2 characters)"})json");
  EXPECT_TRUE(view.isVisible());
  EXPECT_TRUE(showsLabel(view, QStringLiteral("邮箱或密码错误")));
  // With an at sign the focus waits in the emptied password field; the e-mail stays as typed.
  EXPECT_EQ(focused(), password());
  EXPECT_TRUE(password()->text().isEmpty());
  EXPECT_EQ(email()->text(), QStringLiteral("  anna@example.com "));
  EXPECT_FALSE(login()->isEnabled());

  // Without one, back to the e-mail field.
  clear(email());
  type(QStringLiteral("anna"));
  password()->setFocus();
  type(QStringLiteral("x"));
  click(login());
  settle();
  EXPECT_TRUE(showsLabel(view, QStringLiteral("请输入有效邮箱")));
  EXPECT_EQ(focused(), email());
  EXPECT_TRUE(password()->text().isEmpty());
}

TEST_F(AccountViewTest, ASuccessfulSignInClosesAndReopeningShowsThePanel) {
  AccountView& view = open();
  QSignalSpy finished(&view, &QDialog::finished);
  type(QStringLiteral("anna@example.com"));
  key(Qt::Key_Return);
  type(QStringLiteral("correct horse"));
  key(Qt::Key_Return);
  settle();
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(view.isVisible());
  ASSERT_TRUE(account().credentials());

  AccountView& again = open();
  EXPECT_FALSE(showsForm());
  EXPECT_TRUE(showsLabel(again, QStringLiteral("Pelorin 账号")));
  EXPECT_TRUE(showsLabel(again, QStringLiteral("Anna")));
  EXPECT_TRUE(showsLabel(again, QStringLiteral("anna@example.com")));
  EXPECT_NE(button(again, QStringLiteral("退出登录")), nullptr);
  EXPECT_EQ(button(again, QStringLiteral("登录")), nullptr);

  // "通知与组织…" opens the activity sheet over this one.
  click(button(again, QStringLiteral("通知与组织…")));
  ASSERT_NE(again.activity(), nullptr);
  EXPECT_TRUE(again.activity()->isVisible());
}

TEST_F(AccountViewTest, AUserWithoutANameShowsOneLine) {
  store_->stored = accounttest::credentialsJson((*harness_)->accounts().issueToken(ben_.id),
                                                ben_.id, ben_.email);
  AccountView& view = open();
  ASSERT_FALSE(showsForm());
  EXPECT_TRUE(showsLabel(view, QStringLiteral("ben@example.com")));
  EXPECT_EQ(accounttest::visible<QLabel>(view, QStringLiteral("ben@example.com")).size(), 1u);
}

TEST_F(AccountViewTest, EscapeDoesNothingWhileBusyAndClosesOtherwise) {
  fixtures::Gate gate;
  signedIn();
  AccountView& view = open();
  // The deletion of the stored session waits at the gate: the account stays busy.
  store_->gate = &gate;
  click(button(view, QStringLiteral("退出登录")));
  ASSERT_TRUE(account().busy());
  QCoreApplication::processEvents();
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_TRUE(view.isVisible());
  view.close();
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(button(view, QStringLiteral("完成"))->isEnabled());
  EXPECT_FALSE(button(view, QStringLiteral("退出登录"))->isEnabled());
  gate.open();
  settle();
  // Signed out: the sheet closed itself.
  EXPECT_FALSE(view.isVisible());
  store_->gate = nullptr;

  // Not busy, Escape closes the form.
  AccountView& form = open();
  ASSERT_TRUE(showsForm());
  QTest::keyClick(focused(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(AccountViewTest, TheFacesFollowTheSessionLive) {
  // The saved session is read while the form shows; it replaces the form without closing.
  fixtures::Gate gate;
  store_->stored = accounttest::credentialsJson((*harness_)->accounts().issueToken(anna_.id),
                                                anna_.id, anna_.email, anna_.name);
  store_->gate = &gate;
  view_ = std::make_unique<AccountView>(account(), nullptr, browser_);
  view_->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(account().busy());
  EXPECT_TRUE(showsForm());
  EXPECT_FALSE(email()->isEnabled());
  gate.open();
  settle();
  store_->gate = nullptr;
  EXPECT_TRUE(view_->isVisible());
  EXPECT_FALSE(showsForm());
  EXPECT_TRUE(showsLabel(*view_, QStringLiteral("Anna")));

  // The service answers 401: the form comes back with the expiry message.
  hostile("path=/api/auth/me times=1 status=401");
  click(button(*view_, QStringLiteral("刷新账号")));
  settle();
  EXPECT_TRUE(view_->isVisible());
  EXPECT_TRUE(showsForm());
  EXPECT_TRUE(showsLabel(*view_, QStringLiteral("登录已过期，请重新登录")));
  EXPECT_TRUE(showsLabel(*view_, QStringLiteral("登录 Pelorin")));
}

TEST_F(AccountViewTest, AnUnreadableKeychainOffersTheRetry) {
  store_->stored = accounttest::credentialsJson((*harness_)->accounts().issueToken(anna_.id),
                                                anna_.id, anna_.email, anna_.name);
  store_->failReads = true;
  AccountView& view = open();
  EXPECT_TRUE(showsForm());
  EXPECT_TRUE(showsLabel(view, QStringLiteral("无法读取钥匙串")));
  QPushButton* retry = button(view, QStringLiteral("重试读取已保存的账号"));
  ASSERT_NE(retry, nullptr);

  store_->failReads = false;
  click(retry);
  settle();
  EXPECT_FALSE(showsForm());
  EXPECT_EQ(button(view, QStringLiteral("重试读取已保存的账号")), nullptr);
  EXPECT_FALSE(showsLabel(view, QStringLiteral("无法读取钥匙串")));
}

TEST_F(AccountViewTest, ASignOutThatCannotDeleteKeepsThePanel) {
  signedIn();
  AccountView& view = open();
  store_->failDeletes = true;
  click(button(view, QStringLiteral("退出登录")));
  settle();
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(showsForm());
  EXPECT_TRUE(showsLabel(view, QStringLiteral("未能清除登录信息，请重试退出")));
  EXPECT_TRUE(account().credentials());
}

TEST_F(AccountViewTest, TheLinksOpenInTheBrowser) {
  AccountView& view = open();
  click(button(view, QStringLiteral("注册账号")));
  click(button(view, QStringLiteral("忘记密码")));
  const QUrl base = account().settings().baseUrl;
  ASSERT_EQ(browser_->opened.size(), 2u);
  EXPECT_EQ(browser_->opened[0], pelorin::appendingPathComponent(base, QStringLiteral("register")));
  EXPECT_EQ(browser_->opened[1].path(), base.path() + QStringLiteral("/forgot-password"));
  EXPECT_EQ(browser_->opened[1].host(), base.host());
  EXPECT_TRUE(journal().empty());
}

TEST_F(AccountViewTest, TheWindowsAccountSheetIsThisSheetAndEscapeEndsIt) {
  fixtures::TempDir folder;
  pelorin::Workspace workspace(folder / "catalog.sqlite", &account());
  QWidget window;
  const pelorin::LibraryParts parts;
  std::unique_ptr<QDialog> sheet(parts.account(workspace, &window));
  auto* view = qobject_cast<AccountView*>(sheet.get());
  ASSERT_NE(view, nullptr);
  view->show();
  settle();
  QSignalSpy finished(view, &QDialog::finished);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(finished.size(), 1);
}

TEST(AppendingPathComponent, KeepsOneSlash) {
  EXPECT_EQ(pelorin::appendingPathComponent(QUrl("https://h.test"), "register").toString(),
            "https://h.test/register");
  EXPECT_EQ(pelorin::appendingPathComponent(QUrl("https://h.test/"), "register").toString(),
            "https://h.test/register");
  EXPECT_EQ(pelorin::appendingPathComponent(QUrl("https://h.test/x"), "register").toString(),
            "https://h.test/x/register");
}

} // namespace
