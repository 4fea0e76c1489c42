// The queue's service calls over real TLS against the stand-in, its journal the judge: a photo
// from its ticket through the transfer to its confirmation, the bodies as they went out, a
// renewal that does not continue the saved upload, the reuse check and the quota.
#include "QueueHarness.hpp"
#include "UploadHarness.hpp"
#include "pelorin/account/NetworkTransport.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "standin/api/StorageHost.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Uploads.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <gtest/gtest.h>

namespace {

using accounttest::failureOf;
using namespace std::chrono_literals;

// The reuse check of `link`, its answer in `answer`.
QCoro::Task<> ask(pelorin::CloudUpload& queue, pelorin::UploadLink link, bool& answer) {
  // `answer` is assigned after the check has returned; when the check throws, it keeps the
  // caller's value and the failure travels in the task, where `failureOf` turns it into text.
  answer = co_await queue.reusable(std::move(link));
}

// Records `ticket` in `batch` and saves it, as the processing does.
QCoro::Task<> record(pelorin::CloudUpload& queue, pelorin::UploadTicket ticket,
                     pelorin::UploadBatch batch) {
  // Because this is a coroutine, a refusal thrown by `recordedIn` ends in the returned task just
  // as a failed save does, so the caller reads both through `failureOf`.
  co_await queue.save(ticket.recordedIn(std::move(batch), "d"));
}

class UploadCallsTest : public accounttest::AccountServiceTest {
protected:
  pelorin::CloudUpload& queue() {
    // Signing in and restoring happen once, on the first call; later calls in the same test get
    // the same queue with its state intact.
    if (!queue_) {
      queue_ = std::make_unique<pelorin::CloudUpload>(signedIn(), folder_.path());
      fixtures::await(queue_->restore());
    }
    return *queue_;
  }

  // A saved batch of `count` photos.
  pelorin::UploadBatch started(std::size_t count) {
    fixtures::await(queue().start(uploadtest::photos(count), "海边", std::nullopt));
    // This is a copy: a test may change its batch freely, and the queue learns of the change
    // through `save` or through the call the batch is passed to.
    return *queue().state().batch;
  }

  // The bodies of the journal's requests to `path`, in order.
  std::vector<std::string> bodiesOf(std::string_view path) {
    std::vector<std::string> bodies;
    for (const auto& entry : standin().journal().entriesFor(path)) {
      bodies.push_back(entry.body);
    }
    return bodies;
  }

  // The exact text of an init request, so member order counts. `initBody("a.jpg", 10, "c")` gives
  // `{"fileName":"a.jpg","fileSize":10,"mimeType":"image/jpeg","clientUploadId":"c"}`; without a
  // session the `uploadSessionId` member is absent, not null. Nothing is escaped, so arguments
  // must need no JSON escaping.
  static std::string initBody(const std::string& name, std::size_t size,
                              const std::string& client,
                              const std::optional<std::string>& session = std::nullopt) {
    return R"({"fileName":")" + name + R"(","fileSize":)" + std::to_string(size) +
           R"(,"mimeType":"image/jpeg","clientUploadId":")" + client + "\"" +
           (session ? R"(,"uploadSessionId":")" + *session + "\"" : std::string()) + "}";
  }

  // Declared before the queue so that it is destroyed after it: the queue's folder outlives the
  // queue.
  fixtures::TempDir folder_;
  std::unique_ptr<pelorin::CloudUpload> queue_;
};

