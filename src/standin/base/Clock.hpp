#pragma once

// Time as the service sees it: milliseconds since the Unix epoch, read through a clock the
// configuration supplies, so tests move time forward (token expiry, the login throttle window)
// without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace standin {

using Millis = std::int64_t;
using Clock = std::function<Millis()>;

// The system's wall clock.
Clock systemClock();

// A clock that stands still until a test moves it. Copies of `clock()` share its time.
class ManualClock {
public:
  explicit ManualClock(Millis start);
  Millis now() const { return now_->load(); }
  void advance(std::chrono::milliseconds by) { now_->fetch_add(by.count()); }
  Clock clock() const;

private:
  std::shared_ptr<std::atomic<Millis>> now_;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC: the one timestamp form of every answer.
std::string formatTimestamp(Millis time);

} // namespace standin
