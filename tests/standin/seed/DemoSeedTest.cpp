// The demo data: who can sign in, the organization with every role and status, notifications
// read and unread, and public demo pictures; seeding twice changes nothing.
#include "standin/store/Passwords.hpp"
#include "support/StandinHarness.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

std::int64_t count(standin::Store& store, const std::string& sql) {
  return store.read([&](standin::Database& database) {
    std::int64_t value = -1;
    database.run(sql, {}, [&](const standin::SqlRow& row) { value = row.integer(0); });
    return value;
  });
}

std::set<std::string> texts(standin::Store& store, const std::string& sql) {
  return store.read([&](standin::Database& database) {
    std::set<std::string> values;
    database.run(sql, {}, [&](const standin::SqlRow& row) { values.insert(row.text(0)); });
    return values;
  });
}

TEST(DemoSeedTest, SeedsUsersOrganizationNotificationsAndPicturesOnce) {
  support::StandinHarness harness;
  const auto credentials = harness->seedDemo("demo words");
  EXPECT_EQ(credentials.email, "demo@pelorin.test");
  EXPECT_TRUE(credentials.passwordMatches);
  EXPECT_EQ(credentials.emails.size(), 5u);
  EXPECT_TRUE(harness->accounts().login(credentials.email, "demo words").session.has_value());
  EXPECT_EQ(harness->accounts().login(credentials.disabledEmail, "demo words").failure,
            standin::LoginFailure::Disabled);

  auto& store = harness->store();
  EXPECT_EQ(texts(store, "SELECT role FROM memberships"),
            (std::set<std::string>{"ADMIN", "EDITOR", "OWNER", "VIEWER"}));
  EXPECT_EQ(texts(store, "SELECT status FROM memberships"),
            (std::set<std::string>{"ACTIVE", "PENDING", "SUSPENDED"}));
  EXPECT_GT(count(store, "SELECT count(*) FROM notifications n JOIN users u ON u.id = n.user_id "
                         "WHERE u.email_key = 'demo@pelorin.test'"),
            20);
  EXPECT_GT(count(store, "SELECT count(*) FROM notifications WHERE read_at IS NULL"), 0);
  EXPECT_GT(count(store, "SELECT count(*) FROM notifications WHERE read_at IS NOT NULL"), 0);
  EXPECT_EQ(count(store, "SELECT count(*) FROM objects WHERE public = 1"), 6);

  const auto rows = count(store, "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM "
                                 "notifications) + (SELECT count(*) FROM memberships)");
  const auto again = harness->seedDemo("demo words");
  EXPECT_TRUE(again.passwordMatches);
  EXPECT_FALSE(harness->seedDemo("other words").passwordMatches);
  EXPECT_EQ(count(store, "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM "
                         "notifications) + (SELECT count(*) FROM memberships)"),
            rows);
}

} // namespace
