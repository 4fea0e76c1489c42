// The upload endpoints over real TLS: starting an attempt (idempotent until confirmed, refused
// for bad input, foreign sessions and a full storage), renewing it, the presigned PUT bound to
// the attempt, the confirmation into a private photo whose pictures derive from the upload,
// the quota, and a restart that keeps attempts, bytes and photos.
#include "FeedFixture.hpp"

#include "standin/api/StorageHost.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Uploads.hpp"

namespace {

using feeds::text;

// Both ids are well-formed and differ in the last digit alone, so a test that swaps them is
// refused for the mismatch and not for the format.
const std::string clientA = "9d0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f6";
const std::string clientB = "9d0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f7";

class UploadApiTest : public feeds::FeedTest {
protected:
  // The body of a start for `client`, `size` bytes named `name`, with `session` when given.
  static std::string start(const std::string& client, std::int64_t size,
                           const std::string& name = "IMG_0412.jpg",
                           const std::optional<std::string>& session = std::nullopt) {
    // The name is pasted into the JSON without escaping, so callers must not pass quotes or
    // backslashes. The object stays open until the return, which lets the session field be
    // appended after the client id.
    std::string body = R"({"fileName":")" + name + R"(","fileSize":)" + std::to_string(size) +
                       R"(,"mimeType":"image/jpeg","clientUploadId":")" + client + "\"";
    if (session) {
      body += R"(,"uploadSessionId":")" + *session + "\"";
    }
    return body + "}";
  }

  // The ticket fields that stay across repeats: photo id, key, session.
  static std::vector<std::string> identity(const feeds::Answer& ticket) {
    // The address and the resume token are left out on purpose: a repeated start changes both
    // while these three must stay equal.
    return {text(ticket.body["photo"], "photoId"), text(ticket.body["upload"], "objectKey"),
            text(ticket.body["session"], "id")};
  }

  // Sends the bytes as they are, with no check of its own, so tests can pass a wrong length, type
  // or address and look at the status that comes back.
  feeds::Answer put(const std::string& address, const std::string& bytes,
                    const QByteArray& type = "image/jpeg") {
    auto probe = harness_->probe(20000);
    return answered(probe.send("PUT", QString::fromStdString(address), {{"Content-Type", type}},
                               QByteArray::fromStdString(bytes)));
  }

  // Photo id, key and session come from the ticket, while client id and name are parameters. A
  // test can therefore spoil one of those two and leave the rest of the confirmation correct.
  static std::string confirmation(const feeds::Answer& ticket, const std::string& client,
                                  const std::string& name = "IMG_0412.jpg") {
    return R"({"photoId":")" + text(ticket.body["photo"], "photoId") + R"(","objectKey":")" +
           text(ticket.body["upload"], "objectKey") + R"(","uploadSessionId":")" +
           text(ticket.body["session"], "id") + R"(","clientUploadId":")" + client +
           R"(","fileName":")" + name + R"(","mimeType":"image/jpeg"})";
  }

  static std::string address(const feeds::Answer& ticket) {
    return text(ticket.body["upload"], "uploadUrl");
  }

  // Each call passes the next number to the generator, so several pictures within one test are
  // made from different numbers. The 6 is the orientation, which matters where width and height
  // are checked.
  std::string jpeg() { return standin::makeDemoPhoto(photoCount_++, 64, 48, 6); }
};

