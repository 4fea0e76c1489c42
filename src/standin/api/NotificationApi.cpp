/*
 * Lists a user's notifications page by page, counts the unread ones and marks one or all of them
 * as read. Every statement here is bound to the user's id, so other users' rows are neither shown,
 * counted nor changed. A NULL in read_at is what makes a notification unread, and both updates
 * touch only such rows. The store callbacks just collect rows or plain values, and the JSON is
 * built after they return.
 */
#include "standin/api/NotificationApi.hpp"

#include "standin/api/QueryParams.hpp"
#include "standin/base/Json.hpp"

#include <cstdint>

namespace standin {

namespace {

constexpr std::int64_t defaultLimit = 20;
constexpr std::int64_t maxLimit = 50;
// Far beyond any real list; keeps the row offset from overflowing.
constexpr std::int64_t maxPage = 1'000'000;

// A query number from 1 to `max`, `fallback` when the parameter is missing, nothing when it is
// not a plain decimal number in range.
std::optional<std::int64_t> queryNumber(const Request& request, std::string_view name,
                                        std::int64_t fallback, std::int64_t max) {
  const auto text = request.queryValue(name);
  return text ? decimalIn(*text, 1, max) : std::optional<std::int64_t>(fallback);
}

// A copy of one row that outlasts the store callback, so the answer can be written from it
// afterwards.
struct NotificationRow {
  std::string id;
  std::string title;
  std::optional<std::string> body;
  Millis createdAt = 0;
  // Empty while the notification is unread.
  std::optional<Millis> readAt;
};

void writeNotification(JsonWriter& writer, const NotificationRow& row) {
  writer.StartObject();
  writeKey(writer, "id");
  writeString(writer, row.id);
  writeKey(writer, "title");
  writeString(writer, row.title);
  writeKey(writer, "createdAt");
  writeString(writer, formatTimestamp(row.createdAt));
  // An absent body or reading time is left out altogether instead of being written as null, so a
  // client recognizes an unread notification by the missing readAt.
  if (row.body) {
    writeKey(writer, "body");
    writeString(writer, *row.body);
  }
  if (row.readAt) {
    writeKey(writer, "readAt");
    writeString(writer, formatTimestamp(*row.readAt));
  }
  writer.EndObject();
}

Reply list(const Request& request, const User& user, Store& store) {
  const auto page = queryNumber(request, "page", 1, maxPage);
  const auto limit = queryNumber(request, "limit", defaultLimit, maxLimit);
  if (!page || !limit) {
    return Reply::error(400, "请求参数无效");
  }
  std::vector<NotificationRow> rows;
  store.read([&](Database& database) {
    // One row more than the page tells whether another page follows.
    database.run("SELECT id, title, body, created_at, read_at FROM notifications "
                 "WHERE user_id = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                 {user.id, *limit + 1, (*page - 1) * *limit}, [&](const SqlRow& row) {
                   rows.push_back(
                       {row.text(0), row.text(1), row.optionalText(2), row.integer(3),
                        row.isNull(4) ? std::nullopt : std::optional<Millis>(row.integer(4))});
                 });
  });
  // With a limit of 20, 21 rows mean that more follow, and the last one is dropped because it
  // opens the next page. Exactly 20 rows mean this is the last page. A page past the end gives an
  // empty list, not an error.
  const bool hasMore = static_cast<std::int64_t>(rows.size()) > *limit;
  if (hasMore) {
    rows.pop_back();
  }
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "notifications");
                       writer.StartArray();
                       for (const auto& row : rows) {
                         writeNotification(writer, row);
                       }
                       writer.EndArray();
                       writeKey(writer, "hasMore");
                       writer.Bool(hasMore);
                       writer.EndObject();
                     }));
}

Reply count(const User& user, Store& store) {
  std::int64_t unread = 0;
  store.read([&](Database& database) {
    // COUNT returns one row even when nothing matches, so the callback runs and yields 0 for a
    // user without unread notifications.
    database.run("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL",
                 {user.id}, [&](const SqlRow& row) { unread = row.integer(0); });
  });
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "unreadCount");
                       writer.Int64(unread);
                       writer.EndObject();
                     }));
}

Reply success() {
  return Reply::json(200, writeJson([](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "success");
                       writer.Bool(true);
                       writer.EndObject();
                     }));
}

Reply markRead(const Request& request, const User& user, Store& store) {
  const std::string id(request.param("id"));
  const Millis now = store.now();
  const bool owned = store.write([&](Database& database) {
    bool found = false;
    // Ownership is asked for separately because the update cannot tell it: a notification already
    // read belongs to the user, yet no row changes. Marking it a second time is therefore a
    // success, not a 404.
    database.run("SELECT 1 FROM notifications WHERE id = ? AND user_id = ?", {id, user.id},
                 [&](const SqlRow&) { found = true; });
    // The condition on read_at keeps the time of the first reading when the request is repeated.
    // For another user's notification no row matches, so running this before the result is looked
    // at changes nothing.
    database.run("UPDATE notifications SET read_at = ? "
                 "WHERE id = ? AND user_id = ? AND read_at IS NULL",
                 {now, id, user.id});
    return found;
  });
  // Someone else's notification is answered exactly like one that does not exist.
  return owned ? success() : Reply::error(404, "通知不存在");
}

// Gives all unread notifications the same reading time, taken once before the write. Having none
// unread is a success as well, so the request can be repeated without effect on earlier reading
// times.
Reply markAllRead(const User& user, Store& store) {
  const Millis now = store.now();
  store.write([&](Database& database) {
    database.run("UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL",
                 {now, user.id});
  });
  return success();
}

} // namespace

void addNotificationRoutes(Router& router, Store& store) {
  // The handlers hold the store by reference, so it must outlive the router's use of them.
  router.addAuthenticated(
      "GET", "/api/notifications",
      [&store](const Request& request, const User& user) { return list(request, user, store); });
  router.addAuthenticated(
      "GET", "/api/notifications/count",
      [&store](const Request&, const User& user) { return count(user, store); });
  router.addAuthenticated("PATCH", "/api/notifications/{id}/read",
                          [&store](const Request& request, const User& user) {
                            return markRead(request, user, store);
                          });
  router.addAuthenticated(
      "POST", "/api/notifications/mark-all-read",
      [&store](const Request&, const User& user) { return markAllRead(user, store); });
}

} // namespace standin
