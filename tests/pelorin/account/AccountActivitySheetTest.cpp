// The account activity sheet against the stand-in: the first showing loads the first page
// only, the unread count and "全部标为已读" with its confirmation and enabling rule, "加载更多"
// only while more pages exist, the time line, the empty and failure states, the organizations
// with their members (roles and statuses, the member count, a refresh that reloads only the
// members), the self-close when the user signs out elsewhere, and closing the sheet while a
// reply is still outstanding.
#include "pelorin/account/AccountActivitySheet.hpp"

#include "pelorin/account/AccountActivityModel.hpp"
#include "pelorin/account/AccountActivityText.hpp"
#include "pelorin/account/ActivityHarness.hpp"
#include "pelorin/account/ActivityWidgets.hpp"
#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "standin/base/Encoding.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using accounttest::button;
using accounttest::buttonCount;
using accounttest::click;
using accounttest::showsLabel;
using accounttest::visible;
using pelorin::AccountActivitySheet;

// Answers every question with `answer` and remembers what it was asked.
class ScriptedConfirmation final : public pelorin::Confirmation {
public:
  std::optional<std::size_t> answer;
  std::vector<pelorin::ConfirmationRequest> asked;

  std::optional<std::size_t> ask(const pelorin::ConfirmationRequest& request) override {
    asked.push_back(request);
    return answer;
  }
};

class AccountActivitySheetTest : public accounttest::AccountServiceTest {
protected:
  void prepareService(support::StandinHarness& harness) override {
    const accounttest::ActivityMembers members = accounttest::seedActivity(harness, anna_);
    ben_ = members.ben;
    cara_ = members.cara;
  }

  void TearDown() override {
    sheet_.reset();
    AccountServiceTest::TearDown();
  }

  // The sheet for the signed-in account, shown, its first load finished.
  AccountActivitySheet& open() {
    sheet_ = std::make_unique<AccountActivitySheet>(account(), nullptr, confirmation_);
    sheet_->show();
    settle();
    return *sheet_;
  }

  // Lets the sheet's running call end and its notice arrive.
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet_->model().busy(); }, 10'000));
    QCoreApplication::processEvents();
  }

  void answer(const std::string& method, const std::string& path, const std::string& json) {
    hostile("method=" + method + " path=" + path +
            " times=1 status=200 body=" + accounttest::encoded(json));
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> all;
    for (const auto& entry : journal()) {
      all.push_back(entry.method + " " + entry.target);
    }
    return all;
  }

  // "组织" of the members header (not the tab of the same name).
  QPushButton* backButton() const {
    for (QPushButton* found : visible<QPushButton>(*sheet_, QStringLiteral("组织"))) {
      if (!qobject_cast<pelorin::SegmentedControl*>(found->parentWidget())) {
        return found;
      }
    }
    return nullptr;
  }
  QPushButton* markAll() const { return button(*sheet_, QStringLiteral("全部标为已读")); }
  void chooseOrganizations() {
    auto* tabs = sheet_->findChild<pelorin::SegmentedControl*>();
    ASSERT_NE(tabs, nullptr);
    click(button(*tabs, QStringLiteral("组织")));
    settle();
  }

  standin::User ben_;
  standin::User cara_;
  std::shared_ptr<ScriptedConfirmation> confirmation_ = std::make_shared<ScriptedConfirmation>();
  std::unique_ptr<AccountActivitySheet> sheet_;
};

TEST_F(AccountActivitySheetTest, FirstShowingLoadsTheFirstPageAndLoadMoreFollowsMore) {
  signedIn();
  AccountActivitySheet& sheet = open();
  EXPECT_FALSE(sheet.organizationsTab());
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /api/notifications?page=1&limit=20",
                                                 "GET /api/notifications/count"}));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("未读 3")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("标题 19")));
  EXPECT_FALSE(showsLabel(sheet, QStringLiteral("标题 20")));
  // Only unread rows offer "标为已读".
  EXPECT_EQ(buttonCount(sheet, QStringLiteral("标为已读")),
            std::size_t(accounttest::activityUnread));
  // The time line in the locale's form.
  const auto time = pelorin::AccountActivityText::notificationTime("2025-06-15T12:00:00.000Z");
  ASSERT_TRUE(time);
  EXPECT_TRUE(showsLabel(sheet, *time));

  ASSERT_TRUE(sheet.model().more());
  click(button(sheet, QStringLiteral("加载更多")));
  settle();
  EXPECT_EQ(targets().back(), "GET /api/notifications?page=2&limit=20");
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("标题 24")));
  EXPECT_FALSE(sheet.model().more());
  EXPECT_EQ(buttonCount(sheet, QStringLiteral("加载更多")), 0u);

  // Marking one read sends its PATCH and drops its button.
  click(visible<QPushButton>(sheet, QStringLiteral("标为已读")).front());
  settle();
  EXPECT_EQ(targets().back(), "PATCH /api/notifications/n100/read");
  EXPECT_EQ(buttonCount(sheet, QStringLiteral("标为已读")),
            std::size_t(accounttest::activityUnread - 1));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("未读 2")));
}

