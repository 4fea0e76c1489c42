// Upload progress in whole percent, from any thread, and the manual redirect policy.
#include "pelorin/account/NoRedirects.hpp"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

using pelorin::NoRedirects;

TEST(NoRedirectsTest, ProgressIsTheTruncatedPercentOfTheExpectedBytes) {
  const struct {
    qint64 sent;
    qint64 expected;
    std::optional<int> percent;
  } cases[] = {
      {0, 0, std::nullopt},
      {5, 0, std::nullopt},
      {5, -1, std::nullopt},
      {0, 3, 0},
      {1, 3, 33},
      {2, 3, 66},
      {3, 3, 100},
      {4, 3, 100},
      {-1, 3, 0},
      {999, 1000, 99},
      {1, 1000000, 0},
      // The arithmetic is the floating-point one: 0.29 × 100 is just below 29.
      {29, 100, 28},
      {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoRedirects::percent(c.sent, c.expected), c.percent) << c.sent << "/" << c.expected;
  }

  // Of the three reports only two reach the callback: 1 of 3 bytes tells 33 and 3 of 3 tells 100,
  // while 1 of 0 has no percent and is dropped rather than told as 0.
  std::vector<int> told;
  const NoRedirects progress([&](int percent) { told.push_back(percent); });
  progress.sent(1, 3);
  progress.sent(1, 0);
  progress.sent(3, 3);
  EXPECT_EQ(told, (std::vector<int>{33, 100}));
  // Without a callback nothing is told.
  NoRedirects().sent(1, 3);
}

TEST(NoRedirectsTest, ProgressMayBeReportedFromManyThreadsAtOnce) {
  // The callback runs on the pool's threads at the same time, so the counters it changes must be
  // atomic.
  std::atomic<int> calls = 0;
  std::atomic<int> sum = 0;
  const NoRedirects progress([&](int percent) {
    ++calls;
    sum += percent;
  });
  QList<QFuture<void>> runs;
  for (int thread = 0; thread < 4; ++thread) {
    runs.append(QtConcurrent::run([&progress] {
      for (int sent = 0; sent <= 100; ++sent) {
        progress.sent(sent, 100);
      }
    }));
  }
  // The workers hold references to `progress`, and its callback to the counters, so every run has
  // to finish before the totals are read or these locals go away.
  for (auto& run : runs) {
    run.waitForFinished();
  }
  // The expected sum goes through percent() instead of adding 0 to 100, because truncation can
  // lower a value: 29 of 100 counts as 28.
  int once = 0;
  for (int sent = 0; sent <= 100; ++sent) {
    once += *NoRedirects::percent(sent, 100);
  }
  // Each worker reports 0 to 100 inclusive, 101 values, and repeated percentages are not merged,
  // so 404 calls are due.
  EXPECT_EQ(calls, 4 * 101);
  EXPECT_EQ(sum, 4 * once);
}

TEST(NoRedirectsTest, ARequestIsPreparedNotToFollowRedirects) {
  QNetworkRequest request(QUrl("https://api.pelorin.test/api/auth/me"));
  NoRedirects::prepare(request);
  EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
            QNetworkRequest::ManualRedirectPolicy);
}

} // namespace
