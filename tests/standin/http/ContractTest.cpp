// The client contract, checked on real requests from the client's HTTP stack: each violation
// gets its 4xx status and a Chinese "error" text; the same request done right passes the check.
#include "standin/base/Json.hpp"
#include "support/LoopbackSandbox.hpp"
#include "support/StandinHarness.hpp"

#include <QSslSocket>
#include <gtest/gtest.h>

namespace {

using support::RawHeaders;

// One row of a contract table: a request and the status it must get. Rows go through
// ContractTest::check(), which completes the address, sends the request and, for a status of 400
// or more, also demands the JSON error text. The dot-segment test has its own table, because its
// requests go over a raw socket.
struct Case {
  const char* what;
  QByteArray method;
  // A path on the service host, or a full address on another host.
  QString target;
  RawHeaders headers;
  QByteArray body;
  int status;
};

// Holds one signed-in user's token and the header sets built from it. A test copies a good set,
// spoils one thing and lists the result as a Case, so the status points at that one change.
class ContractTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    const auto user = harness.addUser("anna@example.com", "secret words");
    token_ = QByteArray::fromStdString(harness->accounts().issueToken(user.id));
  }

  // A target with a scheme goes out unchanged, which lets a row name an image or storage host; a
  // bare path such as "/api/auth/me" is put on the service host.
  QString address(const QString& target) const {
    return target.startsWith("https://") ? target : harness_->api(target);
  }

  // The rows share one probe and run in order. A failed ASSERT returns from this function, so the
  // rows after it are not sent.
  void check(const std::vector<Case>& cases) {
    auto probe = harness_->probe();
    for (const auto& item : cases) {
      SCOPED_TRACE(item.what);
      const auto reply = probe.send(item.method, address(item.target), item.headers, item.body);
      EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
      // An answer to HEAD carries no body in HTTP, so such a row is checked by its status alone.
      if (item.status >= 400 && item.method != "HEAD") {
        const auto body = standin::parseJsonObject(reply.body.toStdString());
        ASSERT_TRUE(body.has_value())
            << "[" << reply.body.toStdString() << "] " << reply.errorText.toStdString();
        const auto error = standin::stringMember(*body, "error");
        ASSERT_TRUE(error.has_value());
        // Chinese text: at least one character beyond ASCII.
        EXPECT_TRUE(std::any_of(error->begin(), error->end(), [](char c) { return c & 0x80; }));
      }
    }
  }

  RawHeaders json() const { return support::jsonHeaders(token_); }
  RawHeaders write() const { return support::writeHeaders(token_); }
  // These headers carry the token. The service host accepts it on image paths, while an image host
  // answers it with 400, as a later test shows.
  RawHeaders images() const {
    return {{"Accept", "image/*"},
            {"Sec-Fetch-Mode", "same-origin"},
            {"Authorization", "Bearer " + token_}};
  }

  QByteArray token_;
};

// Here 404 is the sign of passing: f1 and r1 were not seeded, so the request got past the header
// check and failed at the lookup. A 406 comes before that, even for the unknown photo p1.
TEST_F(ContractTest, AcceptMustMatchTheClientsClassificationOfThePath) {
  // There is no token here either, and 406 is still expected rather than 401: the Accept check
  // comes before the sign-in check.
  RawHeaders imageWithoutMode{{"Accept", "image/*"}};
  RawHeaders jsonOnImagePath = json();
  check({
      {"JSON read, JSON accept", "GET", "/api/auth/me", json(), {}, 200},
      {"JSON read without Accept", "GET", "/api/auth/me", {}, {}, 406},
      {"JSON read asking for images", "GET", "/api/auth/me", images(), {}, 406},
      {"original download asks for JSON too", "GET", "/api/photos/p1/original", images(), {}, 406},
      {"image path, image headers", "GET", "/api/files/f1", images(), {}, 404},
      {"revision image, image headers",
       "GET",
       "/api/photo-revisions/r1/file?variant=detail",
       images(),
       {},
       404},
      {"image path asking for JSON", "GET", "/api/files/f1", jsonOnImagePath, {}, 406},
      {"image path without Sec-Fetch-Mode", "GET", "/api/files/f1", imageWithoutMode, {}, 406},
      {"a browser page keeps the browser's rules",
       "GET",
       "/register",
       {{"Accept", "text/html"}},
       {},
       200},
      {"no other page", "GET", "/elsewhere", {{"Accept", "text/html"}}, {}, 404},
  });
}

