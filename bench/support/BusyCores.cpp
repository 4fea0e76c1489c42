#include "support/BusyCores.hpp"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdint>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Integer work that stays in registers: it takes the core, not the memory bus. Only system calls
// here, since the child of a threaded program may not use the C library's locks.
[[noreturn]] void spin(std::uint64_t seed) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::uint64_t state = 0x9E3779B97F4A7C15ull + seed;
  for (;;) {
    for (int step = 0; step < 4096; ++step) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
    }
    benchmark::DoNotOptimize(state); // an empty asm statement, no call
  }
}

} // namespace

BusyCores::BusyCores(unsigned processes) {
  for (unsigned i = 0; i < processes; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      spin(i);
    }
    if (child > 0) {
      children_.push_back(child);
    }
  }
}

BusyCores::~BusyCores() {
  for (const pid_t child : children_) {
    ::kill(child, SIGKILL);
  }
  for (const pid_t child : children_) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
}

} // namespace bench