TEST_F(UploadCallsTest, APhotoFromItsTicketToItsConfirmation) {
  pelorin::UploadBatch batch = started(2);
  const std::string picture = standin::makeDemoPhoto(3, 64, 48, 1);
  // Kept apart because `batch.clientID` is replaced before the second photo, while the first init
  // and the complete request must still show this one.
  const std::string firstClient = batch.clientID;
  const pelorin::UploadTicket ticket =
      fixtures::await(queue().newTicket(batch, "IMG_4000.jpg", static_cast<std::int64_t>(picture.size())));
  pelorin::ServiceRequest transfer =
      ticket.request(queue().owner(), account().settings(), static_cast<std::int64_t>(picture.size()));
  // Recording fills `batch.pending`, which is dereferenced after the transfer and which `confirm`
  // works from.
  batch = ticket.recordedIn(batch, pelorin::digest(picture));
  fixtures::await(queue().save(batch));

  // The transfer, as the processing sends it: only its type, no token, no cookie.
  pelorin::NetworkTransport transport(pelorin::transferSettings(settings()));
  transfer.body = QByteArray::fromStdString(picture);
  EXPECT_EQ(fixtures::await(transport.send(transfer)).status, 200);
  const auto puts = standin().journal().entriesFor("/" + ticket.upload.objectKey);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].header("Content-Type"), "image/jpeg");
  EXPECT_FALSE(puts[0].header("Authorization"));
  EXPECT_FALSE(puts[0].header("Cookie"));

  // The test sent the bytes itself, so it must also set this mark; `confirm` refuses a pending
  // photo without it.
  batch.pending->transferred = true;
  const std::optional<std::string> revision =
      fixtures::await(queue().confirm(batch, "IMG_4000.jpg"));
  const auto photo = standin().store().read(
      [&](standin::Database& database) { return standin::findPhoto(database, ticket.photo.photoId); });
  // Stops the test here if the service has no such photo, as the next line dereferences it.
  ASSERT_TRUE(photo);
  EXPECT_EQ(revision, photo->currentRevisionId);
  // Built from what the confirmation returned, this link must pass the reuse check against the
  // service's real answer rather than a prepared one.
  const pelorin::UploadLink link{ticket.photo.photoId, revision, pelorin::digest(picture)};
  EXPECT_TRUE(fixtures::await(queue().reusable(link)));

  // The next photo goes in the same session.
  batch.ids.push_back(ticket.photo.photoId);
  // Moving on to the next photo takes three steps: the finished id joins `ids`, the pending ticket
  // goes, and a fresh client id keeps the two uploads apart.
  batch.pending.reset();
  batch.clientID = ostrel::Uuid::random().text();
  const auto second = fixtures::await(queue().newTicket(batch, "IMG_4001.jpg", 10));
  EXPECT_EQ(second.session.id, ticket.session.id);
  // The second body names the first ticket's session although the test never sets one itself. Its
  // 10 bytes are merely announced; no transfer follows.
  EXPECT_EQ(bodiesOf("/api/upload/init"),
            (std::vector<std::string>{
                initBody("IMG_4000.jpg", picture.size(), firstClient),
                initBody("IMG_4001.jpg", 10, batch.clientID, ticket.session.id)}));
  EXPECT_EQ(bodiesOf("/api/upload/complete"),
            (std::vector<std::string>{
                R"({"photoId":")" + ticket.photo.photoId + R"(","objectKey":")" +
                ticket.upload.objectKey + R"(","uploadSessionId":")" + ticket.session.id +
                R"(","clientUploadId":")" + firstClient +
                R"(","fileName":"IMG_4000.jpg","mimeType":"image/jpeg"})"}));

  // The batch's memory of its finished photo.
  EXPECT_FALSE(fixtures::await(queue().createMemory(batch)).empty());
  // The second photo has a ticket but was never added to `batch.ids`, so the memory holds the
  // first photo alone, which is also its cover.
  EXPECT_EQ(bodiesOf("/api/memories"),
            (std::vector<std::string>{R"({"title":"海边","visibility":"PRIVATE","photoIds":[")" +
                                      ticket.photo.photoId + R"("],"coverPhotoId":")" +
                                      ticket.photo.photoId + R"("})"}));
}

