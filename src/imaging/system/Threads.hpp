#pragma once

// How the engine uses threads. The process has one thread budget: the oneTBB pool's limit
// (`max_allowed_parallelism`, which a caller lowers with tbb::global_control) within the current
// task arena. The engine's own parallel loops run on that pool, and LibRaw's OpenMP loops are held
// to the same number (`OpenMpBudget`), so a caller that allows one thread gets one thread's CPU.
//
// Spreading a job over the pool costs something: threads are woken, work is handed out, and on
// a machine busy with other programs a worker that is descheduled while it holds a piece makes
// everyone wait for it. A job whose work is below `serialWorkLimit` therefore runs on the calling
// thread (`parallelFor`); a thumbnail-sized job never pays for threads it cannot use.

#include <algorithm>
#include <cstdint>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace imaging {

// Threads the job at hand may use: the pool's limit within the current arena.
int threadBudget();

// Work, in pixel operations (one multiply-add on the four channels of a pixel, or a pixel's
// copy or conversion), below which a job runs on the calling thread. About ten milliseconds of
// one core: a thumbnail's decode, resampling and turning stay on the thread that asked for them
// (thumbnails are made many at a time, by several threads anyway), previews and exports spread.
constexpr std::int64_t serialWorkLimit = std::int64_t{1} << 23;

// True when `work` pixel operations are worth spreading over the pool.
inline bool worthSpreading(std::int64_t work) {
  return work >= serialWorkLimit && threadBudget() > 1;
}

// Calls body(range) for the indices [0, count): on the pool, in pieces of at least `grain`
// indices, when `spread` (usually worthSpreading(work) of the whole job), else on the calling
// thread in one piece. The body must not depend on how the indices are split.
template <class Body> void parallelFor(int count, bool spread, Body&& body, int grain = 1) {
  if (count <= 0) {
    return;
  }
  if (count == 1 || !spread) {
    body(tbb::blocked_range<int>(0, count, std::max(1, grain)));
    return;
  }
  tbb::parallel_for(tbb::blocked_range<int>(0, count, std::max(1, grain)), body);
}

// Holds OpenMP's thread count for the calling thread at threadBudget() while it lives, so that the
// OpenMP loops of a library called meanwhile (LibRaw's demosaicing and unpacking) keep to the
// process's budget; restores the previous count afterwards. On a pool worker, which runs one of
// several jobs side by side, OpenMP gets one thread.
class OpenMpBudget {
public:
  OpenMpBudget();
  ~OpenMpBudget();
  OpenMpBudget(const OpenMpBudget&) = delete;
  OpenMpBudget& operator=(const OpenMpBudget&) = delete;

private:
  int previous_ = 0;
};

} // namespace imaging
