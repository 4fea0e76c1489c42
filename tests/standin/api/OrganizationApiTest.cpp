// The organization endpoints over real TLS: a user's organizations with their role, the members
// of one (a user without a name has no "name"), and 404 for an organization the caller is not an
// active member of.
#include "standin/base/Json.hpp"
#include "support/StandinHarness.hpp"

#include <gtest/gtest.h>

namespace {

// Three users and three organizations are set up so that each membership status meets a user who
// asks. The rows go straight into the store, and each test then reads the endpoints through get,
// which signs the given user in and checks the status. Anna is active in o1 and o2 but suspended
// in o3, ben is only invited to o1, and cleo belongs to o3 alone.
class OrganizationApiTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness.addUser("anna@example.com", "correct horse");
    ben_ = harness.addUser("ben@example.com", "correct horse");
    cleo_ = harness.addUser("cleo@example.com", "correct horse");
    harness->store().write([&](standin::Database& database) {
      // Passing nullptr for about stores a null description, which the listing is expected to
      // leave out.
      const auto organization = [&](const char* id, const char* name, standin::SqlValue about) {
        database.run("INSERT INTO organizations(id, name, description, created_at) "
                     "VALUES(?, ?, ?, 0)",
                     {id, name, about});
      };
      // The names run against the ids, o1 being B and o2 being A, so a list sorted by id would
      // fail the test.
      organization("o1", "B 社", std::string_view("简介"));
      organization("o2", "A 社", nullptr);
      organization("o3", "C 社", nullptr);
      const auto member = [&](const char* id, const char* org, const standin::User& user,
                              const char* role, const char* status, std::int64_t at) {
        database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                     "created_at) VALUES(?, ?, ?, ?, ?, ?)",
                     {id, org, user.id, role, status, at});
      };
      member("m1", "o1", anna_, "OWNER", "ACTIVE", 1);
      // Ben's invitation is seen from two sides: it gives him no access, yet active members find
      // him in the list as PENDING.
      member("m2", "o1", ben_, "EDITOR", "PENDING", 2);
      member("m3", "o2", anna_, "VIEWER", "ACTIVE", 1);
      member("m4", "o3", anna_, "ADMIN", "SUSPENDED", 1);
      // Gives o3 an active member, so anna's 404 there comes from her suspension and not from an
      // empty organization.
      member("m5", "o3", cleo_, "OWNER", "ACTIVE", 1);
      // Only anna gets a name here; ben stays without one for the check that the member is left
      // out.
      database.run("UPDATE users SET name = ? WHERE id = ?", {"安娜", anna_.id});
    });
  }

  // A wrong status is recorded as a failure without stopping the test. A reply that is not a JSON
  // object gives an empty document, so callers who expect 404 can ignore the result. Otherwise the
  // document must outlive references taken from it.
  rapidjson::Document get(const standin::User& user, const QString& path, int status = 200) {
    auto probe = harness_->probe();
    const auto token = QByteArray::fromStdString((*harness_)->accounts().issueToken(user.id));
    const auto reply = probe.get(harness_->api(path), support::jsonHeaders(token));
    EXPECT_EQ(reply.status, status) << path.toStdString() << reply.body.toStdString();
    auto body = standin::parseJsonObject(reply.body.toStdString());
    return body ? std::move(*body) : rapidjson::Document();
  }

  standin::User anna_;
  standin::User ben_;
  standin::User cleo_;
};

TEST_F(OrganizationApiTest, ListsActiveMembershipsByNameWithTheUsersRole) {
  const auto list = get(anna_, "/api/organizations");
  const auto& organizations = list["organizations"];
  // Two of anna's three memberships: the suspended one in o3 is missing.
  ASSERT_EQ(organizations.Size(), 2u);
  // A 社 comes before B 社, so o2 is first. The role is anna's own in that organization, not a
  // property of it.
  EXPECT_EQ(standin::stringMember(organizations[0], "id"), "o2");
  EXPECT_EQ(standin::stringMember(organizations[0], "role"), "VIEWER");
  EXPECT_FALSE(organizations[0].HasMember("description"));
  EXPECT_EQ(standin::stringMember(organizations[1], "name"), "B 社");
  EXPECT_EQ(standin::stringMember(organizations[1], "role"), "OWNER");
  EXPECT_EQ(standin::stringMember(organizations[1], "description"), "简介");
  // A pending invitation is not a membership yet.
  EXPECT_EQ(get(ben_, "/api/organizations")["organizations"].Size(), 0u);
}

TEST_F(OrganizationApiTest, MembersAreShownToActiveMembersOnly) {
  const auto list = get(anna_, "/api/organizations/o1/members");
  const auto& members = list["members"];
  // Being active matters for the one who asks, not for those listed, so ben's pending entry is
  // included.
  ASSERT_EQ(members.Size(), 2u);
  // m1 was created at 1 and m2 at 2, so the older membership comes first.
  EXPECT_EQ(standin::stringMember(members[0], "id"), "m1");
  EXPECT_EQ(standin::stringMember(members[0], "role"), "OWNER");
  EXPECT_EQ(standin::stringMember(members[0], "status"), "ACTIVE");
  EXPECT_EQ(standin::stringMember(members[0]["user"], "name"), "安娜");
  EXPECT_EQ(standin::stringMember(members[0]["user"], "email"), "anna@example.com");
  EXPECT_EQ(standin::stringMember(members[1], "status"), "PENDING");
  EXPECT_FALSE(members[1]["user"].HasMember("name"));
  EXPECT_EQ(standin::stringMember(members[1]["user"], "email"), "ben@example.com");

  // Not a member, only invited, suspended, or no such organization: all alike.
  get(cleo_, "/api/organizations/o1/members", 404);
  get(ben_, "/api/organizations/o1/members", 404);
  get(anna_, "/api/organizations/o3/members", 404);
  get(anna_, "/api/organizations/nothing/members", 404);
}

} // namespace
