#include "pelorin/kit/KeyedTask.hpp"

#include "fixtures/JobGate.hpp"
#include "pelorin/kit/Background.hpp"
#include "support/EventLoopWait.hpp"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using pelorin::KeyedTask;

// What one test's task handed on, and on which thread.
struct Delivered {
  std::vector<std::string> results;
  std::vector<std::exception_ptr> failures;
  bool offTheGuiThread = false;

  KeyedTask<int, std::string>::Done done() {
    return [this](std::string result) {
      offTheGuiThread = offTheGuiThread || QThread::currentThread() != qApp->thread();
      results.push_back(std::move(result));
    };
  }
  KeyedTask<int, std::string>::Failed failed() {
    return [this](std::exception_ptr failure) {
      offTheGuiThread = offTheGuiThread || QThread::currentThread() != qApp->thread();
      failures.push_back(failure);
    };
  }
};

// One body's run: its token, and whether it has come to its end.
struct BodyRun {
  ostrel::CancelToken token;
  bool ended = false;
};

// A body that does its work on the thread pool, held at `gate` under `label` there, and ends
// with `result` (or throws it as an OstrelError when `fails`). It never checks its token, so
// whatever is dropped is dropped by the KeyedTask.
QCoro::Task<std::string> gatedWork(fixtures::JobGate* gate, std::string label, std::string result,
                                   bool fails, BodyRun* run) {
  auto work = pelorin::Async::run([gate, label, result, fails] {
    gate->arrive(label);
    if (fails) {
      throw ostrel::OstrelError(result);
    }
    return result;
  });
  std::string value;
  try {
    value = co_await pelorin::Async::take(std::move(work));
  } catch (...) {
    run->ended = true;
    throw;
  }
  run->ended = true;
  co_return value;
}

// A body that raises Cancelled itself, the way a call cancelled by someone else ends.
QCoro::Task<std::string> cancelledByAnother(fixtures::JobGate* gate, BodyRun* run) {
  co_await gatedWork(gate, "call", "", false, run);
  throw ostrel::Cancelled();
}

auto body(fixtures::JobGate* gate, std::string label, std::string result, BodyRun* run,
          bool fails = false) {
  return [=](ostrel::CancelToken token) {
    run->token = token;
    return gatedWork(gate, label, result, fails, run);
  };
}

// An owner's task with what it was handed, and the gate its works wait at.
class KeyedTaskTest : public ::testing::Test {
protected:
  fixtures::JobGate gate;
  Delivered delivered;
  KeyedTask<int, std::string> task{delivered.done(), delivered.failed()};
};

TEST_F(KeyedTaskTest, ANewKeyCancelsTheRunningTaskAndItsLateResultIsDropped) {
  BodyRun first;
  BodyRun second;
  ASSERT_TRUE(task.start(1, body(&gate, "first", "old picture", &first)));
  gate.waitForArrivals(1);
  ASSERT_TRUE(task.start(2, body(&gate, "second", "new picture", &second)));
  gate.waitForArrivals(2);
  EXPECT_TRUE(first.token.cancelled());
  EXPECT_FALSE(second.token.cancelled());
  EXPECT_EQ(task.key(), 2);

  gate.open();
  ASSERT_TRUE(support::waitUntil([&] { return first.ended && second.ended; }));
  // Both works finished; only the current key's result came through, on the GUI thread.
  EXPECT_EQ(delivered.results, std::vector<std::string>{"new picture"});
  EXPECT_TRUE(delivered.failures.empty());
  EXPECT_FALSE(delivered.offTheGuiThread);
  EXPECT_FALSE(task.isRunning());
}

TEST_F(KeyedTaskTest, TheSameKeyKeepsItsRunningTaskAndStartsAfreshOnceItEnded) {
  BodyRun first;
  BodyRun again;
  ASSERT_TRUE(task.start(7, body(&gate, "first", "picture", &first)));
  EXPECT_FALSE(task.start(7, body(&gate, "again", "twice", &again)));
  EXPECT_TRUE(task.isRunning());
  EXPECT_FALSE(first.token.cancelled());
  gate.open();
  ASSERT_TRUE(support::waitUntil([&] { return first.ended; }));
  EXPECT_EQ(delivered.results, std::vector<std::string>{"picture"});
  EXPECT_EQ(gate.arrivals(), std::vector<std::string>{"first"});

  // Ended: the same key runs again (a view shown again with its attempt unchanged).
  ASSERT_TRUE(task.start(7, body(&gate, "again", "picture again", &again)));
  ASSERT_TRUE(support::waitUntil([&] { return again.ended; }));
  EXPECT_EQ(delivered.results, (std::vector<std::string>{"picture", "picture again"}));
}

TEST_F(KeyedTaskTest, CancelAndDestructionDeliverNothing) {
  auto owned = std::make_unique<KeyedTask<int, std::string>>(delivered.done(), delivered.failed());
  BodyRun stopped;
  BodyRun destroyed;
  ASSERT_TRUE(owned->start(1, body(&gate, "stopped", "hidden", &stopped)));
  owned->cancel();
  EXPECT_TRUE(stopped.token.cancelled());
  EXPECT_FALSE(owned->isRunning());
  // A cancelled task no longer holds its key: the same key starts a fresh one.
  ASSERT_TRUE(owned->start(1, body(&gate, "destroyed", "shown again", &destroyed)));
  gate.waitForArrivals(2);
  EXPECT_FALSE(destroyed.token.cancelled());
  owned.reset();
  EXPECT_TRUE(destroyed.token.cancelled());

  gate.open();
  ASSERT_TRUE(support::waitUntil([&] { return stopped.ended && destroyed.ended; }));
  EXPECT_TRUE(delivered.results.empty());
  EXPECT_TRUE(delivered.failures.empty());
}

TEST_F(KeyedTaskTest, FailuresOfTheCurrentTaskReachTheOwnerAsThemselves) {
  gate.open();
  BodyRun failing;
  ASSERT_TRUE(task.start(1, body(&gate, "failing", "无法读取照片", &failing, true)));
  ASSERT_TRUE(support::waitUntil([&] { return failing.ended; }));

  // A Cancelled the body raised while its own token stood is a failure like any other.
  BodyRun call;
  ASSERT_TRUE(task.start(2, [&](ostrel::CancelToken token) {
    call.token = token;
    return cancelledByAnother(&gate, &call);
  }));
  ASSERT_TRUE(support::waitUntil([&] { return call.ended && !task.isRunning(); }));

  ASSERT_EQ(delivered.failures.size(), 2u);
  EXPECT_TRUE(delivered.results.empty());
  EXPECT_FALSE(delivered.offTheGuiThread);
  try {
    std::rethrow_exception(delivered.failures[0]);
  } catch (const ostrel::OstrelError& error) {
    EXPECT_EQ(error.message, "无法读取照片");
  }
  EXPECT_THROW(std::rethrow_exception(delivered.failures[1]), ostrel::Cancelled);
}

TEST_F(KeyedTaskTest, ABodyThatNeedsNoWaitDeliversWithinStart) {
  ASSERT_TRUE(task.start(
      1, [](ostrel::CancelToken) -> QCoro::Task<std::string> { co_return "cached picture"; }));
  EXPECT_EQ(delivered.results, std::vector<std::string>{"cached picture"});
  EXPECT_FALSE(task.isRunning());
}

} // namespace
