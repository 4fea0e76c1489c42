#include "pelorin/kit/Clock.hpp"

#include <QMetaObject>
#include <algorithm>

namespace pelorin {

void Timer::cancel() {
  if (entry_) {
    entry_->done = true;
    entry_->action = nullptr;
    entry_.reset();
  }
}

bool Timer::isPending() const {
  return entry_ && !entry_->done;
}

Clock::~Clock() = default;

Timer Clock::schedule(Duration delay, QObject* context, std::function<void()> action) {
  auto entry = std::make_shared<Timer::Entry>();
  entry->context = context;
  entry->bound = context != nullptr;
  entry->action = std::move(action);
  queue_.emplace(now() + std::max(delay, Duration::zero()), entry);
  deadlinesChanged();
  return Timer(std::move(entry));
}

std::optional<Clock::TimePoint> Clock::nextDeadline() {
  // Cancelled entries stay queued until their turn; drop those at the front.
  while (!queue_.empty() && queue_.begin()->second->done) {
    queue_.erase(queue_.begin());
  }
  if (queue_.empty()) {
    return std::nullopt;
  }
  return queue_.begin()->first;
}

void Clock::runDue(TimePoint instant) {
  while (!queue_.empty() && queue_.begin()->first <= instant) {
    // Held here, so that the action survives its timer being cancelled from inside it.
    const std::shared_ptr<Timer::Entry> entry = queue_.begin()->second;
    queue_.erase(queue_.begin());
    if (entry->done || (entry->bound && entry->context.isNull())) {
      continue;
    }
    entry->done = true;
    const std::function<void()> action = std::move(entry->action);
    action();
  }
  deadlinesChanged();
}

void Clock::Sleep::await_suspend(std::coroutine_handle<> waiting) {
  state_ = std::make_shared<State>();
  state_->waiting = waiting;
  State* state = state_.get();
  state_->timer = clock_.schedule(delay_, nullptr, [state] { end(*state, true); });
  // A stop callback runs on whichever thread cancels; the end is queued to the clock's thread.
  // A clock that is gone by then has nobody left to wake.
  std::weak_ptr<State> weak = state_;
  QPointer<Clock> clock = &clock_;
  state_->onCancel.emplace(token_.stopToken(), std::function<void()>([weak, clock] {
                             if (clock.isNull()) {
                               return;
                             }
                             QMetaObject::invokeMethod(
                                 clock.data(),
                                 [weak] {
                                   if (const auto state = weak.lock()) {
                                     end(*state, false);
                                   }
                                 },
                                 Qt::QueuedConnection);
                           }));
}

void Clock::Sleep::end(State& state, bool elapsed) {
  if (state.done) {
    return;
  }
  state.done = true;
  state.elapsed = elapsed;
  state.timer.cancel();
  // The resumed coroutine may finish and free `state`: nothing touches it afterwards.
  state.waiting.resume();
}

SteadyClock::SteadyClock() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { runDue(now()); });
}

void SteadyClock::deadlinesChanged() {
  const std::optional<TimePoint> next = nextDeadline();
  if (!next) {
    timer_.stop();
    return;
  }
  // Rounded up, so that the timer never fires before the deadline.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now());
  timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void ManualClock::advance(Duration step) {
  const TimePoint target = now_ + std::max(step, Duration::zero());
  for (std::optional<TimePoint> next = nextDeadline(); next && *next <= target;
       next = nextDeadline()) {
    now_ = std::max(now_, *next);
    runDue(now_);
  }
  now_ = target;
}

} // namespace pelorin
