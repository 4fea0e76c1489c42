#pragma once

// The async toolkit of the application layer. Models and views live on the GUI thread; work
// that would block it runs elsewhere and its results come back to it:
//
//   - SerialExecutor (SerialExecutor.hpp): one worker thread with a FIFO queue, for state that
//     one thread owns (the catalog connection). Jobs are posted, or submitted for a QFuture.
//   - Async::run (Background.hpp): one job on Qt's global thread pool, or on a pool of its
//     own, for a QFuture.
//   - Async::take (here): awaits a QFuture from a coroutine and moves its result out.
//   - Receiver (here) and Progress (Background.hpp): queued calls from any thread to the GUI
//     thread, dropped when their context object is gone.
//   - TaskHandle (TaskHandle.hpp): a long, cancellable job held in a model's field.
//   - Clock (Clock.hpp): time and timers, injectable so that tests drive time themselves.
//
// Rules for every coroutine of the application. A QCoro::Task starts eagerly: calling a
// coroutine runs its body on the caller's thread up to its first suspension.
//
//   1. A coroutine nobody awaits (started from a slot, a timer or a menu command) catches
//      everything, its own failures and Cancelled alike. An exception escaping it is stored in
//      a task that nobody reads, and vanishes.
//   2. No capturing lambda coroutines. A lambda's captures live in the lambda object, which is
//      usually gone after the first suspension. Write a function or member coroutine that takes
//      its inputs as parameters (they are moved into the coroutine's frame); a plain lambda may
//      call it.
//   3. Large results (photo lists, images) are moved or shared, never copied through co_await:
//      await futures with Async::take, which moves the result out of the future. QCoro's own
//      `co_await future` copies it.
//   4. A coroutine never outlives its object: after each co_await it checks a guard (a QPointer,
//      a generation counter, its task's token) before it touches the object again.
//   5. Failures keep their type across threads: a job's exception is stored with
//      std::current_exception() and rethrown as itself to whoever awaits the future, so
//      OstrelError, Cancelled and the other error types can be caught by type.
//   6. Work off the GUI thread never waits for the GUI thread: no blocking queued calls, no
//      locks shared with models. It reports through futures, Receiver and Progress.
//   7. No lambda or braced aggregate made inside a co_await expression: GCC 12 destroys the
//      members of such a temporary twice (`co_await Async::take(Async::run([files] {...}))`
//      frees `files` twice). Make the job, or its future, in a statement of its own:
//        auto found = Async::run([files] { return audit(files); });
//        auto groups = co_await Async::take(std::move(found), this);
//   8. No QFuture::then() on a future that another thread may be finishing: the toolkit's
//      continuations race that thread (a context destroyed meanwhile is still called, and a
//      continuation attached just as the worker finishes crashed in its own promise). Await
//      it, watch it with a QFutureWatcher, or have the job itself report through a Receiver.

#include "ostrel/base/Error.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

namespace pelorin {

// Where work running off the GUI thread sends its results. Made on the GUI thread from a context
// object, copied freely to any thread, and used from there to queue calls that run on the GUI
// thread, but only while the context object still exists: a destroyed receiver gets nothing.
// (The call is queued to the application object and checks the context there, on the thread
// where the context dies, so the check cannot race with its destruction.)
class Receiver {
public:
  // `context` lives on the GUI thread; nullptr makes a receiver that drops every call.
  explicit Receiver(QObject* context) : context_(context) {}

  // Queues `call` (a callable without arguments) for the GUI thread. Safe from any thread.
  template <class F> void post(F call) const {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
      return;
    }
    QMetaObject::invokeMethod(
        application,
        [context = context_, call = std::move(call)]() mutable {
          if (context) {
            call();
          }
        },
        Qt::QueuedConnection);
  }

  bool isAlive() const { return !context_.isNull(); }

private:
  QPointer<QObject> context_;
};

namespace Async {

// Runs `job` and settles `promise` with its result or its exception, kept as itself; then
// finishes the promise. The one place where work started by the toolkit reports its outcome.
template <class T, class F> void fulfil(QPromise<T>& promise, F& job) noexcept {
  try {
    if constexpr (std::is_void_v<T>) {
      job();
    } else {
      promise.addResult(job());
    }
  } catch (...) {
    promise.setException(std::current_exception());
  }
  promise.finish();
}

// A future whose promise is started, for a job that settles it later with `fulfil`.
template <class T> QPromise<T> startedPromise() {
  QPromise<T> promise;
  promise.start();
  return promise;
}

namespace detail {

// Suspends the awaiting coroutine until the future has finished, then resumes it on the thread
// it was suspended on (through a watcher on that thread's event loop), exactly once.
//
// A future can report "finished" twice: QFuture::takeResult() resets the shared state to "not
// finished", and the job's QPromise, destroyed on its worker after that, then cancels and
// finishes the spent future again. By then the awaiting coroutine has run on and its frame may
// be gone, so the watcher is cut off from its signals before the coroutine is resumed; its
// deletion is deferred (it is inside its own signal) and drops the events still queued for it.
template <class T> class FinishedFuture {
public:
  explicit FinishedFuture(QFuture<T> future) : future_(std::move(future)) {}

  bool await_ready() const { return future_.isFinished(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    auto* watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
      const std::coroutine_handle<> resumed = waiting;
      watcher->disconnect();
      watcher->deleteLater();
      resumed.resume();
    });
    watcher->setFuture(future_);
  }
  void await_resume() const {}

private:
  QFuture<T> future_;
};

} // namespace detail

// Awaits `future` and gives its result by moving it out of the future (the future is spent
// afterwards). A job's exception is rethrown as itself. With a `guard`, the awaiting coroutine
// gets Cancelled instead of the result when the guard object was destroyed meanwhile, so that
// it never works on a dead object. A future whose promise was dropped unfulfilled also gives
// Cancelled.
template <class T> QCoro::Task<T> take(QFuture<T> future, QPointer<QObject> guard = nullptr) {
  const bool guarded = !guard.isNull();
  detail::FinishedFuture<T> finished(future);
  co_await finished;
  if (guarded && guard.isNull()) {
    throw ostrel::Cancelled();
  }
  // Finished already: this only rethrows the job's exception, if it had one.
  future.waitForFinished();
  if constexpr (std::is_void_v<T>) {
    if (future.isCanceled()) {
      throw ostrel::Cancelled();
    }
  } else {
    if (future.resultCount() == 0) {
      throw ostrel::Cancelled();
    }
    co_return future.takeResult();
  }
}

} // namespace Async
} // namespace pelorin
