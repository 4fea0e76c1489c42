/*
 * Starts a benchmark program in a fixed order: a restart with the heap setting, entry into the
 * loopback sandbox, then the benchmarks under a QApplication. How the entry went is kept in one
 * string, which benchmarks read through cloudSandboxRefusal. The string starts non-empty, so a
 * caller asking before the entry is told no.
 */
#include "support/CloudBenchMain.hpp"

#include "imaging/system/HeapSettings.hpp"
#include "standin/Config.hpp"
#include "standin/Sandbox.hpp"
#include "support/FreshProcess.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <iostream>

namespace bench {

namespace {

std::string refusal = "the program has not entered the loopback sandbox";

} // namespace

const std::string& cloudSandboxRefusal() {
  return refusal;
}

} // namespace bench

int main(int argc, char** argv) {
  // Before the sandbox: a restart inside it would lose the rights the namespaces gave.
  bench::restartAsLaunched(argv);
  imaging::configureHeap();
  try {
    standin::enterLoopbackSandbox({standin::HostNames::fromBuild().all(), std::nullopt});
    bench::refusal.clear();
  } catch (const standin::SandboxError& error) {
    // Only a refusal to an unprivileged user lets the run go on; root, or an error of another
    // kind, ends it with 1.
    if (standin::runningAsRoot() || !error.refused()) {
      std::cerr << error.what() << "\n";
      return 1;
    }
    bench::refusal = error.what();
  }
  benchmark::AddCustomContext("loopback_sandbox",
                              bench::refusal.empty() ? "entered" : bench::refusal);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  return bench::runWithQt<QApplication>(argc, argv);
}
