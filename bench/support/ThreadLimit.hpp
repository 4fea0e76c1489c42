#pragma once

// The engine's thread limit for one benchmark: `threads` above 0 caps the oneTBB pool (and so the
// whole process's thread budget) while the returned object lives; 0 leaves every core.

#include <cstdint>
#include <optional>
#include <tbb/global_control.h>

namespace bench {

inline std::optional<tbb::global_control> threadLimit(std::int64_t threads) {
  std::optional<tbb::global_control> limit;
  if (threads > 0) {
    limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  }
  return limit;
}

} // namespace bench
