#pragma once

// Measurements in a fresh process. A program's first run of something pays costs that later runs
// do not: threads started, libraries initialised, heap grown and faulted in. To see those costs
// a benchmark runs the measurement in a new copy of its own program, which does the work once
// (and then again, warm, when it wants the comparison) and hands its figures back.
//
// A bench program registers its measurements at static initialisation and uses
// PELORIN_BENCHMARK_MAIN() in place of BENCHMARK_MAIN(): started with "--fresh-process=NAME",
// the program runs that measurement alone and prints its figures; otherwise it runs the
// benchmarks as usual.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Named figures of one measurement (seconds, bytes, counts).
using Figures = std::map<std::string, double>;
// A measurement: gets the arguments the parent passed and returns its figures.
using Measurement = std::function<Figures(const std::vector<std::string>& arguments)>;

// Registers `measure` under `name`; define one as a static object.
struct FreshProcess {
  FreshProcess(const std::string& name, Measurement measure);
};

// Runs the measurement `name` in a new copy of this program and returns its figures. Throws
// std::runtime_error when the child fails.
Figures inFreshProcess(const std::string& name, const std::vector<std::string>& arguments = {});

// Starts this program again with the heap setting the application's launcher gives it, unless
// the environment already says how the heap is to be set up (an empty GLIBC_TUNABLES measures
// the plain heap). Returns only when nothing was done or the restart failed. First thing in main.
void restartAsLaunched(char** argv);

// Runs a measurement when the program was started as a child; otherwise the benchmarks.
int main(int argc, char** argv);

} // namespace bench

#define PELORIN_BENCHMARK_MAIN()                                                                   \
  int main(int argc, char** argv) {                                                                \
    return bench::main(argc, argv);                                                                \
  }
