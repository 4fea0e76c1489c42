#pragma once

// A figure measured against its yardstick on a machine that may be shared: each iteration times
// the subject and the yardstick once each, in alternating order, each after an untimed
// preparation, and the benchmark reports the median of the per-pair ratios ("ratio") next to
// the medians of both times ("ms", "yardstick_ms").

#include "support/Median.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// A step of a pair: `prepare` is not timed, `work` is.
struct Step {
  std::function<void()> prepare;
  std::function<void()> work;
};

inline double millisecondsOf(const Step& step) {
  step.prepare();
  const auto start = std::chrono::steady_clock::now();
  step.work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline void paired(benchmark::State& state, const Step& subject, const Step& yardstick) {
  std::vector<double> subjectTimes;
  std::vector<double> yardstickTimes;
  std::vector<double> ratios;
  bool subjectFirst = true;
  for (auto _ : state) {
    double subjectTime = 0;
    double yardstickTime = 0;
    if (subjectFirst) {
      subjectTime = millisecondsOf(subject);
      yardstickTime = millisecondsOf(yardstick);
    } else {
      yardstickTime = millisecondsOf(yardstick);
      subjectTime = millisecondsOf(subject);
    }
    subjectFirst = !subjectFirst;
    subjectTimes.push_back(subjectTime);
    yardstickTimes.push_back(yardstickTime);
    ratios.push_back(subjectTime / yardstickTime);
  }
  state.counters["ms"] = median(subjectTimes);
  state.counters["yardstick_ms"] = median(yardstickTimes);
  state.counters["ratio"] = median(ratios);
}

} // namespace bench
