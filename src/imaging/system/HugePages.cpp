/*
 * Rounds a range inward to huge-page boundaries, then advises the kernel.
 */
#include "imaging/system/HugePages.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace imaging {

void preferHugePages(void* memory, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
  const std::uintptr_t last = (begin + bytes) & ~(hugePageSize - 1);
  // From 1 MB to 1.5 MB, first is 2 MB and last 0: the length would wrap.
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

} // namespace imaging
