/*
 * Answers the two organization requests with JSON built straight from membership rows. Both
 * handlers run their query inside a store.read call and write every row into an open JSON array as
 * it arrives, so no list of records is held in between. The listing is limited by its own SQL to
 * the user's active memberships, while the member list first asks activeMember and gives up before
 * querying when the answer is no. The handlers keep no state of their own; they share only the
 * Store handed over at registration.
 */
#include "standin/api/OrganizationApi.hpp"

#include "standin/auth/CloudAccess.hpp"
#include "standin/base/Json.hpp"

namespace standin {

namespace {

Reply organizations(const User& user, Store& store) {
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "organizations");
                       writer.StartArray();
                       store.read([&](Database& database) {
                         // Rows are read by position, so the numbers in the callback must follow
                         // the order of the selected columns. The id breaks ties between
                         // organizations of the same name, which keeps their order the same from
                         // one request to the next.
                         database.run(
                             "SELECT o.id, o.name, m.role, o.description FROM memberships m "
                             "JOIN organizations o ON o.id = m.organization_id "
                             "WHERE m.user_id = ? AND m.status = 'ACTIVE' ORDER BY o.name, o.id",
                             {user.id}, [&](const SqlRow& row) {
                               writer.StartObject();
                               writeKey(writer, "id");
                               writeString(writer, row.text(0));
                               writeKey(writer, "name");
                               writeString(writer, row.text(1));
                               writeKey(writer, "role");
                               writeString(writer, row.text(2));
                               writeOptional(writer, "description", row.optionalText(3));
                               writer.EndObject();
                             });
                       });
                       writer.EndArray();
                       writer.EndObject();
                     }));
}

Reply members(const Request& request, const User& user, Store& store) {
  const std::string_view organization = request.param("id");
  std::string body;
  const bool member = store.read([&](Database& database) {
    // Checked before any JSON is written: on refusal the body stays empty and false leads to the
    // 404 below.
    if (!activeMember(database, user.id, organization)) {
      return false;
    }
    body = writeJson([&](JsonWriter& writer) {
      writer.StartObject();
      writeKey(writer, "members");
      writer.StartArray();
      // Only the asker has to be active. Memberships of other statuses are listed too, which is
      // why the status is part of the output.
      database.run("SELECT m.id, m.role, m.status, u.name, u.email FROM memberships m "
                   "JOIN users u ON u.id = m.user_id "
                   "WHERE m.organization_id = ? ORDER BY m.created_at, m.id",
                   {organization}, [&](const SqlRow& row) {
                     writer.StartObject();
                     writeKey(writer, "id");
                     writeString(writer, row.text(0));
                     writeKey(writer, "role");
                     writeString(writer, row.text(1));
                     writeKey(writer, "status");
                     writeString(writer, row.text(2));
                     writeKey(writer, "user");
                     writer.StartObject();
                     writeOptional(writer, "name", row.optionalText(3));
                     writeKey(writer, "email");
                     writeString(writer, row.text(4));
                     writer.EndObject();
                     writer.EndObject();
                   });
      writer.EndArray();
      writer.EndObject();
    });
    return true;
  });
  // Someone else's organization is answered exactly like one that does not exist.
  return member ? Reply::json(200, std::move(body)) : Reply::error(404, "组织不存在");
}

} // namespace

// The handlers hold the store by reference, so it must outlive the router's use of them.
void addOrganizationRoutes(Router& router, Store& store) {
  router.addAuthenticated("GET", "/api/organizations", [&store](const Request&, const User& user) {
    return organizations(user, store);
  });
  router.addAuthenticated(
      "GET", "/api/organizations/{id}/members",
      [&store](const Request& request, const User& user) { return members(request, user, store); });
}

} // namespace standin
