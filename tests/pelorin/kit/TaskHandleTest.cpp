#include "pelorin/kit/TaskHandle.hpp"

#include "fixtures/Await.hpp"
#include "pelorin/kit/Clock.hpp"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using pelorin::ManualClock;
using pelorin::TaskHandle;

// A long job: one step every 10 ms of the clock, checking for cancellation between steps.
QCoro::Task<> stepForever(ostrel::CancelToken token, ManualClock* clock, int* steps) {
  for (;;) {
    co_await clock->sleep(10ms, token);
    token.check();
    ++*steps;
  }
}

QCoro::Task<> awaitEnd(std::shared_ptr<TaskHandle> task, int* ended) {
  co_await task->finished();
  ++*ended;
}

// The owner's field and a body that clears it at its end when it still holds its own handle.
struct Owner {
  std::shared_ptr<TaskHandle> localTask;
};

QCoro::Task<> nothingToDo(ostrel::CancelToken, Owner* owner, TaskHandle* self) {
  if (owner->localTask.get() == self) {
    owner->localTask.reset();
  }
  co_return;
}

QCoro::Task<> failLater(ManualClock* clock) {
  co_await clock->sleep(1ms);
  throw ostrel::OstrelError("导出失败");
}

TEST(TaskHandleTest, CancelEndsTheBodyAtItsNextCheckAndResumesEveryWaiter) {
  ManualClock clock;
  int steps = 0;
  auto task = std::make_shared<TaskHandle>();
  task->run(stepForever(task->token(), &clock, &steps));
  int ended = 0;
  awaitEnd(task, &ended);
  awaitEnd(task, &ended);

  clock.advance(35ms);
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(task->isFinished());

  task->cancel();
  EXPECT_TRUE(task->isCancelled());
  EXPECT_TRUE(task->token().cancelled());
  // The cancelled sleep ends on the clock's thread at the next turn of the event loop.
  QCoreApplication::processEvents();
  EXPECT_TRUE(task->isFinished());
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(task->failure(), nullptr);

  // Awaiting a finished task returns at once.
  awaitEnd(task, &ended);
  EXPECT_EQ(ended, 3);
}

TEST(TaskHandleTest, ABodyThatEndsAtOnceFindsItsHandleStoredAlready) {
  Owner owner;
  auto task = std::make_shared<TaskHandle>();
  owner.localTask = task;
  task->run(nothingToDo(task->token(), &owner, task.get()));
  EXPECT_TRUE(task->isFinished());
  EXPECT_EQ(owner.localTask, nullptr);
}

TEST(TaskHandleTest, AStrayFailureIsKeptInsteadOfVanishing) {
  ManualClock clock;
  auto task = std::make_shared<TaskHandle>();
  task->run(failLater(&clock));
  clock.advance(1ms);
  ASSERT_TRUE(task->isFinished());
  ASSERT_NE(task->failure(), nullptr);
  EXPECT_THROW(std::rethrow_exception(task->failure()), ostrel::OstrelError);
}

TEST(TaskHandleTest, TheHandleLivesUntilItsBodyHasFinished) {
  ManualClock clock;
  std::weak_ptr<TaskHandle> watched;
  {
    auto task = std::make_shared<TaskHandle>();
    watched = task;
    task->run(failLater(&clock));
  }
  EXPECT_FALSE(watched.expired());
  clock.advance(1ms);
  EXPECT_TRUE(watched.expired());
}

} // namespace
