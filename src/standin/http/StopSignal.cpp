/*
 * A flag that wakes waiting threads and runs registered callbacks when set. It stays set until
 * reset, which keeps the callbacks for the next stop.
 */
#include "standin/http/StopSignal.hpp"

namespace standin {

void StopSignal::stop() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Copied so the callbacks run without the lock; one that asked stopped() while it was held
    // would deadlock.
    wakers = wakers_;
  }
  changed_.notify_all();
  for (const auto& wake : wakers) {
    wake();
  }
}

void StopSignal::onStop(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wakers_.push_back(std::move(wake));
}

void StopSignal::reset() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

bool StopSignal::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool StopSignal::waitFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [&] { return stopped_; });
}

void StopSignal::waitForStop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_; });
}

} // namespace standin
