// The account activity model against the stand-in over real TLS, the stand-in's journal judging
// what went out: notification pages with repeated ids, the unread count and its failure, marking
// read (refused ids, already-read ones, a count not yet known, a refusal by the service), the
// organizations and their members (an unreadable member), calls dropped while busy or for
// another user, a sign-out during a call, and the model destroyed during a call that never ends.
#include "pelorin/account/AccountActivityModel.hpp"

#include "standin/base/Encoding.hpp"
#include "support/AccountHarness.hpp"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using accounttest::encoded;
using pelorin::AccountActivityModel;

constexpr int notificationCount = 25;
constexpr int unreadCount = 3;

std::vector<std::string> idsOf(const std::vector<pelorin::AccountNotification>& list) {
  std::vector<std::string> ids;
  for (const auto& notification : list) {
    ids.push_back(notification.id);
  }
  return ids;
}

class AccountActivityModelTest : public accounttest::AccountServiceTest {
protected:
  void prepareService(support::StandinHarness& harness) override {
    ben_ = harness->accounts().createUser("ben@example.com", std::nullopt, "correct horse");
    harness->store().write([&](standin::Database& database) {
      // n0 newest; the first three unread; every other one without a body.
      for (int i = 0; i < notificationCount; ++i) {
        const standin::Millis created = support::harnessStart - i * 60'000;
        const standin::SqlValue body =
            i % 2 == 0 ? standin::SqlValue(std::string_view("正文")) : standin::SqlValue(nullptr);
        const standin::SqlValue readAt =
            i < unreadCount ? standin::SqlValue(nullptr) : standin::SqlValue(created + 1000);
        const std::string id = standin::concat({"n", std::to_string(100 + i)});
        database.run("INSERT INTO notifications(id, user_id, title, body, created_at, read_at) "
                     "VALUES(?, ?, ?, ?, ?, ?)",
                     {id, anna_.id, "标题", body, created, readAt});
      }
      database.run("INSERT INTO organizations(id, name, created_at) VALUES('o1', '晨光', 0)");
      const auto member = [&](const char* id, const standin::User& user, const char* role) {
        database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                     "created_at) VALUES(?, 'o1', ?, ?, 'ACTIVE', 0)",
                     {id, user.id, role});
      };
      member("m1", anna_, "OWNER");
      member("m2", ben_, "EDITOR");
    });
  }

  AccountActivityModel& model() {
    if (!model_) {
      model_ = std::make_unique<AccountActivityModel>(account());
    }
    return *model_;
  }
  void run(QCoro::Task<> operation) { fixtures::await(std::move(operation)); }
  // Replaces the next answer on `path` (query apart) with a 200 carrying `json`.
  void answer(const std::string& method, const std::string& path, const std::string& json) {
    hostile("method=" + method + " path=" + path + " status=200 body=" + encoded(json));
  }
  std::size_t sent() const { return journal().size(); }

  standin::User ben_;
  std::unique_ptr<AccountActivityModel> model_;
};

TEST_F(AccountActivityModelTest, PagesKeepTheFirstOfEachIdAndEndOnAnEmptyPage) {
  signedIn();
  EXPECT_EQ(model().owner(), anna_.id);
  EXPECT_EQ(sent(), 0u);

  // The first page lists its first notification twice.
  hostile("path=/api/notifications repeat-ids");
  run(model().loadNotifications(false));
  EXPECT_FALSE(model().failure());
  ASSERT_EQ(model().notifications().size(), 20u);
  EXPECT_EQ(model().notifications()[0].id, "n100");
  EXPECT_EQ(model().notifications()[1].id, "n101");
  EXPECT_EQ(model().notifications()[0].body, "正文");
  EXPECT_FALSE(model().notifications()[1].body);
  EXPECT_FALSE(model().notifications()[0].readAt);
  EXPECT_EQ(model().notifications()[3].readAt, "2025-06-15T11:57:01.000Z");
  EXPECT_EQ(model().notifications()[0].createdAt, "2025-06-15T12:00:00.000Z");
  EXPECT_EQ(model().page(), 1);
  EXPECT_TRUE(model().more());
  EXPECT_EQ(model().unread(), unreadCount);
  ASSERT_EQ(sent(), 2u);
  EXPECT_EQ(journal()[0].target, "/api/notifications?page=1&limit=20");
  EXPECT_EQ(journal()[1].target, "/api/notifications/count");

  // The second page for real: five more, the last page.
  run(model().loadNotifications(true));
  EXPECT_EQ(model().notifications().size(), 25u);
  EXPECT_EQ(model().page(), 2);
  EXPECT_FALSE(model().more());
  EXPECT_EQ(journal().back().target, "/api/notifications?page=2&limit=20");

  // A further page repeating listed ids (and one inside itself, with a null body) adds only the
  // new one and still advances.
  answer("GET", "/api/notifications",
         R"({"notifications":[{"id":"n100","title":"又","createdAt":"t"},)"
         R"({"id":"x1","title":"新","createdAt":"t","body":null,"readAt":null},)"
         R"({"id":"x1","title":"重复","createdAt":"t"}],"hasMore":true})");
  run(model().loadNotifications(true));
  EXPECT_EQ(model().notifications().size(), 26u);
  EXPECT_EQ(model().notifications()[0].title, "标题");
  EXPECT_EQ(model().notifications().back().id, "x1");
  EXPECT_EQ(model().notifications().back().title, "新");
  EXPECT_FALSE(model().notifications().back().body);
  EXPECT_EQ(model().page(), 3);
  EXPECT_TRUE(model().more());

  // "More" with nothing in the page is the end.
  answer("GET", "/api/notifications", R"({"notifications":[],"hasMore":true})");
  run(model().loadNotifications(true));
  EXPECT_EQ(model().page(), 4);
  EXPECT_FALSE(model().more());
  EXPECT_EQ(model().notifications().size(), 26u);

  // The first page again replaces the list.
  run(model().loadNotifications(false));
  EXPECT_EQ(model().notifications().size(), 20u);
  EXPECT_EQ(model().page(), 1);
}