TEST_F(UploadApiTest, AStartIsIdempotentUntilConfirmed) {
  const auto first = post("/api/upload/init", &anna_, start(clientA, 1000));
  ASSERT_EQ(first.status, 200) << first.text;
  const std::string photoId = text(first.body["photo"], "photoId");
  EXPECT_EQ(text(first.body["upload"], "objectKey"),
            "private/uploads/users/" + anna_.id + "/photos/" + photoId + "/original.jpg");
  EXPECT_TRUE(address(first).starts_with("https://" +
                                         (*harness_)->config().hosts.storageHost() + "/private/"));
  // The declared size travels in the address itself, which is how the later PUT can be held to it.
  EXPECT_NE(address(first).find("&size=1000&"), std::string::npos);
  EXPECT_FALSE(first.body["upload"].HasMember("fallbackUploadUrl"));
  EXPECT_EQ(text(first.body, "resumeToken").size(), 43u);
  EXPECT_TRUE(first.body["success"].GetBool());

  // The clock moves between the two starts because the addresses are compared below; two starts at
  // the same instant could yield the same address.
  harness_->clock().advance(std::chrono::seconds(1));
  // A repeat with the same client id, name and size finds the existing attempt: photo, key and
  // session stay, while token and address are issued anew.
  const auto again = post("/api/upload/init", &anna_, start(clientA, 1000));
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(identity(again), identity(first));
  EXPECT_NE(text(again.body, "resumeToken"), text(first.body, "resumeToken"));
  EXPECT_NE(address(again), address(first));
  // The first token was replaced.
  const auto stale = post("/api/upload/renew", &anna_,
                          R"({"resumeToken":")" + text(first.body, "resumeToken") +
                              R"(","clientUploadId":")" + clientA + "\"}");
  EXPECT_EQ(stale.status, 400);

  // The client id stands for one particular file. Reusing it with another size or name is a
  // conflict, neither a repeat nor a new attempt.
  EXPECT_EQ(post("/api/upload/init", &anna_, start(clientA, 1001)).status, 409);
  EXPECT_EQ(post("/api/upload/init", &anna_, start(clientA, 1000, "other.jpg")).status, 409);

  // Another photo of the same session; another user's or an unknown session is refused.
  const std::string session = text(first.body["session"], "id");
  const auto second = post("/api/upload/init", &anna_, start(clientB, 10, "b.jpg", session));
  ASSERT_EQ(second.status, 200) << second.text;
  EXPECT_EQ(text(second.body["session"], "id"), session);
  EXPECT_NE(text(second.body["photo"], "photoId"), photoId);
  // Ben names a session that exists but is Anna's; Anna names a well-formed id that was never a
  // session. Both get the same status and message, so the answer does not reveal whether a session
  // exists. The client id is a fresh one, which rules out a clash with an earlier attempt.
  for (const auto& [user, named] : {std::pair{&ben_, session}, std::pair{&anna_, clientB}}) {
    const auto refused = post("/api/upload/init", user,
                              start("1d0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f6", 10, "c.jpg", named));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(text(refused.body, "error"), "上传会话无效");
  }
  // Nothing became a photo before its confirmation.
  EXPECT_EQ(get("/api/photos/" + photoId, &anna_).status, 404);
}

TEST_F(UploadApiTest, BadStartsAreRefused) {
  // Valid type and client id for the cases that spoil something else, so that each refusal has a
  // single cause.
  const std::string good = R"("mimeType":"image/jpeg","clientUploadId":")" + clientA + "\"";
  // The cases sit just past the limits where there is one. A name of 252 letters plus ".jpg" is
  // 256 characters, and the test ends by accepting 251 + 4 = 255. The size 104857601 is one byte
  // more than the 104857600 accepted there. A bare ".jpg" has no name before its extension, and a
  // number given as a string or with a fraction is not converted.
  const std::string cases[] = {
      "not json",
      R"({"fileName":"a.png","fileSize":5,)" + good + "}",
      R"({"fileName":".jpg","fileSize":5,)" + good + "}",
      R"({"fileName":")" + std::string(252, 'x') + R"(.jpg","fileSize":5,)" + good + "}",
      R"({"fileName":"a/b.jpg","fileSize":5,)" + good + "}",
      R"({"fileName":"a.jpg","fileSize":0,)" + good + "}",
      R"({"fileName":"a.jpg","fileSize":104857601,)" + good + "}",
      R"({"fileName":"a.jpg","fileSize":"5",)" + good + "}",
      R"({"fileName":"a.jpg","fileSize":1.5,)" + good + "}",
      R"({"fileName":"a.jpg","fileSize":5,"mimeType":"image/png","clientUploadId":")" + clientA + "\"}",
      R"({"fileName":"a.jpg","fileSize":5,"mimeType":"image/jpeg","clientUploadId":"abc"})",
      R"({"fileName":"a.jpg","fileSize":5,"mimeType":"image/jpeg"})",
      R"({"fileName":"a.jpg","fileSize":5,)" + good + R"(,"uploadSessionId":5})",
  };
  // The refused bodies nearly all carry clientA, and the accepted start at the end uses it again
  // with another name and size. That works because a refused start leaves no attempt behind;
  // otherwise the answer would be 409.
  for (const auto& body : cases) {
    const auto refused = post("/api/upload/init", &anna_, body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_FALSE(text(refused.body, "error").empty()) << body;
  }
  // The longest name and size are taken.
  EXPECT_EQ(post("/api/upload/init", &anna_, start(clientA, 104'857'600, std::string(251, 'x') + ".jpg")).status,
            200);
}

