#include "imaging/system/Threads.hpp"

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#if PELORIN_OPENMP
#include <omp.h>
#endif

namespace imaging {

int threadBudget() {
  const auto allowed =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const int arena = tbb::this_task_arena::max_concurrency();
  return std::max(1, std::min(static_cast<int>(std::min<std::size_t>(allowed, 1024)), arena));
}

#if PELORIN_OPENMP

OpenMpBudget::OpenMpBudget() : previous_(omp_get_max_threads()) {
  // Pool workers have slots above 0 (the thread that entered the arena has 0, or none yet): a
  // worker runs one of several jobs side by side, and its OpenMP threads would be on top of the
  // pool's.
  const bool onWorker = tbb::this_task_arena::current_thread_index() > 0;
  omp_set_num_threads(onWorker ? 1 : threadBudget());
}

OpenMpBudget::~OpenMpBudget() {
  omp_set_num_threads(previous_);
}

#else

OpenMpBudget::OpenMpBudget() = default;
OpenMpBudget::~OpenMpBudget() = default;

#endif

} // namespace imaging
