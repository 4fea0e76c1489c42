/*
 * Exercises delayed actions and coroutine sleeps on a clock moved by hand, and plain actions on
 * one driven by the Qt event loop. On the manual clock, actions run inside advance and log the
 * clock's own time, so exact milliseconds can be compared. The Timer returned by schedule owns the
 * pending action, so each test keeps it in a local for as long as the action should stay due.
 */
#include "pelorin/kit/Clock.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using pelorin::Clock;
using pelorin::ManualClock;
using pelorin::SteadyClock;
using pelorin::Timer;

// Stamps each entry with the clock's reading in milliseconds since its epoch, so an action run at
// 10 ms reads "first@10".
struct Log {
  ManualClock* clock;
  std::vector<std::string> entries;

  void add(const std::string& what) {
    const auto at =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch());
    entries.push_back(what + "@" + std::to_string(at.count()));
  }
};

// A QCoro task starts at once and runs on when its returned Task is discarded, so the tests call
// this without awaiting it. The clock and outcomes must outlive the sleep.
QCoro::Task<> sleeper(Clock* clock, Clock::Duration delay, ostrel::CancelToken token,
                      std::vector<std::string>* outcomes) {
  const bool elapsed = co_await clock->sleep(delay, token);
  outcomes->push_back(elapsed ? "elapsed" : "cancelled");
}

TEST(ClockTest, ManualTimeRunsDueActionsInDeadlineOrderEachAtItsOwnTime) {
  ManualClock clock;
  Log log{&clock, {}};
  Timer later = clock.schedule(30ms, nullptr, [&] { log.add("later"); });
  Timer chained;
  Timer first = clock.schedule(10ms, nullptr, [&] {
    log.add("first");
    // Scheduled while running: due 15 ms after the time this action was due at.
    chained = clock.schedule(15ms, nullptr, [&] { log.add("chained"); });
  });
  Timer same = clock.schedule(10ms, nullptr, [&] { log.add("same deadline, scheduled second"); });

  clock.advance(9ms);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(first.isPending());
  // One step from 9 to 109 ms, yet the entries read 10, 25 and 30: now() shows each action's
  // deadline while it runs. The chained action, due at 10 + 15 = 25, still runs within this
  // advance and before the one due at 30.
  clock.advance(100ms);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"first@10", "same deadline, scheduled second@10",
                                                   "chained@25", "later@30"}));
  EXPECT_FALSE(first.isPending());
  EXPECT_EQ(clock.now().time_since_epoch(), 109ms);
}

TEST(ClockTest, CancelledReplacedAndOrphanedTimersNeverRun) {
  ManualClock clock;
  Log log{&clock, {}};
  Timer cancelled = clock.schedule(5ms, nullptr, [&] { log.add("cancelled"); });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.isPending());

  // The debounce pattern: a new request replaces the pending one.
  Timer debounce = clock.schedule(350ms, nullptr, [&] { log.add("save 1"); });
  clock.advance(200ms);
  // Assigning over the Timer drops "save 1" with 150 ms left; the replacement is due at 200 + 350
  // = 550 ms.
  debounce = clock.schedule(350ms, nullptr, [&] { log.add("save 2"); });

  {
    Timer dropped = clock.schedule(5ms, nullptr, [&] { log.add("dropped"); });
  }

  auto context = std::make_unique<QObject>();
  Timer orphaned = clock.schedule(5ms, context.get(), [&] { log.add("orphaned"); });
  // The Timer is still held here; the loss of its context alone must stop the action.
  context.reset();

  clock.advance(1s);
  EXPECT_EQ(log.entries, std::vector<std::string>{"save 2@550"});
}

TEST(ClockTest, SleepResumesAfterItsDelayOrSoonAfterCancellation) {
  ManualClock clock;
  std::vector<std::string> outcomes;
  std::stop_source stop;
  sleeper(&clock, 100ms, {}, &outcomes);
  sleeper(&clock, 1h, ostrel::CancelToken(stop.get_token()), &outcomes);

  clock.advance(99ms);
  EXPECT_TRUE(outcomes.empty());
  clock.advance(1ms);
  EXPECT_EQ(outcomes, std::vector<std::string>{"elapsed"});

  stop.request_stop();
  // The clock stays at 100 ms: a turn of the event loop, not time, lets the cancelled sleep
  // finish.
  QCoreApplication::processEvents();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"elapsed", "cancelled"}));

  // A token cancelled before the wait does not wait at all.
  sleeper(&clock, 1h, ostrel::CancelToken(stop.get_token()), &outcomes);
  // No events are processed before this check, so the sleeper must have finished within its own
  // call.
  EXPECT_EQ(outcomes.back(), "cancelled");
  EXPECT_EQ(outcomes.size(), 3u);
}

TEST(ClockTest, TheSteadyClockRunsActionsFromTheEventLoopNoSoonerThanDue) {
  SteadyClock clock;
  QEventLoop loop;
  const auto start = clock.now();
  Clock::TimePoint ranAt;
  std::vector<int> order;
  // Scheduled first but due last, so the order 1, 2 can only come from the deadlines.
  Timer second = clock.schedule(100ms, nullptr, [&] {
    order.push_back(2);
    ranAt = clock.now();
    loop.quit();
  });
  Timer first = clock.schedule(1ms, nullptr, [&] { order.push_back(1); });
  loop.exec();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_GE(ranAt - start, 100ms);
}

} // namespace