TEST_F(UploadApiTest, RenewalGivesTheSameTicketUntilTheBytesArrive) {
  const auto ticket = post("/api/upload/init", &anna_, start(clientA, 100));
  const std::string token = text(ticket.body, "resumeToken");
  // User, token and client id are separate parameters so that each can be wrong on its own below.
  const auto renewal = [&](const standin::User& user, const std::string& resume,
                           const std::string& client) {
    return post("/api/upload/renew", &user,
                R"({"resumeToken":")" + resume + R"(","clientUploadId":")" + client + "\"}");
  };
  // As with repeated starts, the clock must move for the new address to be told apart from the old
  // one.
  harness_->clock().advance(std::chrono::seconds(1));
  const auto renewed = renewal(anna_, token, clientA);
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  EXPECT_EQ(identity(renewed), identity(ticket));
  // Unlike a repeated start, a renewal keeps the resume token, so a client can use the same one
  // again.
  EXPECT_EQ(text(renewed.body, "resumeToken"), token);
  EXPECT_NE(address(renewed), address(ticket));

  // An unknown token, another user's token and a token paired with the wrong client id all answer
  // 400, so all three parts must match. None of these attempts harms the ticket.
  EXPECT_EQ(renewal(anna_, "unknown", clientA).status, 400);
  EXPECT_EQ(renewal(ben_, token, clientA).status, 400);
  EXPECT_EQ(renewal(anna_, token, clientB).status, 400);
  EXPECT_EQ(post("/api/upload/renew", &anna_, R"({"resumeToken":5})").status, 400);

  // Bytes stored: 409, and after the confirmation too.
  const std::string picture = standin::makeDemoPhoto(1, 32, 24, 1);
  // This attempt declares the picture's real size because the PUT demands an exact match. The
  // first attempt declared 100 bytes and never receives any, which keeps it pending for the check
  // at the end of the test.
  const auto sized = post("/api/upload/init", &anna_, start(clientB, static_cast<std::int64_t>(picture.size())));
  ASSERT_EQ(put(address(sized), picture).status, 200);
  // Once the bytes are stored there is nothing left to send, so a renewal is a conflict even
  // though token and client id are right.
  const auto transferred = renewal(anna_, text(sized.body, "resumeToken"), clientB);
  EXPECT_EQ(transferred.status, 409);
  ASSERT_EQ(post("/api/upload/complete", &anna_, confirmation(sized, clientB)).status, 200);
  EXPECT_EQ(renewal(anna_, text(sized.body, "resumeToken"), clientB).status, 409);

  // A day later the token is gone.
  harness_->clock().advance(std::chrono::hours(24));
  // The attempt of clientA never received bytes, so this 400 comes from the token's age. With
  // stored bytes a renewal answers 409, as shown above, and the expiry could not be told from
  // that.
  EXPECT_EQ(renewal(anna_, token, clientA).status, 400);
}

