#pragma once

// The stand-in's stop, as something request handlers can wait on: a delayed answer waits at
// most its delay, a hanging one until the stop, so stopping never waits for a hostile mode.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace standin {

class StopSignal {
public:
  // Wakes every waiter; later waits return at once.
  void stop();
  // Makes the signal usable again for the next start.
  void reset();
  bool stopped() const;
  // Waits `duration` or until the stop; true when stopped.
  bool waitFor(std::chrono::milliseconds duration);
  void waitForStop();

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

} // namespace standin
