// The service client's transport against a misbehaving stand-in: a server that hangs meets the
// transfer timeout, one that trickles bytes meets the call's deadline, a cancelled call and an
// answer over the call's size limit close the connection (the stand-in's journal sees it), a cut
// body and an untrusted certificate fail as network failures, a cookie the server sets is never
// sent back, and an account that goes away ends its calls as cancellations.
#include "pelorin/account/NetworkTransport.hpp"
#include "support/AccountHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using accounttest::outcomeOf;
using pelorin::ServiceCall;
using standin::BodyDelivery;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

const std::string timedOut = "连接超时，请重试";
const std::string unreachable = "无法连接 Pelorin，请检查网络";

class AccountTransportTest : public accounttest::AccountServiceTest {
protected:
  // The profile of the signed-in user, within `limits`.
  std::string profile(pelorin::CallLimits limits = pelorin::CallLimits::json(),
                      ostrel::CancelToken token = {}) {
    ServiceCall call(QStringLiteral("/api/auth/me"), std::move(token));
    call.limits = limits;
    return outcomeOf(account().request(std::move(call)));
  }

  // Waits for the stand-in to note that the answer to the profile ended as `delivery`.
  bool deliveryEnded(BodyDelivery delivery) {
    return (*harness_)->journal().waitFor(
        [delivery](const standin::JournalEntry& entry) {
          return entry.target == "/api/auth/me" && entry.delivery == delivery;
        },
        10s);
  }

  standin::JournalEntry lastEntry() {
    const auto entries = journal();
    return entries.empty() ? standin::JournalEntry{} : entries.back();
  }
};

TEST_F(AccountTransportTest, AServerThatHangsMeetsTheTransferTimeout) {
  account(1s);
  signedIn();
  hostile("path=/api/auth/me hang");
  EXPECT_EQ(profile(), timedOut);
  // A hung request is journaled when the stand-in lets it go.
  (*harness_)->stop();
  EXPECT_THAT(lastEntry().hostile, HasSubstr("hang"));
  EXPECT_EQ(lastEntry().status, 0);
}

TEST_F(AccountTransportTest, AServerTricklingBytesMeetsTheCallsDeadline) {
  // A byte a second never lets the five-second transfer timeout pass; the deadline ends it.
  account(5s);
  signedIn();
  hostile("path=/api/auth/me trickle=1000");
  pelorin::CallLimits limits;
  limits.deadline = 1500ms;
  EXPECT_EQ(profile(limits), timedOut);
  const auto entry = lastEntry();
  EXPECT_THAT(entry.hostile, HasSubstr("trickle=1000"));
  EXPECT_GE(entry.bodyBytesSent, 1u);
  EXPECT_LT(entry.bodyBytesSent, 10u);
}

TEST_F(AccountTransportTest, ACancelledCallClosesItsConnectionMidTransfer) {
  signedIn();
  hostile("path=/api/auth/me trickle=50");
  std::stop_source stop;
  // Cancelled from the stand-in's thread once the body is under way.
  (*harness_)->journal().watch([&stop](const standin::JournalEntry& entry) {
    if (entry.bodyBytesSent >= 2) {
      stop.request_stop();
    }
  });
  EXPECT_EQ(profile(pelorin::CallLimits::json(), ostrel::CancelToken(stop.get_token())),
            "(cancelled)");
  (*harness_)->journal().watch({});
  EXPECT_TRUE(deliveryEnded(BodyDelivery::Closed));
  EXPECT_TRUE(account().credentials());
  EXPECT_FALSE(account().errorMessage());
}

TEST_F(AccountTransportTest, AnAnswerOverTheCallsLimitFailsAndClosesTheConnection) {
  signedIn();
  pelorin::CallLimits limits;
  limits.maxBytes = 1 << 20;
  // The length is announced: the call ends before the body is read.
  hostile("path=/api/auth/me huge=67108864");
  EXPECT_EQ(profile(limits), unreachable);
  EXPECT_TRUE(deliveryEnded(BodyDelivery::Closed));
  EXPECT_LT(lastEntry().bodyBytesSent, std::size_t{67108864});
  EXPECT_TRUE(account().credentials());
}

TEST_F(AccountTransportTest, ACutBodyAndAnUntrustedCertificateAreNetworkFailures) {
  signedIn();
  hostile("path=/api/auth/me cut");
  EXPECT_EQ(profile(), unreachable);
  EXPECT_EQ(lastEntry().delivery, BodyDelivery::Cut);

  (*harness_)->hostile().clear();
  hostile("untrusted-certificate");
  EXPECT_EQ(profile(), unreachable);
  EXPECT_EQ(lastEntry().hostile, "untrusted-certificate");
  EXPECT_TRUE(account().credentials());
}

TEST_F(AccountTransportTest, TheRunsAuthorityIsTrustedOnlyWhenGiven) {
  pelorin::ServiceSettings settings = this->settings();
  settings.extraAuthorities.clear();
  store_->stored = accounttest::credentialsJson("t", anna_.id, anna_.email);
  pelorin::Account account(settings, store_);
  fixtures::await(account.restore(false));
  EXPECT_EQ(outcomeOf(account.request(ServiceCall(QStringLiteral("/api/auth/me")))), unreachable);
  // The handshake failed: no request reached the service.
  EXPECT_TRUE(journal().empty());
}