TEST_F(UploadCallsTest, NothingIsConfirmedBeforeTheTransfer) {
  pelorin::UploadBatch batch = started(1);
  // No ticket has been recorded yet, so there is nothing pending to confirm.
  EXPECT_EQ(failureOf(queue().confirm(batch, "a.jpg")), "未完成照片传输");
  const auto ticket = fixtures::await(queue().newTicket(batch, "a.jpg", 10));
  batch = ticket.recordedIn(batch, "d");
  // Now a ticket is pending but not marked as transferred, and the refusal is the same.
  EXPECT_EQ(failureOf(queue().confirm(batch, "a.jpg")), "未完成照片传输");
  batch.pending->transferred = true;
  // The service has no bytes: its 404 comes through with its status.
  EXPECT_EQ(failureOf(queue().confirm(batch, "a.jpg")), "404 照片尚未上传");
  // Three confirmations were tried and one request went out: the first two were refused before
  // reaching the service.
  EXPECT_EQ(bodiesOf("/api/upload/complete").size(), 1u);
}

TEST_F(UploadCallsTest, ARenewalForAnotherUploadChangesNothing) {
  pelorin::UploadBatch batch = started(1);
  const auto ticket = fixtures::await(queue().newTicket(batch, "a.jpg", 10));
  batch = ticket.recordedIn(batch, "d");
  fixtures::await(queue().save(batch));
  // The file's text with the original ticket in it, the measure for both refusals below.
  const std::string saved = uploadtest::readFile(queue().file());

  const std::string otherPhoto = "5e0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f6";
  const std::string otherKey =
      "private/uploads/users/" + anna_.id + "/photos/" + otherPhoto + "/original.jpg";
  const auto reply = [&](const std::string& key, const std::string& photo,
                         const std::string& session) {
    const std::string address = standin().storage().presignAttempt(
        key, 10, standin().config().hosts.storageHost());
    return R"({"success":true,"upload":{"objectKey":")" + key + R"(","uploadUrl":")" + address +
           R"("},"photo":{"photoId":")" + photo + R"("},"session":{"id":")" + session +
           R"("},"resumeToken":"t"})";
  };
  // One difference at a time: first another photo and key in the same session, then the same photo
  // and key in another session.
  const std::string cases[] = {reply(otherKey, otherPhoto, ticket.session.id),
                               reply(ticket.upload.objectKey, ticket.photo.photoId, "other-session")};
  for (const auto& body : cases) {
    hostile("path=/api/upload/renew status=200 body=" + accounttest::encoded(body));
    const auto renewed = fixtures::await(queue().renewTicket(batch));
    // A sound ticket, for another upload.
    EXPECT_NO_THROW(renewed.request(queue().owner(), account().settings(), 10));
    EXPECT_EQ(failureOf(record(queue(), renewed, batch)), "上传任务不匹配");
    EXPECT_EQ(uploadtest::readFile(queue().file()), saved);
  }
  // Both renewals carry the first ticket's resume token, not the "t" from the replies: `record`
  // works on a copy, so a refused ticket leaves `batch` as it was.
  EXPECT_EQ(bodiesOf("/api/upload/renew"),
            (std::vector<std::string>(2, R"({"resumeToken":")" + ticket.resumeToken +
                                             R"(","clientUploadId":")" + batch.clientID + "\"}")));
}

