#include "pelorin/kit/Background.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/JobGate.hpp"
#include "pelorin/kit/SerialExecutor.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using pelorin::Progress;
using pelorin::Async::run;
using pelorin::Async::take;

// A result that counts how often it is copied on its way to the awaiting coroutine.
struct Counted {
  static inline int copies = 0;
  std::vector<int> values;

  Counted() = default;
  explicit Counted(std::vector<int> values) : values(std::move(values)) {}
  Counted(const Counted& other) : values(other.values) { ++copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& other) {
    values = other.values;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
};

QCoro::Task<std::size_t> sizeOfAwaited(QFuture<Counted> future) {
  Counted result = co_await take(std::move(future));
  co_return result.values.size();
}

TEST(BackgroundTest, RunsOnThePoolAndKeepsTheTypeOfFailures) {
  const auto worker = fixtures::await(take(run([] { return std::this_thread::get_id(); })));
  EXPECT_NE(worker, std::this_thread::get_id());

  try {
    fixtures::await(take(run([]() -> int { throw ostrel::OstrelError("无法读取照片信息"); })));
    ADD_FAILURE() << "no failure";
  } catch (const ostrel::OstrelError& error) {
    EXPECT_EQ(error.message, "无法读取照片信息");
  }
}

TEST(BackgroundTest, LargeResultsAreMovedNotCopiedOnTheirWayBack) {
  Counted::copies = 0;
  pelorin::SerialExecutor executor("test-serial");
  EXPECT_EQ(fixtures::await(sizeOfAwaited(run([] { return Counted(std::vector<int>(1000)); }))),
            1000u);
  EXPECT_EQ(
      fixtures::await(sizeOfAwaited(executor.submit([] { return Counted(std::vector<int>(10)); }))),
      10u);
  EXPECT_EQ(Counted::copies, 0);
}

// Held by a job: when the job is destroyed (on its worker, after the job has finished its
// promise but before the promise itself goes: Async::run destroys the job first), it stops at
// the gate. Moved-from copies pass.
struct HoldAtGate {
  fixtures::JobGate* gate;
  explicit HoldAtGate(fixtures::JobGate* gate) : gate(gate) {}
  HoldAtGate(HoldAtGate&& other) noexcept : gate(std::exchange(other.gate, nullptr)) {}
  HoldAtGate(const HoldAtGate&) = delete;
  HoldAtGate& operator=(const HoldAtGate&) = delete;
  HoldAtGate& operator=(HoldAtGate&&) = delete;
  ~HoldAtGate() {
    if (gate != nullptr) {
      gate->arrive("promise");
    }
  }
};

QCoro::Task<> takeInto(QFuture<Counted> future, std::size_t* size, int* resumed) {
  Counted result = co_await take(std::move(future));
  ++*resumed;
  *size = result.values.size();
}

// Taking the result resets the future's shared state to "not finished"; the job's promise, when
// it goes afterwards on its worker, then cancels and finishes the spent future once more. The
// awaiting coroutine was resumed and is gone by then: that second "finished" must reach nobody.
TEST(BackgroundTest, APromiseDroppedAfterTheResultWasTakenResumesNothing) {
  fixtures::JobGate gate;
  auto job = run([hold = HoldAtGate(&gate)] { return Counted({1, 2, 3}); });
  std::size_t size = 0;
  int resumed = 0;
  takeInto(std::move(job), &size, &resumed);
  while (resumed == 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(size, 3u);

  gate.waitForArrivals(1); // the job is done; its promise is still held
  gate.open();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(-1)); // the promise has gone
  // Deliver what it reported from inside a nested event loop (as a nested await does), where
  // the watcher's own deferred deletion waits for the outer loop.
  QEventLoop nested;
  QMetaObject::invokeMethod(&nested, &QEventLoop::quit, Qt::QueuedConnection);
  nested.exec();
  QCoreApplication::processEvents();
  EXPECT_EQ(resumed, 1);
}

TEST(BackgroundTest, AGuardedAwaitGivesCancelledWhenItsGuardIsGone) {
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  auto guard = std::make_unique<QObject>();
  auto waiting = take(run([opened] {
                        opened.wait();
                        return 1;
                      }),
                      guard.get());
  guard.reset();
  gate.set_value();
  EXPECT_THROW(fixtures::await(std::move(waiting)), ostrel::Cancelled);

  auto kept = std::make_unique<QObject>();
  EXPECT_EQ(fixtures::await(take(run([] { return 2; }), kept.get())), 2);
}

TEST(BackgroundTest, ProgressCoalescesOnTheGuiThreadAndStopsWithItsContext) {
  auto context = std::make_unique<QObject>();
  std::vector<int> shown;
  std::vector<std::thread::id> shownOn;
  const Progress<int> progress(context.get(), [&](const int& done) {
    shown.push_back(done);
    shownOn.push_back(std::this_thread::get_id());
  });
  // The GUI thread turns no event loop while the job reports, so every report but the last is
  // replaced before it is shown.
  run([progress] {
    for (int i = 1; i <= 1000; ++i) {
      progress.report(i);
    }
  }).waitForFinished();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, std::vector<int>{1000});
  EXPECT_EQ(shownOn, std::vector<std::thread::id>{std::this_thread::get_id()});

  progress.report(1001);
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, std::vector<int>{1000});
}

} // namespace
