#pragma once

// Work off the GUI thread on Qt's global thread pool, for jobs that need no serial owner
// (capture reading, export, file audit, backup verification). Results come back as a future
// (await it with Async::take); progress comes back through Progress, a queued call to the GUI
// thread that is dropped once its context object is gone.
//
//   Progress<int> progress(this, [this](int done) { setCompleted(done); });
//   auto auditing = Async::run([progress, token, files] {
//     return audit(files, token, progress);   // calls progress.report(n) as it goes
//   });
//   auto found = co_await Async::take(std::move(auditing), this);   // (rule 7 in Async.hpp)

#include "pelorin/kit/Async.hpp"

#include <QRunnable>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace pelorin {
namespace Async {

namespace detail {

// A pool job that owns its body (which may be move-only, such as one holding a QPromise).
template <class F> class PoolJob final : public QRunnable {
public:
  explicit PoolJob(F body) : body_(std::move(body)) { setAutoDelete(true); }
  void run() override { body_(); }

private:
  F body_;
};

} // namespace detail

// Runs `job` on `pool` and returns the future of its result; an exception thrown by the job is
// kept as itself (unlike a bare QtConcurrent::run, which wraps it). A pool of its own bounds how
// many jobs of one kind run at once (the decoding of downloaded pictures).
template <class F> auto run(QThreadPool& pool, F job) -> QFuture<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  QPromise<T> promise = startedPromise<T>();
  QFuture<T> future = promise.future();
  auto body = [promise = std::move(promise), job = std::move(job)]() mutable {
    fulfil(promise, job);
  };
  pool.start(new detail::PoolJob<decltype(body)>(std::move(body)));
  return future;
}

// Runs `job` on the global thread pool.
template <class F> auto run(F job) -> QFuture<std::invoke_result_t<F&>> {
  return run(*QThreadPool::globalInstance(), std::move(job));
}

} // namespace Async

// Progress of work running off the GUI thread: reported from any thread, shown on the GUI
// thread by `show`, and only while the context object exists. Reports coalesce: while one call
// is queued, newer values replace its value, so a fast loop costs at most one queued call per
// turn of the GUI's event loop and `show` always sees the latest value. Cheap to copy; copies
// share one queue.
template <class P> class Progress {
public:
  Progress(QObject* context, std::function<void(const P&)> show)
      : receiver_(context), state_(std::make_shared<State>()) {
    state_->show = std::move(show);
  }

  void report(P value) const {
    bool queued = false;
    {
      const std::lock_guard lock(state_->mutex);
      queued = state_->latest.has_value();
      state_->latest = std::move(value);
    }
    if (!queued) {
      receiver_.post([state = state_] { showLatest(*state); });
    }
  }

private:
  struct State {
    std::mutex mutex;
    std::optional<P> latest;
    std::function<void(const P&)> show;
  };

  static void showLatest(State& state) {
    std::optional<P> value;
    {
      const std::lock_guard lock(state.mutex);
      value.swap(state.latest);
    }
    if (value) {
      state.show(*value);
    }
  }

  Receiver receiver_;
  std::shared_ptr<State> state_;
};

} // namespace pelorin