TEST_F(ContractTest, ReadsCarryNoBodyAndWritesCarryAJsonObject) {
  // Good read headers plus a Content-Type, so its row fails for that header and not for a body.
  auto readWithType = json();
  readWithType.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
  // Sent with "{}", a valid object, so the 415 answers the type and not the content.
  auto textWrite = json();
  textWrite.append(QPair<QByteArray, QByteArray>("Content-Type", "text/plain"));
  // The DELETE row passes the body check and then meets 405, because the path has no such method.
  // The array sent for the unknown notification n1 gets 400 and not 404, so the body is judged
  // before the notification is looked up.
  check({
      {"GET with a body", "GET", "/api/auth/me", json(), "{}", 400},
      {"GET with a content type", "GET", "/api/auth/me", readWithType, {}, 400},
      {"write without a body", "POST", "/api/auth/login", write(), {}, 400},
      {"write of a JSON array", "PATCH", "/api/notifications/n1/read", write(), "[]", 400},
      {"write of broken JSON", "POST", "/api/auth/login", write(), "{\"email\":", 400},
      {"write as text", "POST", "/api/auth/login", textWrite, "{}", 415},
      {"DELETE with a JSON object passes", "DELETE", "/api/auth/me", write(), "{}", 405},
      {"HEAD is no method of the service", "HEAD", "/api/auth/me", json(), {}, 405},
  });
}

TEST_F(ContractTest, NoCookiesAndNoTokensForImageOrStorageHosts) {
  auto withCookie = json();
  withCookie.append(QPair<QByteArray, QByteArray>("Cookie", "session=1"));
  const QString storage = QString::fromStdString((*harness_)->presignUpload("uploads/x.jpg"));
  check({
      {"cookie on the service host", "GET", "/api/auth/me", withCookie, {}, 400},
      {"token sent to an image host",
       "GET",
       harness_->image(1, "/demo/1.jpg"),
       {{"Authorization", "Bearer " + token_}},
       {},
       400},
      {"cookie sent to an image host",
       "GET",
       harness_->image(2, "/demo/1.jpg"),
       {{"Cookie", "a=b"}},
       {},
       400},
      {"token sent to the storage host",
       "PUT",
       storage,
       {{"Content-Type", "image/jpeg"}, {"Authorization", "Bearer " + token_}},
       "x",
       400},
  });
}

TEST_F(ContractTest, DotSegmentsAreRefusedLiteralOrEncoded) {
  // Qt resolves "." and ".." in the addresses it is given, encoded or not, so these requests go
  // over a plain TLS socket, as a client that does not normalise its paths would send them.
  const struct {
    const char* host;
    // Written into the request line as it stands, without any normalising.
    const char* target;
    // Kept as text because it is compared with the start of the raw status line.
    const char* status;
  } cases[] = {
      {"api.pelorin.test", "/api/files/../auth/me", "400"},
      {"api.pelorin.test", "/api/./auth/me", "400"},
      {"api.pelorin.test", "/api/%2e%2e/api/auth/me", "400"},
      {"api.pelorin.test", "/api/auth/%2E/me", "400"},
      {"api.pelorin.test", "/api/.%2E/auth/me", "400"},
      {"api.pelorin.test", "/api/auth/%zz", "400"},
      {"img1.pelorin.test", "/demo/%2e%2e/demo/1.jpg", "400"},
      {"api.pelorin.test", "/api/auth/me", "401"},
      {"api.pelorin.test", "/api/auth/..me", "404"},
  };
  // The last two rows are the counterproof. A plain path reaches the sign-in check and gets 401,
  // and "..me" is an ordinary name that merely begins with dots, so it gets 404.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.target);
    QSslSocket socket;
    auto configuration = socket.sslConfiguration();
    // This replaces the default list of authorities, and must be set before connecting, or the
    // handshake would not accept the harness's certificate.
    configuration.setCaCertificates({harness_->authority()});
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(item.host, 443);
    ASSERT_TRUE(socket.waitForEncrypted(3000)) << socket.errorString().toStdString();
    socket.write(QByteArray("GET ") + item.target + " HTTP/1.1\r\nHost: " + item.host +
                 "\r\nAccept: application/json\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // "Connection: close" makes the server end the connection after its answer, which ends this
    // loop; otherwise it would stop after three seconds of silence.
    while (socket.waitForReadyRead(3000)) {
      answer += socket.readAll();
    }
    EXPECT_TRUE(answer.startsWith(QByteArray("HTTP/1.1 ") + item.status)) << answer.toStdString();
  }
  // Refused requests are journaled too, one entry for each row. The first target still has its
  // dots, which proves that nothing on the way resolved them.
  const auto journal = (*harness_)->journal().entries();
  ASSERT_EQ(journal.size(), std::size(cases));
  EXPECT_EQ(journal.front().target, "/api/files/../auth/me");
}

} // namespace
