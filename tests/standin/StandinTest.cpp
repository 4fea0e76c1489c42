// The stand-in as the client's HTTP stack meets it inside the loopback sandbox: every kind of
// host answers over TLS from the run's authority, nothing else is trusted, a start that cannot
// bind says why, and a stop does not wait for a hanging answer.
#include "standin/base/Error.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Objects.hpp"
#include "support/LoopbackSandbox.hpp"
#include "support/StandinHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using support::StandinHarness;
using ::testing::HasSubstr;

std::string smallJpeg(int width, int height) {
  // One grey value fills all three channels: 64 by 48 needs 9216 bytes. The cast comes first so
  // that the product is computed as size_t, not int.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 128);
  return standin::encodeJpeg(rgb, width, height, 80);
}

// Stores a picture directly, without an upload request. The bytes go into the blob store first
// because the database entry refers to them by the digest that put() returns. `jpeg` must be a
// readable JPEG, since the size read from it is dereferenced.
void addPublicPicture(standin::Standin& standin, const std::string& key, const std::string& jpeg) {
  const auto digest = standin.store().blobs().put(jpeg);
  const auto size = standin::jpegSize(jpeg);
  standin.store().write([&](standin::Database& database) {
    standin::putObject(database,
                       {key, digest, "image/jpeg", static_cast<std::int64_t>(jpeg.size()),
                        size->width, size->height, true},
                       0);
  });
}

class StandinTest : public support::SandboxedTest {};

TEST_F(StandinTest, EveryKindOfHostAnswersOverTlsFromTheRunsAuthority) {
  StandinHarness harness;
  const auto user = harness.addUser("anna@example.com", "secret words");
  // The token is issued directly, so this test does not depend on the login request.
  const auto token = QByteArray::fromStdString(harness->accounts().issueToken(user.id));
  const auto jpeg = smallJpeg(64, 48);
  addPublicPicture(*harness, "pictures/one.jpg", jpeg);
  harness->start();
  auto probe = harness.probe();

  const auto me = probe.get(harness.api("/api/auth/me"), support::jsonHeaders(token));
  EXPECT_EQ(me.status, 200) << me.errorText.toStdString();
  // Both image hosts must serve the one stored object, byte for byte as it was put in.
  for (const int host : {1, 2}) {
    const auto picture = probe.get(harness.image(host, "/pictures/one.jpg"));
    EXPECT_EQ(picture.status, 200) << picture.errorText.toStdString();
    EXPECT_EQ(picture.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(picture.body.toStdString(), jpeg);
  }
  // The expected prefix ends in a question mark, so the address must carry a query. The PUT below
  // sends no bearer token, only its content type.
  const auto address = QString::fromStdString(harness->presignUpload("uploads/new.jpg"));
  EXPECT_TRUE(address.startsWith("https://uploads.objects.pelorin.test/uploads/new.jpg?"));
  const auto upload =
      probe.send("PUT", address, {{"Content-Type", "image/jpeg"}}, QByteArray::fromStdString(jpeg));
  EXPECT_EQ(upload.status, 200) << upload.errorText.toStdString();
}

TEST_F(StandinTest, TlsFailsWithoutTheAuthorityAndWithTheUntrustedIdentity) {
  StandinHarness harness;
  harness->start();
  support::HttpProbe systemTrust(std::nullopt);
  const auto untrusted = systemTrust.get(harness.api("/api/auth/me"), support::jsonHeaders());
  // Status 0 means that no HTTP answer came: the handshake failed before a request could be sent.
  EXPECT_EQ(untrusted.status, 0);
  EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);

  harness->hostile().add(standin::parseHostileRule("host=api.pelorin.test untrusted-certificate"));
  auto probe = harness.probe();
  const auto refused = probe.get(harness.api("/api/auth/me"), support::jsonHeaders());
  EXPECT_EQ(refused.error, QNetworkReply::SslHandshakeFailedError);
  // The rule covered one handshake of one host; others are served as usual.
  EXPECT_EQ(probe.get(harness.image(1, "/missing.jpg")).status, 404);
  const auto journal = harness->journal().entries();
  ASSERT_FALSE(journal.empty());
  // The front entry must be the handshake refused by the rule, so the earlier failure of the probe
  // without the authority may not leave an entry ahead of it.
  EXPECT_EQ(journal.front().host, "api.pelorin.test");
  EXPECT_EQ(journal.front().hostile, "untrusted-certificate");
  EXPECT_EQ(journal.front().status, 0);
}

TEST_F(StandinTest, AStartThatCannotBindSaysWhy) {
  StandinHarness first;
  first->start();
  // Constructing a second harness has to succeed while the first holds the port, because it stands
  // outside the try block. Only start() binds.
  StandinHarness second;
  try {
    second->start();
    FAIL() << "a second stand-in bound the same port";
  } catch (const standin::StandinError& error) {
    EXPECT_THAT(error.what(), HasSubstr("127.0.0.1:443"));
    EXPECT_THAT(error.what(), HasSubstr("in use"));
  }
  // Here the constructor itself must throw, as start() is never called: this listen address is
  // rejected before any attempt to bind.
  EXPECT_THROW(StandinHarness([](standin::Config& config) { config.listenAddress = "0.0.0.0"; }),
               standin::StandinError);
}

TEST_F(StandinTest, StopEndsAHangingAnswerAndTheClientTimesOutFirst) {
  StandinHarness harness;
  harness->hostile().add(standin::parseHostileRule("path=/api/auth/me hang"));
  harness->start();
  {
    // The probe gives up on its own, which Qt reports as a cancelled operation. The inner scope
    // destroys it before the stop.
    auto probe = harness.probe(200);
    const auto reply = probe.get(harness.api("/api/auth/me"), support::jsonHeaders());
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.error, QNetworkReply::OperationCanceledError) << reply.errorText.toStdString();
  }
  // The rule never lets the answer finish, so a stop that waited for it would block the test here.
  // The journal is read afterwards and must still hold the request, with status 0.
  harness->stop();
  const auto journal = harness->journal().entriesFor("/api/auth/me");
  // An assertion rather than an expectation, because front() on an empty list would be undefined.
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal.front().status, 0);
  EXPECT_THAT(journal.front().hostile, HasSubstr("hang"));
}

} // namespace
