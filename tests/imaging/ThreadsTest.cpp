// The process's one thread budget: the pool's limit, which LibRaw's OpenMP loops keep to as well,
// and the rule that small jobs stay on the calling thread.

#include "imaging/system/Threads.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <thread>

#if __has_include(<omp.h>)
#include <omp.h>
#define HAVE_OMP 1
#endif

namespace imaging {
namespace {

TEST(ThreadsTest, BudgetIsThePoolLimitWithinTheArena) {
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 3);
    EXPECT_EQ(threadBudget(), std::min(3, tbb::this_task_arena::max_concurrency()));
    tbb::task_arena(2).execute([] { EXPECT_LE(threadBudget(), 2); });
  }
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  EXPECT_EQ(threadBudget(), 1);
  EXPECT_FALSE(worthSpreading(serialWorkLimit * 100));
}

TEST(ThreadsTest, SmallJobsRunOnTheCallingThreadInOnePiece) {
  std::set<std::thread::id> threads;
  int pieces = 0;
  parallelFor(1000, worthSpreading(serialWorkLimit - 1), [&](const tbb::blocked_range<int>& r) {
    threads.insert(std::this_thread::get_id());
    ++pieces;
    EXPECT_EQ(r.begin(), 0);
    EXPECT_EQ(r.end(), 1000);
  });
  EXPECT_EQ(pieces, 1);
  EXPECT_EQ(threads, std::set{std::this_thread::get_id()});

  // A job worth spreading still visits every index exactly once.
  std::vector<std::atomic<int>> visits(1000);
  parallelFor(1000, true, [&](const tbb::blocked_range<int>& r) {
    for (int i = r.begin(); i != r.end(); ++i) {
      ++visits[static_cast<std::size_t>(i)];
    }
  });
  for (const auto& count : visits) {
    EXPECT_EQ(count.load(), 1);
  }
}

#ifdef HAVE_OMP
TEST(ThreadsTest, OpenMpKeepsToTheBudgetAndIsRestored) {
  const int before = omp_get_max_threads();
  {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const OpenMpBudget budget;
    // The team size of every parallel region LibRaw starts on this thread meanwhile.
    EXPECT_EQ(omp_get_max_threads(), 1);
  }
  EXPECT_EQ(omp_get_max_threads(), before);
  {
    tbb::global_control two(tbb::global_control::max_allowed_parallelism, 2);
    const OpenMpBudget budget;
    EXPECT_EQ(omp_get_max_threads(), std::min(2, tbb::this_task_arena::max_concurrency()));
  }
  // On a pool worker, running one of several jobs, OpenMP gets one thread.
  std::atomic<int> workerThreads = 0;
  std::atomic<bool> sawWorker = false;
  tbb::parallel_for(0, 64, [&](int) {
    if (tbb::this_task_arena::current_thread_index() > 0) {
      const OpenMpBudget budget;
      workerThreads = omp_get_max_threads();
      sawWorker = true;
    }
  });
  if (sawWorker) {
    EXPECT_EQ(workerThreads.load(), 1);
  }
}
#endif

} // namespace
} // namespace imaging
