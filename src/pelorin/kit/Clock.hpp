#pragma once

// Time for the models: the current instant and timers. Every wait that a model times (the
// debounced preferences save, the self-clearing status line, preview delays) goes through a
// Clock handed to the model, so that tests can drive time with a ManualClock instead of
// sleeping. SteadyClock is the real one (std::chrono::steady_clock, which never jumps).
//
//   // A new request replaces the pending one:
//   timer_ = clock.schedule(350ms, this, [this] { savePreferences(); });
//   // In a coroutine; false when the token was cancelled first:
//   if (!co_await clock.sleep(120ms, token)) co_return;
//
// A clock, its timers and their context objects live on one thread (the GUI thread); actions run
// there, in deadline order, and must not throw.

#include "ostrel/base/Error.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelorin {

class Clock;

// A scheduled action. Destroying or reassigning the handle cancels the action if it has not run.
class Timer {
public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(Timer&& other) noexcept = default;
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      cancel();
      entry_ = std::move(other.entry_);
    }
    return *this;
  }

  void cancel();
  // Scheduled, not yet run and not cancelled.
  bool isPending() const;

private:
  friend class Clock;
  struct Entry {
    QPointer<QObject> context;
    bool bound = false; // made with a context: runs only while it exists
    std::function<void()> action;
    bool done = false; // ran or was cancelled
  };
  explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

  std::shared_ptr<Entry> entry_;
};

class Clock : public QObject {
public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  // Awaitable: resumes after the delay (true) or soon after the token is cancelled (false).
  class Sleep {
  public:
    Sleep(Clock& clock, Duration delay, ostrel::CancelToken token)
        : clock_(clock), delay_(delay), token_(std::move(token)) {}
    bool await_ready() const { return token_.cancelled(); }
    void await_suspend(std::coroutine_handle<> waiting);
    bool await_resume() const { return state_ != nullptr && state_->elapsed; }

  private:
    struct State {
      std::coroutine_handle<> waiting;
      bool done = false;
      bool elapsed = false;
      Timer timer;
      std::optional<std::stop_callback<std::function<void()>>> onCancel;
    };
    static void end(State& state, bool elapsed);

    Clock& clock_;
    Duration delay_;
    ostrel::CancelToken token_;
    std::shared_ptr<State> state_;
  };

  ~Clock() override;

  virtual TimePoint now() const = 0;

  // Runs `action` once `delay` has passed, unless the returned timer was cancelled or destroyed
  // first, or `context` (when given) was destroyed.
  [[nodiscard]] Timer schedule(Duration delay, QObject* context, std::function<void()> action);
  Sleep sleep(Duration delay, ostrel::CancelToken token = {}) {
    return Sleep(*this, delay, std::move(token));
  }

protected:
  // Runs every action whose deadline is at or before `instant`, earliest first (equal deadlines
  // in the order they were scheduled), including ones scheduled meanwhile.
  void runDue(TimePoint instant);
  std::optional<TimePoint> nextDeadline();
  // Called whenever the earliest deadline may have changed.
  virtual void deadlinesChanged() {}

private:
  std::multimap<TimePoint, std::shared_ptr<Timer::Entry>> queue_;
};

// The real clock: a precise single-shot QTimer armed for the earliest deadline.
class SteadyClock final : public Clock {
public:
  SteadyClock();
  TimePoint now() const override { return std::chrono::steady_clock::now(); }

private:
  void deadlinesChanged() override;

  QTimer timer_;
};

// The clock of tests: time stands still until advance() moves it.
class ManualClock final : public Clock {
public:
  explicit ManualClock(TimePoint start = TimePoint{}) : now_(start) {}
  TimePoint now() const override { return now_; }
  // Moves time forward by `step`, running each action due on the way at its own deadline (so an
  // action that schedules another sees the time it was due at).
  void advance(Duration step);

private:
  TimePoint now_;
};

} // namespace pelorin