TEST_F(UploadApiTest, ThePutIsBoundToTheAttempt) {
  const std::string picture = jpeg();
  const auto size = static_cast<std::int64_t>(picture.size());
  const auto ticket = post("/api/upload/init", &anna_, start(clientA, size));
  const std::string to = address(ticket);
  const std::string key = text(ticket.body["upload"], "objectKey");

  // One byte too many and one byte too few are both refused. The shorter body also loses the first
  // byte of the JPEG marker, so it would not pass as a picture either.
  EXPECT_EQ(put(to, picture + "x").status, 400);
  EXPECT_EQ(put(to, picture.substr(1)).status, 400);
  EXPECT_EQ(put(to, picture, "image/png").status, 415);
  std::string forged = to;
  // Rewrites the size in the query: six characters for "&size=" plus the digits of the old number.
  // The body sent with it has exactly the forged length, so the 403 comes from the signature and
  // not from a length mismatch.
  forged.replace(forged.find("&size="), 6 + std::to_string(size).size(),
                 "&size=" + std::to_string(size + 1));
  EXPECT_EQ(put(forged, picture + "x").status, 403);
  // The completion before any bytes: not there yet.
  const auto early = post("/api/upload/complete", &anna_, confirmation(ticket, clientA));
  // The attempt exists and the confirmation is correct, but no object is stored under its key yet.
  // The refused PUTs above therefore left nothing behind.
  EXPECT_EQ(early.status, 404);
  EXPECT_EQ(text(early.body, "error"), "照片尚未上传");

  // A repeat before the confirmation replaces the bytes.
  std::string other = picture;
  // Alters one byte near the end, keeping the length and the closing marker, so the result still
  // fits the signed size. An 'A' becomes 'B' and anything else becomes 'A', so the byte is certain
  // to change.
  char& changed = other[other.size() - 10];
  changed = changed == 'A' ? 'B' : 'A';
  // The altered bytes go first and the real picture second. Reading the real picture back then
  // proves that the later PUT replaced the earlier one; in the other order, a store that ignored
  // repeats would look the same as one that honoured them.
  ASSERT_EQ(put(to, other).status, 200);
  ASSERT_EQ(put(to, picture).status, 200);
  const auto stored = (*harness_)->store().read(
      [&](standin::Database& database) { return standin::findObject(database, key); });
  ASSERT_TRUE(stored);
  EXPECT_EQ((*harness_)->store().blobs().read(stored->blob), picture);

  // An address made expired by the test rule, then a fresh one for the same attempt.
  (*harness_)->storage().expireNext(1);
  // The start itself succeeds, and the rule set above shows up when the address is used. A client
  // meets this as a 403 on the PUT, not as an error on the start.
  const auto dead = post("/api/upload/init", &anna_, start(clientB, size));
  EXPECT_EQ(put(address(dead), picture).status, 403);
  harness_->clock().advance(std::chrono::seconds(1));
  // Starting again with the same client id is the way out of a dead address: the identity is kept
  // and the new address takes the bytes.
  const auto fresh = post("/api/upload/init", &anna_, start(clientB, size));
  EXPECT_EQ(identity(fresh), identity(dead));
  EXPECT_EQ(put(address(fresh), picture).status, 200);

  ASSERT_EQ(post("/api/upload/complete", &anna_, confirmation(ticket, clientA)).status, 200);
  // The clock has moved by one second since this address was issued and it took bytes before, so
  // the 409 comes from the confirmation. From then on the photo's bytes can no longer be replaced
  // through the old address.
  EXPECT_EQ(put(to, picture).status, 409);
}

