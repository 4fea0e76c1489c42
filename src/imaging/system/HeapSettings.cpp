#include "imaging/system/HeapSettings.hpp"

#include <cstdlib>
#include <malloc.h>

namespace imaging {

namespace {

constexpr int megabyte = 1 << 20;
// Blocks below this come from the heap and are reused after they are freed; larger ones (whole
// pictures) are mapped on their own and unmapped when freed. This is the C library's own upper
// bound for the value it otherwise reaches only after freeing such blocks one by one.
constexpr int mappedBlock = 32 * megabyte;
// Free memory at the top of the heap kept for reuse before any is given back: room for the
// passing buffers of a load or an export, reused instead of faulted in again each time. A whole
// catalog let go is given back on purpose (returnFreeMemory).
constexpr int keptFree = 256 * megabyte;
// Extra room taken each time the heap grows, so a load grows it a few times, not thousands.
constexpr int growthStep = 32 * megabyte;

} // namespace

void configureHeap() {
  mallopt(M_MMAP_THRESHOLD, mappedBlock);
  mallopt(M_TRIM_THRESHOLD, keptFree);
  mallopt(M_TOP_PAD, growthStep);
}

void prepareThreadHeap() {
  // Through a volatile pointer, so that the pair is not optimised away.
  void* volatile block = std::malloc(64);
  std::free(block);
}

void returnFreeMemory() {
  malloc_trim(0);
}

} // namespace imaging
