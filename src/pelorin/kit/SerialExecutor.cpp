#include "pelorin/kit/SerialExecutor.hpp"

#include <exception>
#include <future>
#include <pthread.h>
#include <stdexcept>

namespace pelorin {

SerialExecutor::SerialExecutor(const std::string& name) : thread_([this] { work(); }) {
  ::pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
}

SerialExecutor::~SerialExecutor() {
  if (isWorkerThread()) {
    // Joining itself is impossible and returning would leave queued jobs on a dead object.
    std::terminate();
  }
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialExecutor::enqueue(std::unique_ptr<Work> job) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialExecutor::drain() {
  if (isWorkerThread()) {
    throw std::logic_error("SerialExecutor::drain() on its own worker would wait for itself");
  }
  // A marker behind everything queued so far: the queue is serial, so when it has run, so has
  // everything before it. Only the marker wakes this thread, not every job on the way.
  // The job owns the promise, so nothing of it lives on this stack while the worker sets it.
  std::promise<void> marker;
  std::future<void> reached = marker.get_future();
  post([marker = std::move(marker)]() mutable noexcept { marker.set_value(); });
  reached.wait();
}

void SerialExecutor::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;
    }
    std::unique_ptr<Work> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job->run();
    // The job's captures go away outside the lock: their destructors may queue more work.
    job.reset();
    lock.lock();
  }
}

} // namespace pelorin
