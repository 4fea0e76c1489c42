/*
 * Times a call together with the resident memory it adds at its peak, and repeats such a
 * measurement in fresh processes for a benchmark. The two functions agree on the figures' keys:
 * seconds, peak and refused.
 */
#include "support/TimedCall.hpp"

#include "imaging/Error.hpp"
#include "support/ProcessUsage.hpp"

#include <algorithm>
#include <chrono>

namespace bench {

Figures timedCall(const std::function<void()>& call) {
  // Reset before the baseline is read, so that a peak left by earlier work does not count towards
  // this call.
  resetPeakResident();
  const double before = static_cast<double>(residentBytes());
  const auto start = std::chrono::steady_clock::now();
  double refused = 0;
  try {
    call();
  } catch (const imaging::ImagingError&) {
    refused = 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return Figures{{"seconds", seconds},
                 {"peak", static_cast<double>(peakResidentBytes()) - before},
                 {"refused", refused}};
}

void reportFreshCalls(benchmark::State& state, const std::string& name,
                      const std::vector<std::string>& arguments) {
  double peak = 0;
  double refused = 0;
  for (auto _ : state) {
    const Figures figures = inFreshProcess(name, arguments);
    state.SetIterationTime(figures.at("seconds"));
    peak = std::max(peak, figures.at("peak"));
    refused = std::max(refused, figures.at("refused"));
  }
  // Divides by 1048576, so 52428800 bytes are reported as 50.
  state.counters["peak_MB"] = peak / (1 << 20);
  state.counters["refused"] = refused;
}

} // namespace bench
