#pragma once

// The stand-in's stop, as something request handlers can wait on: a delayed answer waits at
// most its delay, a hanging one until the stop, so stopping never waits for a hostile mode.
// Waits kept elsewhere (held requests) hear of the stop through the callbacks given to onStop.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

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
  // Calls `wake` after every stop (outside the signal's lock).
  void onStop(std::function<void()> wake);

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  std::vector<std::function<void()>> wakers_;
};

} // namespace standin
