#pragma once

// The core library's one parallel loop over independent items (file checks, new photo records,
// search keys): `parallelMap` runs a function for every index on the oneTBB pool and gives the
// answers in index order, so callers walk them exactly as a sequential loop would have made them.

#include "ostrel/base/Error.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <type_traits>
#include <vector>

namespace ostrel {

// Calls `work(index)` for every index of [0, count), `grain` indices per pool task (1 for items
// that each read a file; more for small items), and returns the answers as a vector in index
// order; when `work` returns nothing, so does the call.
//
// - Isolated from the caller's task arena: while the calling thread (often the GUI thread) waits,
//   it helps only with this loop, never with unrelated pool work such as render tiles.
// - Cancellable: once `cancel` is set no further item starts, and the call throws Cancelled.
// - An exception thrown by `work` stops further items from starting; once the running ones are
//   done the call rethrows the failure of the lowest index (cancellation comes first). Callers
//   that count some failures as skipped items catch those inside `work`.
// `work` is called from several threads at once; each index is passed at most once.
template <class Work>
auto parallelMap(std::size_t count, const CancelToken& cancel, Work&& work, std::size_t grain = 1) {
  using Answer = std::invoke_result_t<Work&, std::size_t>;
  const auto loop = [&](const auto& each) {
    std::atomic<bool> failed = false;
    std::mutex failureGuard;
    std::size_t failedAt = count;
    std::exception_ptr failure;
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, std::max<std::size_t>(grain, 1)),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t index = range.begin(); index != range.end(); ++index) {
                            if (cancel.cancelled() || failed.load(std::memory_order_relaxed)) {
                              return;
                            }
                            try {
                              each(index);
                            } catch (...) {
                              const std::lock_guard lock(failureGuard);
                              if (index < failedAt) {
                                failedAt = index;
                                failure = std::current_exception();
                              }
                              failed = true;
                            }
                          }
                        });
    });
    cancel.check();
    if (failure) {
      std::rethrow_exception(failure);
    }
  };
  if constexpr (std::is_void_v<Answer>) {
    loop(work);
  } else {
    std::vector<Answer> answers(count);
    loop([&](std::size_t index) { answers[index] = work(index); });
    return answers;
  }
}

} // namespace ostrel
