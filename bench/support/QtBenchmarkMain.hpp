#pragma once

// The main function of a benchmark program that needs a Qt application object: makes the
// application, runs the benchmarks named on the command line, then calls `cleanUp` while the
// application still exists (models that hold Qt objects must go before it).

#include <benchmark/benchmark.h>
#include <functional>

namespace bench {

template <typename Application>
int runWithQt(int argc, char** argv, const std::function<void()>& cleanUp = {}) {
  Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  if (cleanUp) {
    cleanUp();
  }
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
