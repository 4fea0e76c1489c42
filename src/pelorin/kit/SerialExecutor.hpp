#pragma once

// One worker thread with a FIFO queue: the owner of state that only one thread may touch at a
// time (the catalog connection). Jobs run one after another, in the order they were queued,
// from whichever threads queued them.
//
//   executor.post([...]() noexcept { ... });          // fire and forget
//   QFuture<int> f = executor.submit([...] { ... });   // result or exception, kept as itself
//   int n = co_await Async::take(std::move(f));        // awaited on the GUI thread
//
// The worker never waits for the GUI thread: jobs report through futures and Receiver. The
// queue is unbounded; jobs capture their inputs by value.

#include "pelorin/kit/Async.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace pelorin {

class SerialExecutor {
public:
  // Starts the worker thread. `name` names the thread for debuggers and profilers (the system
  // keeps 15 bytes of it).
  explicit SerialExecutor(const std::string& name);
  // Runs every job queued so far, and whatever those jobs queue in turn, then joins the worker.
  // Must not run on the worker itself.
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Queues `job`, which promises not to throw (declare the lambda noexcept): nobody awaits it,
  // so it must catch and report its own failures.
  template <class F> void post(F job) {
    static_assert(std::is_nothrow_invocable_v<F&>,
                  "a posted job catches its own failures: declare it noexcept");
    enqueue(std::make_unique<Job<F>>(std::move(job)));
  }

  // Queues `job` and returns the future of its result. An exception thrown by the job is stored
  // as itself and rethrown to whoever takes the result.
  template <class F> auto submit(F job) -> QFuture<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    QPromise<T> promise = Async::startedPromise<T>();
    QFuture<T> future = promise.future();
    post([promise = std::move(promise), job = std::move(job)]() mutable noexcept {
      Async::fulfil(promise, job);
    });
    return future;
  }

  // Blocks the calling thread until every job queued before the call has finished. Called on
  // the worker it would wait for itself: it refuses with std::logic_error instead.
  void drain();

  // Whether the calling thread is this executor's worker.
  bool isWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
  struct Work {
    virtual ~Work() = default;
    virtual void run() noexcept = 0;
  };
  template <class F> struct Job final : Work {
    explicit Job(F body) : body(std::move(body)) {}
    void run() noexcept override { body(); }
    F body;
  };

  void enqueue(std::unique_ptr<Work> job);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_; // the worker: a job was queued, or stop
  std::deque<std::unique_ptr<Work>> queue_;
  bool stopping_ = false;
  // Last, so that everything above exists before the worker starts.
  std::thread thread_;
};

} // namespace pelorin
