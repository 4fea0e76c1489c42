#pragma once

// Load on every core, made by the benchmark itself: one process per core spinning at normal
// priority while the object lives, like other programs keeping a machine busy. Figures taken
// meanwhile show what a user gets on a loaded laptop rather than on idle cores. The load runs in
// processes of its own so that the benchmark's own CPU figures do not include it.

#include <sys/types.h>
#include <thread>
#include <vector>

namespace bench {

class BusyCores {
public:
  explicit BusyCores(unsigned processes = std::thread::hardware_concurrency());
  ~BusyCores();
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

private:
  std::vector<pid_t> children_;
};

} // namespace bench
