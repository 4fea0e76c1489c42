#pragma once

// A task bound to a key: the one load a model runs for what it shows now (the picture of one
// attempt, the page of one listing). Starting it with another key cancels the running task
// through its token and drops whatever that task still delivers; destroying the KeyedTask
// cancels too. Outcomes reach the owner on the GUI thread, and only while their task is the
// current one, so an owner never sees the result of a key it has moved on from.
//
//   KeyedTask<int, QImage> load_{[this](QImage image) { show(std::move(image)); },
//                                [this](std::exception_ptr failure) { fail(failure); }};
//   load_.start(attempt_, [source = source_](ostrel::CancelToken token) {
//     return fetch(source, std::move(token));   // a coroutine function (Async.hpp, rule 2)
//   });
//
// Starting with the key of the task that is running keeps that task; once it has ended
// (delivered, failed, or cancelled) the same key starts a fresh one, so an owner that stopped
// its task (a view hidden) starts it again with an unchanged key (the view shown again).
//
// The body is a coroutine that resumes on the GUI thread after each suspension (it awaits
// futures with Async::take) and, as every coroutine here, checks its token after each co_await
// before it touches its owner. It starts eagerly: a body that needs no wait delivers within
// start(). Its result goes to `done`, its failure to `failed` — Cancelled included when the
// body raised it while its own token was not cancelled (a call it made was cancelled by someone
// else, such as a sign-out). Once the token is cancelled nothing is delivered.
//
// Each run is a TaskHandle (TaskHandle.hpp), which keeps itself alive until its body has ended.
// GUI thread only.

#include "pelorin/kit/TaskHandle.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pelorin {

template <class Key, class Result> class KeyedTask {
public:
  using Done = std::function<void(Result)>;
  using Failed = std::function<void(std::exception_ptr)>;

  KeyedTask(Done done, Failed failed) : done_(std::move(done)), failed_(std::move(failed)) {}
  ~KeyedTask() { cancel(); }
  KeyedTask(const KeyedTask&) = delete;
  KeyedTask& operator=(const KeyedTask&) = delete;

  // Runs `body(token)` (a callable returning QCoro::Task<Result>) for `key`, cancelling the
  // task of another key first. Returns false, calling nothing, when a task for `key` runs
  // already.
  template <class Body> bool start(const Key& key, Body body) {
    if (isRunning() && key_ == key) {
      return false;
    }
    cancel();
    key_ = key;
    auto task = std::make_shared<TaskHandle>();
    running_ = task;
    QCoro::Task<Result> work = body(task->token());
    task->run(deliver(task, std::move(work), done_, failed_));
    return true;
  }

  // Cancels the running task; nothing of it is delivered any more.
  void cancel() {
    if (running_) {
      running_->cancel();
    }
  }

  // A task runs: started, neither ended nor cancelled.
  bool isRunning() const { return running_ && !running_->isFinished() && !running_->isCancelled(); }
  // The key of the last task started; none before the first.
  const std::optional<Key>& key() const { return key_; }

private:
  // Awaits the body and hands its outcome on, unless the task was cancelled meanwhile. The
  // callbacks are copies, so delivery never reaches into a KeyedTask that is gone (and a gone
  // KeyedTask has cancelled its task anyway).
  static QCoro::Task<> deliver(std::shared_ptr<TaskHandle> task, QCoro::Task<Result> body,
                               Done done, Failed failed) {
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
      result.emplace(co_await std::move(body));
    } catch (...) {
      failure = std::current_exception();
    }
    if (task->isCancelled()) {
      co_return;
    }
    if (failure) {
      failed(failure);
    } else {
      done(std::move(*result));
    }
  }

  Done done_;
  Failed failed_;
  std::optional<Key> key_;
  std::shared_ptr<TaskHandle> running_;
};

} // namespace pelorin