TEST_F(AccountActivityModelTest, FailuresKeepWhatTheirOperationSays) {
  signedIn();
  run(model().loadNotifications(false));
  ASSERT_EQ(model().unread(), unreadCount);

  // The count fails after the list arrived: the new list stays, the count is unknown.
  hostile("path=/api/notifications/count status=503");
  answer("GET", "/api/notifications",
         R"({"notifications":[{"id":"y1","title":"新","createdAt":"t"}],"hasMore":false})");
  run(model().loadNotifications(false));
  EXPECT_EQ(idsOf(model().notifications()), std::vector<std::string>{"y1"});
  EXPECT_EQ(model().page(), 1);
  EXPECT_FALSE(model().unread());
  EXPECT_TRUE(model().failure());
  EXPECT_FALSE(model().busy());

  // A page that is not the expected JSON changes nothing.
  for (const char* rule : {"retype=hasMore", "drop=notifications.title", "not-json"}) {
    hostile(std::string("path=/api/notifications ") + rule);
    run(model().loadNotifications(true));
    EXPECT_EQ(model().failure(), QStringLiteral("无法读取账号数据")) << rule;
    EXPECT_EQ(model().page(), 1) << rule;
    EXPECT_EQ(idsOf(model().notifications()), std::vector<std::string>{"y1"}) << rule;
  }
  // A successful operation clears the message.
  run(model().loadOrganizations());
  EXPECT_FALSE(model().failure());
}

TEST_F(AccountActivityModelTest, MarkReadSendsOnlyForListedUnreadValidIds) {
  signedIn();
  run(model().loadNotifications(false));
  const std::size_t before = sent();

  // A "/" id, an already-read id and one not listed send nothing and clear the message.
  for (const std::string id : {"n100/x", "n103", "nothing", ""}) {
    hostile("path=/api/organizations status=500");
    run(model().loadOrganizations());
    ASSERT_TRUE(model().failure());
    run(model().markRead(id));
    EXPECT_FALSE(model().failure()) << id;
    EXPECT_EQ(model().unread(), unreadCount) << id;
  }
  EXPECT_EQ(sent(), before + 4);

  // The service refuses: nothing changes.
  answer("PATCH", "/api/notifications/*", R"({"success":false})");
  run(model().markRead("n100"));
  EXPECT_EQ(model().failure(), QStringLiteral("未能标为已读"));
  EXPECT_FALSE(model().notifications()[0].readAt);
  EXPECT_EQ(model().unread(), unreadCount);

  run(model().markRead("n100"));
  EXPECT_FALSE(model().failure());
  EXPECT_EQ(journal().back().method, "PATCH");
  EXPECT_EQ(journal().back().target, "/api/notifications/n100/read");
  EXPECT_EQ(journal().back().body, "{}");
  ASSERT_TRUE(model().notifications()[0].readAt);
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")
                  .match(QString::fromStdString(*model().notifications()[0].readAt))
                  .hasMatch())
      << *model().notifications()[0].readAt;
  EXPECT_FALSE(model().notifications()[1].readAt);
  EXPECT_EQ(model().unread(), unreadCount - 1);

  // Everything, while the count is unknown: the count becomes 0.
  hostile("path=/api/notifications/count status=500");
  run(model().loadNotifications(false));
  ASSERT_FALSE(model().unread());
  run(model().markRead(std::nullopt));
  EXPECT_FALSE(model().failure());
  EXPECT_EQ(journal().back().target, "/api/notifications/mark-all-read");
  EXPECT_EQ(model().unread(), 0);
  for (const auto& notification : model().notifications()) {
    EXPECT_TRUE(notification.readAt) << notification.id;
  }
  run(model().loadNotifications(false));
  EXPECT_EQ(model().unread(), 0);

  // One more with the count at 0 stays at 0 (the service's list may lag behind).
  answer("GET", "/api/notifications",
         R"({"notifications":[{"id":"z1","title":"新","createdAt":"t"}],"hasMore":false})");
  run(model().loadNotifications(false));
  ASSERT_EQ(model().unread(), 0);
  answer("PATCH", "/api/notifications/*", R"({"success":true})");
  run(model().markRead("z1"));
  EXPECT_EQ(model().unread(), 0);
  EXPECT_FALSE(model().failure());
}

