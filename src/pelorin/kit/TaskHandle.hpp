#pragma once

// The handle of a long, cancellable job held in a model's field (the workspace's local task and
// export task): a stop source with its CancelToken, and an awaitable "finished".
//
// QCoro tasks start eagerly, so the handle must be stored before the body starts: a body that
// ends at once (nothing to do, an early failure) clears the field at its end, and that must come
// after the field was set, not before. The token is taken from the handle, which forces the
// order:
//
//   auto task = std::make_shared<TaskHandle>();
//   localTask_ = task;                               // 1. stored
//   task->run(scan(task->token(), std::move(urls)));  // 2. the body starts here
//
// where `scan` is a coroutine that, at its end, clears `localTask_` if it still holds `task`.
// The handle keeps itself alive until the body has finished. GUI thread only, except cancel()
// and isCancelled(), which any thread may call.

#include "pelorin/kit/Async.hpp"

#include <coroutine>
#include <exception>
#include <memory>
#include <stop_token>
#include <vector>

namespace pelorin {

class TaskHandle : public std::enable_shared_from_this<TaskHandle> {
public:
  // Suspends until the body has finished; returns at once when it has.
  class Finished {
  public:
    explicit Finished(std::shared_ptr<TaskHandle> task) : task_(std::move(task)) {}
    bool await_ready() const { return task_->finished_; }
    void await_suspend(std::coroutine_handle<> waiting) { task_->waiting_.push_back(waiting); }
    void await_resume() const {}

  private:
    std::shared_ptr<TaskHandle> task_;
  };

  TaskHandle() = default;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;

  // The token the body checks between items; cancel() makes its check() throw Cancelled.
  ostrel::CancelToken token() const { return ostrel::CancelToken(stop_.get_token()); }
  void cancel() { stop_.request_stop(); }
  bool isCancelled() const { return stop_.stop_requested(); }

  // Takes over the running body (the task its coroutine returned). The handle must be owned by a
  // std::shared_ptr. Call once.
  void run(QCoro::Task<> body);

  bool isFinished() const { return finished_; }
  Finished finished() { return Finished(shared_from_this()); }
  // An exception other than Cancelled that escaped the body (bodies report their own failures;
  // this keeps a stray one from vanishing). Null when the body ended normally or was cancelled.
  std::exception_ptr failure() const { return failure_; }

private:
  // Awaits the body, catching everything (nobody awaits this coroutine), then resumes the
  // coroutines waiting for the end.
  static QCoro::Task<> watch(std::shared_ptr<TaskHandle> self, QCoro::Task<> body);
  void finish();

  std::stop_source stop_;
  bool finished_ = false;
  std::exception_ptr failure_;
  std::vector<std::coroutine_handle<>> waiting_;
};

} // namespace pelorin
