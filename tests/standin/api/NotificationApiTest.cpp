// The notification endpoints over real TLS: pages newest first with hasMore, the limit's cap,
// bad page numbers, the unread count, marking one or all read (keeping the first read time), and
// someone else's notification answered like a missing one.
#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"
#include "support/StandinHarness.hpp"

#include <gtest/gtest.h>

namespace {

// The fixture writes notifications straight into the store, and the tests read and mark them over
// HTTP with anna's token, which get and write add to each request. The expected numbers follow
// from the seeding: entry n followed by i is i minutes older than the start time, has a body if i
// is even, and is unread if i is below 5. Time moves only when a test advances the harness clock,
// so read times can be compared as exact text. Ben's single entry is there to show that one user's
// requests neither reach nor change another's.
class NotificationApiTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness.addUser("anna@example.com", "correct horse");
    ben_ = harness.addUser("ben@example.com", "correct horse");
    harness->store().write([&](standin::Database& database) {
      // 55 for Anna, one a minute, the newest (n0) first; the first 5 unread.
      for (int i = 0; i < 55; ++i) {
        // A higher number means an older entry: n0 is from 12:00 and n40 from 11:20, so the ids
        // also give the expected order.
        const standin::Millis created = support::harnessStart - i * 60'000;
        // Null in every odd entry, so both forms of the answer, with and without a body, appear on
        // the first page.
        const standin::SqlValue body =
            i % 2 == 0 ? standin::SqlValue(std::string_view("正文")) : standin::SqlValue(nullptr);
        // One second after creation, which makes n5, created at 11:55:00, read at 11:55:01.
        const standin::SqlValue readAt =
            i < 5 ? standin::SqlValue(nullptr) : standin::SqlValue(created + 1000);
        database.run(
            "INSERT INTO notifications(id, user_id, title, body, created_at, read_at) "
            "VALUES(?, ?, ?, ?, ?, ?)",
            {standin::concat({"n", std::to_string(i)}), anna_.id, "标题", body, created, readAt});
      }
      // read_at is left out, so Ben's entry starts unread and his count is 1.
      database.run("INSERT INTO notifications(id, user_id, title, created_at) VALUES(?, ?, ?, ?)",
                   {"bens", ben_.id, "给 Ben", support::harnessStart});
    });
  }

  void SetUp() override {
    RunningStandinTest::SetUp();
    // A skip in the base SetUp ends only that function. Without this check the lines below would
    // go on to use a harness that may not be running.
    if (IsSkipped()) {
      return;
    }
    probe_ = std::make_unique<support::HttpProbe>(harness_->authority());
    anna_token_ = QByteArray::fromStdString((*harness_)->accounts().issueToken(anna_.id));
  }

  support::ProbeReply get(const QString& path) {
    return probe_->get(harness_->api(path), support::jsonHeaders(anna_token_));
  }
  // Sends an empty JSON object, because marking refuses a body that is not an object. A test that
  // wants another body has to use the probe itself.
  support::ProbeReply write(const QByteArray& method, const QString& path) {
    return probe_->send(method, harness_->api(path), support::writeHeaders(anna_token_), "{}");
  }
  // The returned document owns its values, so a caller has to keep it for as long as it holds
  // references into it. An unreadable reply records a failure and gives an empty document.
  static rapidjson::Document json(const support::ProbeReply& reply) {
    auto body = standin::parseJsonObject(reply.body.toStdString());
    EXPECT_TRUE(body.has_value()) << reply.body.toStdString();
    return body ? std::move(*body) : rapidjson::Document();
  }
  // Asks the service each time, so it shows the effect of the request just before it.
  std::int64_t unread() {
    const auto reply = get("/api/notifications/count");
    EXPECT_EQ(reply.status, 200);
    return json(reply)["unreadCount"].GetInt64();
  }

  standin::User anna_;
  standin::User ben_;
  QByteArray anna_token_;
  std::unique_ptr<support::HttpProbe> probe_;
};