// A transport made afresh, as a photo's transfer is, resumes the TLS session an earlier one was
// given by the same address under the same trust. The trust is not carried over: a transport
// without the run's authority, and a handshake where the server shows another certificate, fail
// as before.
TEST_F(AccountTransportTest, AFreshTransportResumesTheSessionOfItsAddressAndTrust) {
  const auto fetch = [&](const pelorin::ServiceSettings& settings) {
    pelorin::NetworkTransport transport(settings);
    pelorin::ServiceRequest request;
    request.url = QUrl(harness_->api(QStringLiteral("/api/auth/me")));
    request.headers = {{"Accept", "application/json"}};
    try {
      return fixtures::await(transport.send(std::move(request))).status;
    } catch (const pelorin::TransportFailure&) {
      return 0;
    }
  };
  const auto resumed = [&] { return lastEntry().resumedSession; };
  EXPECT_EQ(fetch(settings()), 401);
  EXPECT_FALSE(resumed());
  EXPECT_EQ(fetch(settings()), 401);
  EXPECT_TRUE(resumed());

  pelorin::ServiceSettings systemTrust = settings();
  systemTrust.extraAuthorities.clear();
  const std::size_t before = journal().size();
  EXPECT_EQ(fetch(systemTrust), 0);
  EXPECT_EQ(journal().size(), before);

  hostile("untrusted-certificate");
  EXPECT_EQ(fetch(settings()), 0);
  EXPECT_EQ(lastEntry().hostile, "untrusted-certificate");
  (*harness_)->hostile().clear();
  EXPECT_EQ(fetch(settings()), 401);
}

TEST_F(AccountTransportTest, ACookieTheServerSetsIsNeverSentBack) {
  signedIn();
  hostile("path=/api/auth/me status=200 body=%7B%7D header=Set-Cookie:session=abc;%20Path=/");
  EXPECT_EQ(profile(), "body: {}");
  EXPECT_THAT(profile(), HasSubstr("body: {\"user\":"));
  for (const auto& entry : journal()) {
    EXPECT_FALSE(entry.header("Cookie"));
  }
}

TEST_F(AccountTransportTest, AnAccountThatGoesAwayEndsItsCallsAsCancellations) {
  signedIn();
  hostile("path=/api/auth/me hang");
  QCoro::Task<QByteArray> call = account().request(ServiceCall(QStringLiteral("/api/auth/me")));
  account_.reset();
  EXPECT_EQ(outcomeOf(std::move(call)), "(cancelled)");
}

// What a call for a file ended with: "file: " and the file's bytes, or the error's message.
std::string fileOutcome(QCoro::Task<std::shared_ptr<QTemporaryFile>> call) {
  std::shared_ptr<QTemporaryFile> file;
  try {
    file = fixtures::await(std::move(call));
  } catch (const pelorin::AccountResponseError& error) {
    return std::to_string(error.status) + " " + error.message;
  } catch (const pelorin::AccountError& error) {
    return error.message;
  }
  if (!file->open()) {
    return "(unreadable)";
  }
  return "file: " + file->readAll().toStdString();
}

TEST_F(AccountTransportTest, ABodyForAFileLandsInOneAndAnErrorsBodyGivesItsMessage) {
  signedIn();
  const auto fileCall = [this](pelorin::CallLimits limits) {
    ServiceCall call(QStringLiteral("/api/auth/me"));
    call.limits = limits;
    return fileOutcome(account().requestFile(std::move(call)));
  };
  EXPECT_THAT(fileCall(pelorin::CallLimits::original()), HasSubstr("file: {\"user\":"));
  hostile(
      "path=/api/auth/me status=404 body=%7B%22error%22%3A%22%E4%B8%8D%E8%A7%81%E4%BA%86%22%7D");
  EXPECT_EQ(fileCall(pelorin::CallLimits::original()), "404 不见了");
  // Over the call's limit, announced or not: a network failure, the connection closed.
  (*harness_)->hostile().clear();
  hostile("path=/api/auth/me huge=67108864 chunked");
  pelorin::CallLimits small = pelorin::CallLimits::original();
  small.maxBytes = 1 << 20;
  EXPECT_EQ(fileCall(small), unreachable);
  EXPECT_TRUE(deliveryEnded(BodyDelivery::Closed));
  EXPECT_TRUE(account().credentials());
}

TEST(CallLimitsTest, ADownloadsDeadlineGrowsWithItsLimit) {
  EXPECT_EQ(pelorin::CallLimits::json().maxBytes, 8 << 20);
  EXPECT_EQ(pelorin::CallLimits::json().deadline, std::chrono::minutes(2));
  EXPECT_EQ(pelorin::CallLimits::download(qint64{256} << 20).deadline,
            std::chrono::minutes(2) + std::chrono::seconds(1024));
  EXPECT_EQ(pelorin::CallLimits::download(qint64{1} << 40).maxBytes, qint64{256} << 20);
  // An original: only the transfer timeout's limit on inactivity, and 4 GiB into a file.
  EXPECT_EQ(pelorin::CallLimits::original().deadline, std::chrono::milliseconds::zero());
  EXPECT_EQ(pelorin::CallLimits::original().maxBytes, qint64{4} << 30);
  EXPECT_TRUE(pelorin::CallLimits::original().bodyToFile);
}

} // namespace