TEST_F(AccountActivitySheetTest, MarkAllReadAsksFirstAndFollowsTheCount) {
  signedIn();
  // The count fails: it stays unknown, no "未读" text, and the button may be pressed.
  hostile("path=/api/notifications/count times=1 status=503");
  AccountActivitySheet& sheet = open();
  ASSERT_FALSE(sheet.model().unread());
  EXPECT_FALSE(showsLabel(sheet, QStringLiteral("未读 3")));
  ASSERT_NE(markAll(), nullptr);
  EXPECT_TRUE(markAll()->isEnabled());

  // "取消" sends nothing.
  const std::size_t before = journal().size();
  confirmation_->answer = 0;
  click(markAll());
  settle();
  ASSERT_EQ(confirmation_->asked.size(), 1u);
  const pelorin::ConfirmationRequest& asked = confirmation_->asked.front();
  EXPECT_EQ(asked.message, QStringLiteral("将所有通知标为已读？"));
  EXPECT_TRUE(asked.details.isEmpty());
  ASSERT_EQ(asked.buttons.size(), 2u);
  EXPECT_EQ(asked.buttons[0].title, QStringLiteral("取消"));
  EXPECT_EQ(asked.buttons[0].role, pelorin::ConfirmationButton::Role::cancel);
  EXPECT_EQ(asked.buttons[1].title, QStringLiteral("全部标为已读"));
  EXPECT_EQ(journal().size(), before);

  // "全部标为已读" marks everything once; with the count at 0 and every row read, it is off.
  confirmation_->answer = 1;
  click(markAll());
  settle();
  EXPECT_EQ(journal().size(), before + 1);
  EXPECT_EQ(targets().back(), "POST /api/notifications/mark-all-read");
  EXPECT_EQ(sheet.model().unread(), 0);
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("未读 0")));
  EXPECT_FALSE(markAll()->isEnabled());
  EXPECT_EQ(buttonCount(sheet, QStringLiteral("标为已读")), 0u);

  // A count of 0 with one unread row loaded leaves it on.
  answer("GET", "/api/notifications",
         R"({"notifications":[{"id":"x1","title":"新","createdAt":"2025-06-15T12:00:00Z"}],)"
         R"("hasMore":false})");
  answer("GET", "/api/notifications/count", R"({"unreadCount":0})");
  click(button(sheet, QStringLiteral("刷新")));
  settle();
  EXPECT_EQ(sheet.model().unread(), 0);
  EXPECT_TRUE(markAll()->isEnabled());
  // A timestamp without a fraction gives no time line: the row holds its title alone.
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("新")));
  const auto whole = pelorin::AccountActivityText::notificationTime("2025-06-15T12:00:00Z");
  EXPECT_FALSE(whole);
}

TEST_F(AccountActivitySheetTest, EmptyTextOnlyAfterALoadWithoutFailure) {
  signedIn();
  answer("GET", "/api/notifications", R"({"notifications":[],"hasMore":false})");
  AccountActivitySheet& sheet = open();
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("暂无通知")));

  // A failed load shows the failure line alone.
  hostile("path=/api/notifications times=1 not-json");
  click(button(sheet, QStringLiteral("刷新")));
  settle();
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("无法读取账号数据")));
  EXPECT_FALSE(showsLabel(sheet, QStringLiteral("暂无通知")));
}

