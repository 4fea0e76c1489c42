#pragma once

// One call timed in a fresh process, for benchmarks of costly or hostile inputs: its seconds, the
// peak resident memory it added and whether the decoders refused it.

#include "support/FreshProcess.hpp"

#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Runs `call` and gives its "seconds", the "peak" resident bytes above the process's size before
// it, and "refused": 1 when it threw imaging::ImagingError, else 0.
Figures timedCall(const std::function<void()>& call);

// Each iteration runs the fresh-process measurement `name` with `arguments` (one that returns
// timedCall's figures) and takes its seconds for the iteration's time (the benchmark uses manual
// time); counters peak_MB and refused, the largest seen.
void reportFreshCalls(benchmark::State& state, const std::string& name,
                      const std::vector<std::string>& arguments);

} // namespace bench