TEST_F(NotificationApiTest, PagesComeNewestFirstWithHasMoreAndACappedLimit) {
  const auto first = json(get("/api/notifications?page=1&limit=20"));
  ASSERT_EQ(first["notifications"].Size(), 20u);
  EXPECT_TRUE(first["hasMore"].GetBool());
  const auto& newest = first["notifications"][0];
  EXPECT_EQ(standin::stringMember(newest, "id"), "n0");
  EXPECT_EQ(standin::stringMember(newest, "title"), "标题");
  EXPECT_EQ(standin::stringMember(newest, "createdAt"), "2025-06-15T12:00:00.000Z");
  EXPECT_EQ(standin::stringMember(newest, "body"), "正文");
  // Unread entries leave readAt out instead of sending null, and the same goes for a missing body
  // below.
  EXPECT_FALSE(newest.HasMember("readAt"));
  const auto& second = first["notifications"][1];
  EXPECT_FALSE(second.HasMember("body"));
  EXPECT_EQ(standin::stringMember(first["notifications"][5], "readAt"), "2025-06-15T11:55:01.000Z");

  // Pages start at 1, so page 3 skips 40 entries and holds the remaining 15, n40 to n54.
  const auto last = json(get("/api/notifications?page=3&limit=20"));
  ASSERT_EQ(last["notifications"].Size(), 15u);
  EXPECT_EQ(standin::stringMember(last["notifications"][0], "id"), "n40");
  EXPECT_FALSE(last["hasMore"].GetBool());
  // A page past the end is an empty list, not an error.
  const auto beyond = json(get("/api/notifications?page=9&limit=20"));
  EXPECT_EQ(beyond["notifications"].Size(), 0u);
  EXPECT_FALSE(beyond["hasMore"].GetBool());

  // At most 50 a page; 20 when no limit is given.
  EXPECT_EQ(get("/api/notifications?page=1&limit=50").status, 200);
  EXPECT_EQ(json(get("/api/notifications")).operator[]("notifications").Size(), 20u);
  // A limit of 51 is refused rather than cut down to 50. The number of twenty digits does not fit
  // in 64 bits, and "1%20" is a 1 followed by a space, so the whole text has to be a number.
  for (const char* bad : {"page=0", "page=-1", "page=x", "page=1&limit=51", "page=1&limit=0",
                          "page=99999999999999999999", "page=1%20"}) {
    EXPECT_EQ(get(QStringLiteral("/api/notifications?") + bad).status, 400) << bad;
  }
  // Only the owner's notifications are listed.
  const auto all = json(get("/api/notifications?limit=50&page=2"));
  for (const auto& entry : all["notifications"].GetArray()) {
    EXPECT_NE(standin::stringMember(entry, "id"), "bens");
  }
}

TEST_F(NotificationApiTest, MarkingReadCountsDownAndKeepsTheFirstReadTime) {
  EXPECT_EQ(unread(), 5);
  // Puts the first marking at 12:01, apart from the creation time of n0 at 12:00.
  harness_->clock().advance(std::chrono::minutes(1));
  const auto marked = write("PATCH", "/api/notifications/n0/read");
  ASSERT_EQ(marked.status, 200) << marked.body.toStdString();
  EXPECT_TRUE(json(marked)["success"].GetBool());
  EXPECT_EQ(unread(), 4);
  // Marking again succeeds and keeps the first read time.
  harness_->clock().advance(std::chrono::minutes(1));
  // This one comes at 12:02. Had it overwritten the first, the page below would show 12:02 as the
  // read time.
  EXPECT_EQ(write("PATCH", "/api/notifications/n0/read").status, 200);
  EXPECT_EQ(unread(), 4);
  const auto page = json(get("/api/notifications?page=1&limit=1"));
  EXPECT_EQ(standin::stringMember(page["notifications"][0], "readAt"), "2025-06-15T12:01:00.000Z");

  // Someone else's notification, a missing one, and a marking without a JSON object body.
  EXPECT_EQ(write("PATCH", "/api/notifications/bens/read").status, 404);
  EXPECT_EQ(write("PATCH", "/api/notifications/nope/read").status, 404);
  // Goes through the probe because write can send only "{}". n1 is anna's and unread, so the array
  // body is the sole reason for the 400.
  EXPECT_EQ(probe_
                ->send("PATCH", harness_->api("/api/notifications/n1/read"),
                       support::writeHeaders(anna_token_), "[]")
                .status,
            400);
  // Still 4: n1 was not marked before its body was refused.
  EXPECT_EQ(unread(), 4);

  const auto all = write("POST", "/api/notifications/mark-all-read");
  ASSERT_EQ(all.status, 200);
  EXPECT_TRUE(json(all)["success"].GetBool());
  EXPECT_EQ(unread(), 0);
  // Ben's notification is untouched.
  const auto ben = QByteArray::fromStdString((*harness_)->accounts().issueToken(ben_.id));
  const auto count =
      probe_->get(harness_->api("/api/notifications/count"), support::jsonHeaders(ben));
  EXPECT_EQ(json(count)["unreadCount"].GetInt64(), 1);
  // Every endpoint wants a sign-in.
  EXPECT_EQ(probe_->get(harness_->api("/api/notifications/count"), support::jsonHeaders()).status,
            401);
}

} // namespace