TEST_F(AccountActivitySheetTest, OrganizationsOpenTheirMembersAndRefreshReloadsOnlyThem) {
  signedIn();
  AccountActivitySheet& sheet = open();
  const std::size_t before = journal().size();
  chooseOrganizations();
  EXPECT_TRUE(sheet.organizationsTab());
  ASSERT_EQ(journal().size(), before + 1);
  EXPECT_EQ(targets().back(), "GET /api/organizations");
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("晨光")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("摄影小组")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("所有者")));

  // The whole row opens the members.
  QWidget* row = nullptr;
  for (QWidget* widget : sheet.findChildren<QWidget*>()) {
    if (widget->accessibleName() == QStringLiteral("晨光") && widget->isVisibleTo(&sheet)) {
      row = widget;
    }
  }
  click(row);
  settle();
  // The members slide in from the trailing side.
  pelorin::PageTransition* stack = nullptr;
  for (auto* transition : sheet.findChildren<pelorin::PageTransition*>()) {
    stack = transition->style().duration == 0.2 ? transition : stack;
  }
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->style().offset, 12);
  EXPECT_EQ(targets().back(), "GET /api/organizations/o1/members");
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("3 位成员")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("anna@example.com")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("Cara")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("已停用")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("已邀请")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("编辑者")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("查看者")));

  // Refresh reloads only the members.
  const std::size_t shown = journal().size();
  click(button(sheet, QStringLiteral("刷新")));
  settle();
  ASSERT_EQ(journal().size(), shown + 1);
  EXPECT_EQ(targets().back(), "GET /api/organizations/o1/members");
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("3 位成员")));

  // Codes outside the table, and any other status, as the rules say.
  answer("GET", "/api/organizations/o1/members",
         R"({"members":[{"id":"m1","role":"owner","status":"","user":{"email":"a@b.c"}},)"
         R"({"id":"m2","role":"GUEST","status":"ACTIVE","user":{"name":"","email":"d@e.f"}}]})");
  click(button(sheet, QStringLiteral("刷新")));
  settle();
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("2 位成员")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("owner")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("GUEST")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("已邀请")));
  EXPECT_FALSE(showsLabel(sheet, QStringLiteral("已停用")));

  // No members: "0 位成员" and "暂无成员".
  answer("GET", "/api/organizations/o1/members", R"({"members":[]})");
  click(button(sheet, QStringLiteral("刷新")));
  settle();
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("0 位成员")));
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("暂无成员")));

  // "组织" goes back to the list without a request.
  const std::size_t back = journal().size();
  click(backButton());
  settle();
  EXPECT_EQ(journal().size(), back);
  EXPECT_FALSE(sheet.model().selected());
  EXPECT_EQ(stack->style().offset, -12);
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("晨光")));
  EXPECT_FALSE(showsLabel(sheet, QStringLiteral("0 位成员")));

  // Back on the notifications tab, the first page is loaded again.
  auto* tabs = sheet.findChild<pelorin::SegmentedControl*>();
  click(button(*tabs, QStringLiteral("通知")));
  settle();
  EXPECT_EQ(targets().back(), "GET /api/notifications/count");
  EXPECT_TRUE(showsLabel(sheet, QStringLiteral("标题 0")));
}

TEST_F(AccountActivitySheetTest, ClosesItselfWhenTheUserSignsOutElsewhere) {
  signedIn();
  AccountActivitySheet& sheet = open();
  QSignalSpy finished(&sheet, &QDialog::finished);
  fixtures::await(account().clearSession(false));
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_FALSE(showsLabel(sheet, QStringLiteral("标题 0")));
}

TEST_F(AccountActivitySheetTest, ClosingDuringASlowReplyEndsTheCall) {
  signedIn();
  // The first page arrives one byte every 50 ms.
  hostile("path=/api/notifications times=1 trickle=50");
  sheet_ = std::make_unique<AccountActivitySheet>(account(), nullptr, confirmation_);
  sheet_->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !journal().empty(); }, 10'000));
  QCoreApplication::processEvents();
  // Busy: the tabs and the refresh are off, the spinner turns, "完成" still closes.
  EXPECT_TRUE(sheet_->model().busy());
  EXPECT_FALSE(sheet_->findChild<pelorin::SegmentedControl*>()->isEnabled());
  EXPECT_FALSE(button(*sheet_, QStringLiteral("刷新"))->isEnabled());
  QPushButton* done = button(*sheet_, QStringLiteral("完成"));
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->isEnabled());
  click(done);
  EXPECT_FALSE(sheet_->isVisible());
  sheet_.reset();
  QCoreApplication::processEvents();
  // The client hung up before the end of the page.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return journal().front().delivery == standin::BodyDelivery::Closed; }, 10'000));

  // The account carries on: a new sheet loads at once.
  AccountActivitySheet& again = open();
  EXPECT_TRUE(account().credentials());
  EXPECT_TRUE(showsLabel(again, QStringLiteral("标题 0")));
}

} // namespace