TEST_F(UploadApiTest, TheConfirmationMakesTheUploadAPrivatePhoto) {
  const std::string picture = jpeg();
  const auto size = static_cast<std::int64_t>(picture.size());
  const auto ticket = post("/api/upload/init", &anna_, start(clientA, size));
  ASSERT_EQ(put(address(ticket), picture).status, 200);

  // These refusals run before the good confirmation, which still succeeds afterwards, so a failed
  // confirmation does not use up the attempt. A client id that was never started and a different
  // user both get 404; the right attempt under a wrong file name gets 400.
  EXPECT_EQ(post("/api/upload/complete", &anna_, confirmation(ticket, clientB)).status, 404);
  EXPECT_EQ(post("/api/upload/complete", &ben_, confirmation(ticket, clientA)).status, 404);
  EXPECT_EQ(post("/api/upload/complete", &anna_, confirmation(ticket, clientA, "x.jpg")).status,
            400);
  EXPECT_EQ(post("/api/upload/complete", &anna_, R"({"photoId":5})").status, 400);

  const auto done = post("/api/upload/complete", &anna_, confirmation(ticket, clientA));
  ASSERT_EQ(done.status, 200) << done.text;
  const std::string photoId = text(ticket.body["photo"], "photoId");
  EXPECT_EQ(text(done.body, "photoId"), photoId);
  const std::string original = text(done.body["data"], "originalUrl");
  // The photo is fetched through the API to learn its current revision, and the address in the
  // confirmation must point at that same revision.
  const auto photo = ok("/api/photos/" + photoId, &anna_);
  const std::string revision = text(photo, "currentRevisionId");
  EXPECT_EQ(original, "/api/photo-revisions/" + revision + "/file?variant=original");
  EXPECT_EQ(text(photo, "visibility"), "PRIVATE");
  EXPECT_EQ(text(photo, "userId"), anna_.id);
  // The operation, the processing status and the object key are read from the store directly. The
  // key equals the one in the ticket, so the revision refers to the uploaded object itself and not
  // to a copy under another key.
  const auto record = (*harness_)->store().read(
      [&](standin::Database& database) { return standin::findRevision(database, revision); });
  ASSERT_TRUE(record);
  EXPECT_EQ(record->operation, standin::RevisionOperation::Upload);
  EXPECT_EQ(record->processingStatus, standin::ProcessingStatus::Ready);
  EXPECT_EQ(record->objectKey, text(ticket.body["upload"], "objectKey"));
  // Stored as 48 × 64 pixels under orientation 6: shown 64 × 48.
  EXPECT_EQ(record->width, 64);
  EXPECT_EQ(record->height, 48);

  // The pictures derive from the upload.
  auto probe = harness_->probe();
  // The photo is private, so the picture requests carry the owner's token.
  const auto token = QByteArray::fromStdString(tokens_[anna_.id]);
  const auto served = probe.get(harness_->api(QString::fromStdString(original)),
                                support::imageHeaders(token));
  EXPECT_EQ(served.status, 200);
  // The original comes back byte for byte, with no re-encoding and no turning of the pixels.
  EXPECT_EQ(served.body.toStdString(), picture);
  const auto thumbnail = probe.get(
      harness_->api(QString::fromStdString("/api/photo-revisions/" + revision +
                                           "/file?variant=thumbnail")),
      support::imageHeaders(token));
  ASSERT_EQ(thumbnail.status, 200);
  // The thumbnail measures 64 across, the width as shown, where the stored pixels are 48 wide.
  EXPECT_EQ(standin::jpegSize(thumbnail.body.toStdString())->width, 64);

  // A repeat answers the same and counts nothing twice.
  const auto repeat = post("/api/upload/complete", &anna_, confirmation(ticket, clientA));
  EXPECT_EQ(repeat.status, 200);
  // The whole text is compared, so a repeat must name the same photo and the same revision. A
  // client that lost the first answer can simply confirm again.
  EXPECT_EQ(repeat.text, done.text);
  // Usage equals one picture size after two confirmations; counting the repeat would give twice
  // that.
  EXPECT_EQ(ok("/api/quota/usage", &anna_)["usage"]["storageUsed"].GetInt64(), size);
  // Before the confirmation this same start would have been answered with the existing ticket.
  // Afterwards the client id is spent.
  EXPECT_EQ(post("/api/upload/init", &anna_, start(clientA, size)).status, 409);
}

TEST_F(UploadApiTest, TheStorageLimit) {
  // A limit of 0 means no limit, not no space: the other tests upload without setting one.
  EXPECT_EQ(ok("/api/quota/limits", &anna_)["limits"]["storage"].GetInt64(), 0);
  EXPECT_EQ(ok("/api/quota/usage", &anna_)["usage"]["storageUsed"].GetInt64(), 0);
  (*harness_)->store().write(
      [&](standin::Database& database) { standin::setStorageLimit(database, anna_.id, 1000); });
  EXPECT_EQ(ok("/api/quota/limits", &anna_)["limits"]["storage"].GetInt64(), 1000);
  // The limit is checked against the declared size when the attempt starts, before any bytes are
  // sent. With nothing used yet, 1001 of 1000 bytes is refused and exactly 1000 is taken. The
  // refused start leaves clientA free for the next one.
  const auto full = post("/api/upload/init", &anna_, start(clientA, 1001));
  EXPECT_EQ(full.status, 413);
  EXPECT_EQ(text(full.body, "error"), "云空间不足");
  EXPECT_EQ(post("/api/upload/init", &anna_, start(clientA, 1000)).status, 200);
  // Anna's limit does not carry over to Ben.
  EXPECT_EQ(ok("/api/quota/limits", &ben_)["limits"]["storage"].GetInt64(), 0);
}

TEST_F(UploadApiTest, AHundredMillionBytesGoIn) {
  std::string picture = jpeg();
  // Zero bytes pad the small picture after its closing marker. The body stays a readable JPEG, as
  // the marker ends the image, while its length comes close to the largest accepted size of
  // 104857600.
  picture.resize(100'000'000, '\0');
  const auto ticket = post("/api/upload/init", &anna_, start(clientA, 100'000'000));
  ASSERT_EQ(ticket.status, 200);
  const auto stored = put(address(ticket), picture);
  EXPECT_EQ(stored.status, 200) << stored.text;
}

