// The cloud views' runner: one action at a time, a failure's text, no trace of a cancellation,
// and an owner that goes away in the middle of a request.
#include "pelorin/cloud/CloudOperation.hpp"

#include "fixtures/Await.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/kit/Async.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <QCoreApplication>
#include <QPromise>
#include <gtest/gtest.h>
#include <stdexcept>

using pelorin::CloudOperation;
using namespace std::chrono_literals;

namespace {

// An action that waits until the test lets it go, then ends with `failure` (if any).
class Gate {
public:
  // Counted inside the coroutine body, so 0 means the action was not entered at all, not merely
  // that it has yet to finish.
  int calls = 0;
  std::function<void()> failure;

  // The action keeps a bare `this`, so the gate has to outlive the run it is given to: the body
  // still reads `failure` after it resumes.
  CloudOperation::Action action() {
    return [this](ostrel::CancelToken token) { return pass(std::move(token)); };
  }
  void open() {
    // Before the action has reached its wait there is no promise and opening does nothing, so a
    // test has to call settle() between run() and open().
    if (promise_) {
      promise_->finish();
    }
  }

private:
  // The token is taken by value because the coroutine reads it after suspending; a reference could
  // outlive the caller's object.
  QCoro::Task<> pass(ostrel::CancelToken token) {
    ++calls;
    promise_.emplace(pelorin::Async::startedPromise<void>());
    co_await pelorin::Async::take(promise_->future());
    // Asked before `failure` runs, so a cancellation made during the wait comes ahead of the
    // prepared failure.
    token.check();
    if (failure) {
      failure();
    }
  }

  std::optional<QPromise<void>> promise_;
};

// Lets the queued start and the action's resumption run.
void settle() {
  // One pass is not enough to rely on, since handling one event may post the next: the start, the
  // resumption, then the end.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
  }
}

TEST(CloudOperationTest, OneActionAtATimeAndItsFailureUntilTheNextStarts) {
  CloudOperation operation;
  Gate first;
  Gate second;
  first.failure = [] { throw pelorin::CloudFailure("照片版本已更新"); };
  operation.run(first.action());
  // Busy holds as soon as run() returns, though the action itself is only called once the event
  // loop turns.
  EXPECT_TRUE(operation.busy());
  operation.run(second.action());
  settle();
  first.open();
  settle();
  // Checked after the first action has ended, so it also shows that the refused run was dropped
  // and not kept for later.
  EXPECT_EQ(second.calls, 0);
  EXPECT_FALSE(operation.busy());
  EXPECT_EQ(operation.message(), QStringLiteral("照片版本已更新"));

  // The next run clears the text at once, before its action ever suspends.
  operation.run(second.action());
  EXPECT_FALSE(operation.message());
  EXPECT_TRUE(operation.busy());
  settle();
  second.open();
  settle();
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(operation.busy());
  EXPECT_FALSE(operation.message());
}

TEST(CloudOperationTest, EachFailureBecomesItsText) {
  const struct {
    const char* name;
    std::function<void()> failure;
    // No value means no message at all. Texts of the account, response, core and file errors are
    // shown unchanged, without the 409 or ENOSPC beside them; a JsonError and foreign exceptions
    // get fixed sentences, so "expected object" stays hidden.
    std::optional<QString> text;
  } cases[] = {
      {"cancelled", [] { throw ostrel::Cancelled(); }, std::nullopt},
      {"json", [] { throw ostrel::JsonError("expected object"); },
       QStringLiteral("暂时无法读取内容")},
      {"response", [] { throw pelorin::AccountResponseError(409, "照片版本已更新"); },
       QStringLiteral("照片版本已更新")},
      {"account", [] { throw pelorin::AccountError("登录已过期，请重新登录"); },
       QStringLiteral("登录已过期，请重新登录")},
      {"core", [] { throw ostrel::OstrelError("上传任务无效"); }, QStringLiteral("上传任务无效")},
      {"file", [] { throw ostrel::FileError(ENOSPC, "无法写入“a.jpg”：磁盘已满"); },
       QStringLiteral("无法写入“a.jpg”：磁盘已满")},
      {"library", [] { throw std::runtime_error("basic_string::_M_create"); },
       QStringLiteral("操作未能完成，请重试")},
      {"not an exception", [] { throw 7; }, QStringLiteral("操作未能完成，请重试")},
  };
  for (const auto& c : cases) {
    CloudOperation operation;
    int busySignals = 0;
    QObject::connect(&operation, &CloudOperation::busyChanged, [&] { ++busySignals; });
    Gate gate;
    gate.failure = c.failure;
    operation.run(gate.action());
    settle();
    gate.open();
    settle();
    EXPECT_EQ(operation.message(), c.text) << c.name;
    EXPECT_FALSE(operation.busy()) << c.name;
    // One change to busy and one back, for a cancelled action as much as for a failed one.
    EXPECT_EQ(busySignals, 2) << c.name;
  }
}

TEST(CloudOperationTest, AnActionCancelledBeforeItStartsIsNeverCalled) {
  CloudOperation operation;
  Gate gate;
  operation.run(gate.action());
  // run() only queues the start, so a cancel before the next event loop turn still comes in time.
  operation.cancel();
  settle();
  EXPECT_EQ(gate.calls, 0);
  EXPECT_FALSE(operation.busy());
  EXPECT_FALSE(operation.message());

  // A runner gone before its action started never starts it either.
  auto gone = std::make_unique<CloudOperation>();
  gone->run(gate.action());
  // The queued start is still pending here and must not fire for the destroyed runner.
  gone.reset();
  settle();
  EXPECT_EQ(gate.calls, 0);
}

// GoogleTest refuses TEST and TEST_F in one suite, so the tests that need the service have a suite
// name of their own.
class CloudOperationServiceTest : public accounttest::AccountServiceTest {};

// A free function, because its parameters are copied into the coroutine frame; a coroutine
// lambda's captures would vanish with the lambda object.
QCoro::Task<> readMe(pelorin::Account* account, ostrel::CancelToken token) {
  co_await account->request(pelorin::ServiceCall(QStringLiteral("/api/auth/me"), token));
}

TEST_F(CloudOperationServiceTest, AnOwnerClosedDuringASlowAnswerEndsItWithoutATrace) {
  signedIn();
  // The answer comes one byte every 50 ms.
  hostile("path=/api/auth/me times=1 trickle=50");
  auto owner = std::make_unique<QObject>();
  // A child of `owner`, so resetting the owner deletes it and leaves this pointer dangling;
  // nothing below may use it.
  auto* operation = new CloudOperation(owner.get());
  int signals = 0;
  QObject::connect(operation, &CloudOperation::busyChanged, [&] { ++signals; });
  QObject::connect(operation, &CloudOperation::messageChanged, [&] { ++signals; });
  pelorin::Account* account = &this->account();
  operation->run([account](ostrel::CancelToken token) { return readMe(account, token); });
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = standin().journal().entriesFor("/api/auth/me");
    return !entries.empty() && entries.back().bodyBytesSent > 0;
  }));
  // Taken while the answer is trickling, so signals from the start are not counted as a trace of
  // the closing.
  const int before = signals;
  owner.reset();
  // The client hung up before the end of the answer.
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = standin().journal().entriesFor("/api/auth/me");
    return entries.back().delivery == standin::BodyDelivery::Closed;
  }));
  settle();
  EXPECT_EQ(signals, before);
  // Dropping the request must not sign the account out.
  EXPECT_TRUE(account->credentials());
}

} // namespace
