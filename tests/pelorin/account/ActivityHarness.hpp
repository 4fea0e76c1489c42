#pragma once

// The account activity the sheet's tests and pictures show: Anna's notifications a minute apart
// back from the harness's start, the newest unread, and the organization "晨光" with Anna as its
// owner, Ben suspended and Cara invited.

#include "standin/base/Encoding.hpp"
#include "support/AccountHarness.hpp"

namespace accounttest {

inline constexpr int activityNotifications = 25;
inline constexpr int activityUnread = 3;

struct ActivityMembers {
  standin::User ben;
  standin::User cara;
};

// Adds Ben, Cara and the activity to a stand-in before it starts.
inline ActivityMembers seedActivity(support::StandinHarness& harness, const standin::User& anna) {
  ActivityMembers members;
  members.ben = harness->accounts().createUser("ben@example.com", std::nullopt, "correct horse");
  members.cara = harness->accounts().createUser("cara@example.com", "Cara", "correct horse");
  harness->store().write([&](standin::Database& database) {
    for (int i = 0; i < activityNotifications; ++i) {
      const standin::Millis created = support::harnessStart - i * 60'000;
      const standin::SqlValue readAt =
          i < activityUnread ? standin::SqlValue(nullptr) : standin::SqlValue(created + 1000);
      database.run("INSERT INTO notifications(id, user_id, title, body, created_at, read_at) "
                   "VALUES(?, ?, ?, ?, ?, ?)",
                   {standin::concat({"n", std::to_string(100 + i)}), anna.id,
                    standin::concat({"标题 ", std::to_string(i)}), "正文", created, readAt});
    }
    database.run("INSERT INTO organizations(id, name, description, created_at) "
                 "VALUES('o1', '晨光', '摄影小组', 0)");
    const auto member = [&](const char* id, const standin::User& user, const char* role,
                            const char* status) {
      database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                   "created_at) VALUES(?, 'o1', ?, ?, ?, 0)",
                   {id, user.id, role, status});
    };
    member("m1", anna, "OWNER", "ACTIVE");
    member("m2", members.ben, "EDITOR", "SUSPENDED");
    member("m3", members.cara, "VIEWER", "PENDING");
  });
  return members;
}

} // namespace accounttest
