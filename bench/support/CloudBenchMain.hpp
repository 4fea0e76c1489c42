#pragma once

// The main function of benchmark programs that talk to the stand-in
// (support/CloudBenchMain.cpp, linked as the library cloud_bench_main in place of a main of the
// program's own). Like the cloud tests' main, it enters the loopback sandbox while the process
// still has one thread: the service client refuses addresses with a port, so the stand-in must
// answer on 443 under the build's service names, which only the sandbox allows. It then restarts
// with the application's heap setting, and runs the benchmarks inside one QApplication (on the
// offscreen platform unless a display was asked for), whose event loop the client's network
// stack needs.
//
// An unprivileged user whose kernel refuses the namespaces still gets the benchmarks run; those
// that need the network skip themselves with the cause:
//
//   if (!bench::cloudSandboxRefusal().empty()) {
//     state.SkipWithError(bench::cloudSandboxRefusal().c_str());
//     return;
//   }

#include <benchmark/benchmark.h>
#include <string>

namespace bench {

// Empty inside the sandbox; otherwise why the kernel refused it.
const std::string& cloudSandboxRefusal();

// Skips a benchmark that needs the stand-in when the sandbox was refused; true when it did.
inline bool skippedWithoutSandbox(benchmark::State& state) {
  if (!cloudSandboxRefusal().empty()) {
    state.SkipWithError(cloudSandboxRefusal().c_str());
    return true;
  }
  return false;
}

} // namespace bench