TEST_F(UploadApiTest, ARestartKeepsAttemptsBytesAndPhotos) {
  const std::string picture = jpeg();
  const auto size = static_cast<std::int64_t>(picture.size());
  const auto ticket = post("/api/upload/init", &anna_, start(clientA, size));
  ASSERT_EQ(put(address(ticket), picture).status, 200);
  // The restart falls between the PUT and the confirmation, the point where an attempt has bytes
  // but no photo yet.
  harness_->restart();
  const auto renewal = post("/api/upload/renew", &anna_,
                            R"({"resumeToken":")" + text(ticket.body, "resumeToken") +
                                R"(","clientUploadId":")" + clientA + "\"}");
  // 409 rather than 400: the server still knows the token and still knows that the bytes have
  // arrived.
  EXPECT_EQ(renewal.status, 409);
  const auto done = post("/api/upload/complete", &anna_, confirmation(ticket, clientA));
  ASSERT_EQ(done.status, 200);
  // A second restart, now after the confirmation, checks the photo and its picture instead of the
  // pending attempt.
  harness_->restart();
  const std::string photoId = text(ticket.body["photo"], "photoId");
  EXPECT_EQ(text(ok("/api/photos/" + photoId, &anna_), "id"), photoId);
  // The probe is created after the restart, and the login token issued before it is still
  // accepted.
  auto probe = harness_->probe();
  const auto served = probe.get(
      harness_->api(QString::fromStdString(text(done.body["data"], "originalUrl"))),
      support::imageHeaders(QByteArray::fromStdString(tokens_[anna_.id])));
  EXPECT_EQ(served.body.toStdString(), picture);
  // Even the repeated confirmation gives the same text after a restart, so the answer does not
  // depend on anything held in memory alone.
  EXPECT_EQ(post("/api/upload/complete", &anna_, confirmation(ticket, clientA)).text, done.text);
}

// The fixture's server is stopped and a second harness with a changed configuration takes over. It
// has its own store, so the test adds its own user there, issues a token and builds the requests
// by hand. The configuration is set through the callback, before the server starts.
TEST_F(UploadApiTest, AddressesOnAnImageHostWithAFallback) {
  (*harness_)->stop();
  support::StandinHarness moved([](standin::Config& config) {
    config.uploadsOnImageHost = true;
    config.uploadFallbackAddress = true;
  });
  const auto user = moved.addUser("eve@example.com", "correct horse");
  moved->start();
  const auto token = QByteArray::fromStdString(moved->accounts().issueToken(user.id));
  auto probe = moved.probe();
  const std::string picture = jpeg();
  const auto reply = answered(probe.send(
      "POST", moved.api(QStringLiteral("/api/upload/init")), support::writeHeaders(token),
      QByteArray::fromStdString(start(clientA, static_cast<std::int64_t>(picture.size())))));
  ASSERT_EQ(reply.status, 200) << reply.text;
  const auto& hosts = moved->config().hosts;
  const std::string primary = address(reply);
  const std::string fallback = text(reply.body["upload"], "fallbackUploadUrl");
  EXPECT_TRUE(primary.starts_with("https://" + hosts.image1 + "/private/")) << primary;
  EXPECT_TRUE(fallback.starts_with("https://" + hosts.image2 + "/private/")) << fallback;
  const support::RawHeaders type{{"Content-Type", "image/jpeg"}};
  // An address signed for one host is no good on another.
  std::string elsewhere = primary;
  elsewhere.replace(8, hosts.image1.size(), hosts.image2);
  EXPECT_EQ(probe.send("PUT", QString::fromStdString(elsewhere), type,
                       QByteArray::fromStdString(picture)).status,
            403);
  // The second image host does take uploads when the address was signed for it, which rules out
  // the host itself as the cause of the refusal above.
  EXPECT_EQ(probe.send("PUT", QString::fromStdString(fallback), type,
                       QByteArray::fromStdString(picture)).status,
            200);
  // The primary address still works after the fallback was used, because the attempt is not
  // confirmed yet and a repeated PUT may replace the bytes.
  EXPECT_EQ(probe.send("PUT", QString::fromStdString(primary), type,
                       QByteArray::fromStdString(picture)).status,
            200);
  moved->stop();
}

} // namespace
