/*
 * Exercises SerialExecutor, which runs jobs one after another on a single worker thread. Jobs
 * enter through post, which reports nothing back, or through submit, whose future a coroutine
 * awaits with take and which carries a result or an exception. The tests follow both routes and
 * check order, thread, failures, drain and destruction. The last one covers the way back, where
 * Receiver queues calls from the worker to the GUI thread and drops those whose target has gone.
 */
#include "pelorin/kit/SerialExecutor.hpp"

#include "fixtures/Await.hpp"

#include <QCoreApplication>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using pelorin::Receiver;
using pelorin::SerialExecutor;
using pelorin::Async::take;

// A failure type of the application's own, to show that types the toolkit never heard of keep
// their identity too.
struct DiskFull {
  int missingBytes = 0;
};

// Turns the type of a failure into text, so one table can check them all. An exception sliced or
// wrapped on its way from the worker would land in another branch or lose its message.
QCoro::Task<std::string> messageOfAwaitedFailure(QFuture<int> future) {
  try {
    co_await take(std::move(future));
  } catch (const ostrel::OstrelError& error) {
    co_return "OstrelError: " + error.message;
  } catch (const ostrel::Cancelled&) {
    co_return "Cancelled";
  } catch (const std::logic_error& error) {
    co_return std::string("logic_error: ") + error.what();
  } catch (const DiskFull& error) {
    co_return "DiskFull: " + std::to_string(error.missingBytes);
  } catch (...) {
    co_return "something else";
  }
  co_return "no failure";
}

TEST(SerialExecutorTest, RunsPostedAndSubmittedJobsInQueueOrderOnOneWorkerThread) {
  SerialExecutor executor("test-serial");
  std::vector<int> order; // touched only by the worker
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 100; ++i) {
    if (i % 2 == 0) {
      executor.post([&order, &threads, i]() noexcept {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    } else {
      (void)executor.submit([&order, &threads, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        return i;
      });
    }
  }
  // Queued last, so the copy is made on the worker after all hundred jobs. Awaiting it also means
  // the worker has finished with threads, which the test reads below without a lock.
  const auto seen = fixtures::await(take(executor.submit([&order] { return order; })));

  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) {
    expected[i] = i;
  }
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(threads.size(), 100u);
  for (const auto& id : threads) {
    EXPECT_EQ(id, threads.front());
  }
  // Jobs must not run inline on the thread that queued them.
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialExecutorTest, SubmittedFailuresReachTheAwaitingCoroutineAsThemselves) {
  SerialExecutor executor("test-serial");
  struct Case {
    const char* name;
    std::function<int()> job;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"result", [] { return 7; }, "no failure"},
      {"ostrel error", []() -> int { throw ostrel::OstrelError("图库无法更新"); },
       "OstrelError: 图库无法更新"},
      {"cancelled", []() -> int { throw ostrel::Cancelled(); }, "Cancelled"},
      {"standard", []() -> int { throw std::logic_error("bad state"); }, "logic_error: bad state"},
      {"own type, not derived from std::exception", []() -> int { throw DiskFull{4096}; },
       "DiskFull: 4096"},
  };
  for (const Case& c : cases) {
    // The job starts on the worker and its exception is rethrown at co_await on the awaiting side,
    // hence the failure crosses threads here.
    EXPECT_EQ(fixtures::await(messageOfAwaitedFailure(executor.submit(c.job))), c.expected)
        << c.name;
  }
}

TEST(SerialExecutorTest, VoidJobsReportTheirFailureToo) {
  SerialExecutor executor("test-serial");
  int runs = 0;
  fixtures::await(take(executor.submit([&runs] { ++runs; })));
  EXPECT_EQ(runs, 1);
  // A void job has no result to carry, but its future must still bring the exception.
  EXPECT_THROW(fixtures::await(take(executor.submit([] { throw ostrel::OstrelError("x"); }))),
               ostrel::OstrelError);
}

TEST(SerialExecutorTest, DrainWaitsForEveryJobQueuedBeforeItAndRefusesOnTheWorker) {
  SerialExecutor executor("test-serial");
  std::atomic<int> done = 0;
  for (int i = 0; i < 1000; ++i) {
    // Relaxed order is enough for counting; the count is read only after drain has waited for
    // these jobs.
    executor.post([&done]() noexcept { done.fetch_add(1, std::memory_order_relaxed); });
  }
  executor.drain();
  EXPECT_EQ(done.load(), 1000);

  // On the worker drain would wait for the very job that called it, forever. It throws instead,
  // and the error reaches the test through the job's future.
  auto selfDrain = executor.submit([&executor] { executor.drain(); });
  EXPECT_THROW(fixtures::await(take(std::move(selfDrain))), std::logic_error);
}

TEST(SerialExecutorTest, DestructionFinishesEverythingQueuedThenJoins) {
  std::promise<void> gate;
  std::atomic<int> done = 0;
  auto executor = std::make_unique<SerialExecutor>("test-serial");
  // unique_ptr::reset clears its pointer before deleting the object, so a job that runs during
  // destruction could not reach the executor through executor.
  SerialExecutor* raw = executor.get();
  auto opened = gate.get_future().share();
  // Holds the worker until the gate opens, so the hundred jobs pile up in the queue first. The
  // future is shared because a plain one cannot be copied into the job.
  executor->post([opened]() noexcept { opened.wait(); });
  for (int i = 0; i < 100; ++i) {
    executor->post([&done, raw]() noexcept {
      // Jobs queued by jobs while the executor is being destroyed still run.
      if (done.fetch_add(1) == 0) {
        raw->post([&done]() noexcept { done.fetch_add(1000); });
      }
    });
  }
  gate.set_value();
  executor.reset();
  // 100 jobs add 1 each and the one queued by a job adds 1000. Reading the total right after reset
  // is enough, because the destructor has joined the worker.
  EXPECT_EQ(done.load(), 1100);
}

TEST(SerialExecutorTest, TheWorkerNeverWaitsForTheGuiThread) {
  SerialExecutor executor("test-serial");
  auto context = std::make_unique<QObject>();
  auto gone = std::make_unique<QObject>();
  std::thread::id deliveredOn;
  // Plain ints will do: the worker only queues the calls that raise them, and they run on this
  // thread.
  int delivered = 0;
  int deliveredToGone = 0;
  const Receiver receiver(context.get());
  const Receiver goneReceiver(gone.get());
  for (int i = 0; i < 3; ++i) {
    executor.post([&, receiver, goneReceiver]() noexcept {
      receiver.post([&] {
        deliveredOn = std::this_thread::get_id();
        ++delivered;
      });
      goneReceiver.post([&] { ++deliveredToGone; });
    });
  }
  // The GUI thread blocks here while the worker queues calls to it: the worker must not wait.
  executor.drain();
  // The worker is done, yet nothing has been delivered: the calls wait for this thread's event
  // loop.
  EXPECT_EQ(delivered, 0);
  // Destroyed while its three calls are still queued. They have to be dropped, not run, when
  // events are processed next.
  gone.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 3);
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
  EXPECT_EQ(deliveredToGone, 0);
}

} // namespace
