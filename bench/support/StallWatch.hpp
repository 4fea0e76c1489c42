#pragma once

// The longest time the GUI thread's event loop could not run: a precise 1 ms timer notes the gap
// since its last turn. `stop()` counts the block that ends the measured work, too.
//
// A wall gap is either our own work on the GUI thread or time it was ready but had no processor
// (other programs, or the render using every core). The fuller form tells them apart: for every
// gap it also takes the GUI thread's CPU time (CLOCK_THREAD_CPUTIME_ID) and its run delay (the
// second field of /proc/thread-self/schedstat: nanoseconds spent runnable but waiting for a
// processor), both read on the GUI thread, and keeps the longest of each:
//   - block: the longest wall gap, as the short form reports it;
//   - busy: the longest stretch the GUI thread ran our code without returning to the event loop
//     (its CPU time between two turns);
//   - wait: the longest time it waited for a processor between two turns;
// and, for the longest wall gap itself, how much of it was busy and how much waiting. Without
// schedstat (a kernel built without it) the waits stay zero.

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

// Seconds, like the short form's figure.
struct Stalls {
  double block = 0;
  double busy = 0;
  double wait = 0;
  // The longest wall gap's own CPU time and run delay.
  double blockBusy = 0;
  double blockWait = 0;
};

class StallWatch {
public:
  explicit StallWatch(double& longest) : longest_(&longest) { start(); }
  explicit StallWatch(Stalls& stalls) : stalls_(&stalls) {
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    start();
  }
  ~StallWatch() {
    if (schedstat_ >= 0) {
      ::close(schedstat_);
    }
  }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  void stop() {
    note();
    ticker_.stop();
  }

private:
  struct Sample {
    std::chrono::steady_clock::time_point wall;
    std::int64_t cpu = 0;  // ns
    std::int64_t wait = 0; // ns
  };

  void start() {
    last_ = sample();
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { note(); });
    ticker_.start(1);
  }

  Sample sample() const {
    Sample now;
    now.wall = std::chrono::steady_clock::now();
    if (stalls_) {
      timespec cpu{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
      now.cpu = std::int64_t{cpu.tv_sec} * 1'000'000'000 + cpu.tv_nsec;
      now.wait = runDelay();
    }
    return now;
  }

  // The second field of the thread's schedstat line ("run waiting slices").
  std::int64_t runDelay() const {
    if (schedstat_ < 0) {
      return 0;
    }
    char text[128];
    const ssize_t read = ::pread(schedstat_, text, sizeof text, 0);
    if (read <= 0) {
      return 0;
    }
    const char* end = text + read;
    const char* field = std::find(static_cast<const char*>(text), end, ' ');
    std::int64_t value = 0;
    if (field != end) {
      std::from_chars(field + 1, end, value);
    }
    return value;
  }

  void note() {
    const Sample now = sample();
    const double wall = std::chrono::duration<double>(now.wall - last_.wall).count();
    if (longest_) {
      *longest_ = std::max(*longest_, wall);
    } else {
      const double cpu = static_cast<double>(now.cpu - last_.cpu) * 1e-9;
      const double wait = static_cast<double>(now.wait - last_.wait) * 1e-9;
      if (wall > stalls_->block) {
        stalls_->block = wall;
        stalls_->blockBusy = cpu;
        stalls_->blockWait = wait;
      }
      stalls_->busy = std::max(stalls_->busy, cpu);
      stalls_->wait = std::max(stalls_->wait, wait);
    }
    last_ = now;
  }

  double* longest_ = nullptr;
  Stalls* stalls_ = nullptr;
  int schedstat_ = -1;
  QTimer ticker_;
  Sample last_;
};

} // namespace bench