TEST_F(AccountActivityModelTest, MembersOfAListedOrganizationOnly) {
  signedIn();
  run(model().loadOrganizations());
  ASSERT_EQ(model().organizations().size(), 1u);
  EXPECT_EQ(model().organizations()[0].role, "OWNER");
  EXPECT_FALSE(model().organizations()[0].description);

  run(model().showMembers("o1"));
  EXPECT_EQ(model().selected(), "o1");
  ASSERT_EQ(model().members().size(), 2u);
  EXPECT_EQ(model().members()[0].user.name, "Anna");
  EXPECT_FALSE(model().members()[1].user.name);
  EXPECT_EQ(model().members()[1].user.email, "ben@example.com");
  EXPECT_EQ(journal().back().target, "/api/organizations/o1/members");

  // An id not listed or not valid, and nothing: cleared, nothing sent.
  const std::size_t before = sent();
  for (const std::optional<std::string>& id :
       {std::optional<std::string>("o2"), std::optional<std::string>("o1/../x"),
        std::optional<std::string>()}) {
    run(model().showMembers("o1"));
    run(model().showMembers(id));
    EXPECT_FALSE(model().selected());
    EXPECT_TRUE(model().members().empty());
  }
  EXPECT_EQ(sent(), before + 3);

  // A member without an e-mail, or without a user, fails the whole reply.
  for (const char* rule : {"drop=members.user.email", "drop=members.user"}) {
    hostile(std::string("path=/api/organizations/o1/members ") + rule);
    run(model().showMembers("o1"));
    EXPECT_EQ(model().failure(), QStringLiteral("无法读取账号数据")) << rule;
    EXPECT_EQ(model().selected(), "o1");
    EXPECT_TRUE(model().members().empty());
  }

  // Reloading the organizations clears the selection.
  run(model().showMembers("o1"));
  run(model().loadOrganizations());
  EXPECT_FALSE(model().selected());
  EXPECT_TRUE(model().members().empty());
}

TEST_F(AccountActivityModelTest, CallsWhileBusyOrForAnotherUserAreDropped) {
  // Nobody signed in: no owner, nothing ever runs.
  AccountActivityModel unowned(account());
  EXPECT_FALSE(unowned.owner());
  signedIn();
  run(unowned.loadNotifications(false));
  EXPECT_EQ(sent(), 0u);

  QCoro::Task<> loading = model().loadNotifications(false);
  EXPECT_TRUE(model().busy());
  run(model().loadOrganizations());
  run(model().showMembers(std::nullopt));
  run(model().markRead(std::nullopt));
  run(model().loadNotifications(true));
  run(std::move(loading));
  EXPECT_FALSE(model().busy());
  EXPECT_EQ(model().page(), 1);
  EXPECT_TRUE(model().organizations().empty());
  ASSERT_EQ(sent(), 2u);

  // Another user signed in: the model keeps what it showed and sends nothing.
  run(account().clearSession(false));
  run(account().signIn("ben@example.com", "correct horse"));
  ASSERT_TRUE(account().credentials());
  const std::size_t before = sent();
  run(model().loadOrganizations());
  run(model().loadNotifications(false));
  EXPECT_EQ(sent(), before);
  EXPECT_EQ(model().page(), 1);
  EXPECT_EQ(model().notifications().size(), 20u);
}

TEST_F(AccountActivityModelTest, ASignOutDuringACallEndsItSilently) {
  signedIn();
  int changes = 0;
  QObject::connect(&model(), &AccountActivityModel::changed, [&] { ++changes; });
  QCoro::Task<> loading = model().loadNotifications(false);
  ASSERT_TRUE(model().busy());
  run(account().clearSession(false));
  run(std::move(loading));
  EXPECT_FALSE(model().busy());
  EXPECT_FALSE(model().failure());
  EXPECT_TRUE(model().notifications().empty());
  EXPECT_EQ(model().page(), 0);
  EXPECT_GT(changes, 0);

  // Signed out, every call is dropped.
  const std::size_t before = sent();
  run(model().loadOrganizations());
  EXPECT_EQ(sent(), before);
}

TEST_F(AccountActivityModelTest, DestroyingTheModelEndsItsCall) {
  signedIn();
  hostile("path=/api/notifications hang");
  QCoro::Task<> loading = model().loadNotifications(false);
  ASSERT_TRUE(model().busy());
  model_.reset();
  // The hanging call is cancelled; the coroutine ends without touching the model.
  run(std::move(loading));
  EXPECT_TRUE(account().credentials());
}

} // namespace