TEST_F(UploadCallsTest, TheReuseCheck) {
  queue();
  const std::string id = "7a0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f6";
  const auto remote = [&](const std::string& members) {
    return R"({"id":")" + id + R"(",)" + members + "}";
  };
  const std::string owner = R"("userId":")" + anna_.id + R"(")";
  struct Row {
    std::string answer; // the service's status 200 body, or a hostile rule's tail
    std::string outcome;
  };
  // The first row is the one reusable answer. The next five each spoil one thing: visibility,
  // owner, a missing revision, another revision, an id differing in its last digit. An answer
  // without `userId` fails to decode instead of counting as "false". A 404 means not reusable,
  // whereas a 500 is a failure.
  const Row rows[] = {
      {"status=200 body=" + accounttest::encoded(remote(owner + R"(,"visibility":"PRIVATE","currentRevisionId":"r1")")), "true"},
      {"status=200 body=" + accounttest::encoded(remote(owner + R"(,"visibility":"SHARED","currentRevisionId":"r1")")), "false"},
      {"status=200 body=" + accounttest::encoded(remote(R"("userId":"ben","visibility":"PRIVATE","currentRevisionId":"r1")")), "false"},
      {"status=200 body=" + accounttest::encoded(remote(owner + R"(,"visibility":"PRIVATE")")), "false"},
      {"status=200 body=" + accounttest::encoded(remote(owner + R"(,"visibility":"PRIVATE","currentRevisionId":"r2")")), "false"},
      {"status=200 body=" + accounttest::encoded(R"({"id":"7a0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f7","userId":")" + anna_.id + R"(","visibility":"PRIVATE","currentRevisionId":"r1"})"), "false"},
      {"status=200 body=" + accounttest::encoded(remote(R"("visibility":"PRIVATE")")), "(undecodable)"},
      {"status=404", "false"},
      {"status=500", "500 请求失败（500）"},
  };
  for (const Row& row : rows) {
    hostile("method=GET path=/api/photos/" + id + " " + row.answer);
    bool reusable = false;
    std::string outcome = failureOf(ask(queue(), {id, "r1", "d"}, reusable));
    // No failure means the check gave an answer, so its value takes the place of "(none)";
    // otherwise the failure's text is compared.
    if (outcome == "(none)") {
      outcome = reusable ? "true" : "false";
    }
    EXPECT_EQ(outcome, row.outcome) << row.answer;
  }
  // Counted after the table, so that the comparison below shows whether the revisionless link
  // caused another request.
  const std::size_t asked = bodiesOf("/api/photos/" + id).size();
  // Without a revision, or for an id that is not UUID text: nothing is asked.
  EXPECT_FALSE(fixtures::await(queue().reusable({id, std::nullopt, "d"})));
  EXPECT_FALSE(fixtures::await(queue().reusable({"photo-1", "r1", "d"})));
  EXPECT_EQ(bodiesOf("/api/photos/" + id).size(), asked);
  EXPECT_TRUE(bodiesOf("/api/photos/photo-1").empty());
}

TEST_F(UploadCallsTest, TheQuotaReadsUsageThenLimit) {
  standin().store().write([&](standin::Database& database) {
    standin::setStorageLimit(database, anna_.id, 2'000'000'000);
    standin::addStorageUsed(database, anna_.id, 1'500'000);
  });
  const pelorin::UploadQuota quota = fixtures::await(queue().quota());
  EXPECT_EQ(quota, (pelorin::UploadQuota{1'500'000, 2'000'000'000}));
  // The units are decimal: 1,500,000 / 1,000,000 is 1.5 MB and 2,000,000,000 / 1,000,000,000 is 2
  // GB.
  EXPECT_EQ(quota.summary(), "云空间已用 1.5 MB / 2 GB");
  const auto entries = journal();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].target, "/api/quota/usage");
  EXPECT_EQ(entries[1].target, "/api/quota/limits");

  // Signed out while the usage is read: the limit is never asked for.
  auto& rules = standin().hostile();
  const std::size_t held = rules.add(standin::parseHostileRule("path=/api/quota/usage hold"));
  QCoro::Task<pelorin::UploadQuota> reading = queue().quota();
  // Polls with a zero wait so that the event loop keeps turning between looks; the request needs
  // it to go out and reach the hold.
  ASSERT_TRUE(support::waitUntil([&] { return rules.waitHeld(held, 1, 0ms); }));
  fixtures::await(account().clearSession(false));
  // The usage answer arrives after the session is gone, and the reading ends as a cancellation
  // rather than going on to the limit.
  rules.release(held, 1);
  EXPECT_EQ(failureOf(std::move(reading)), "(cancelled)");
  // The one entry is from the completed reading above.
  EXPECT_EQ(standin().journal().entriesFor("/api/quota/limits").size(), 1u);
}

} // namespace
