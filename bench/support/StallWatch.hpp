#pragma once

// The longest time the GUI thread's event loop could not run: a precise 1 ms timer notes the gap
// since its last turn. `stop()` counts the block that ends the measured work, too.

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace bench {

class StallWatch {
public:
  explicit StallWatch(double& longest) : longest_(longest) {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { note(); });
    ticker_.start(1);
  }

  void stop() {
    note();
    ticker_.stop();
  }

private:
  void note() {
    const auto now = std::chrono::steady_clock::now();
    longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
    last_ = now;
  }

  double& longest_;
  QTimer ticker_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace bench
