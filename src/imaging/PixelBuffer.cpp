// Large pixel arrays on huge pages where the kernel allows it (madvise mode).

#include "imaging/PixelBuffer.hpp"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace imaging {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
// From 4 MB on (a band of rows the JPEG export renders is about 6 MB) the rounding up to whole
// huge pages wastes at most a third of an array, for a few faults instead of a thousand.
constexpr std::size_t largeArray = std::size_t{4} << 20;

} // namespace

void* allocatePixelMemory(std::size_t bytes) {
  if (bytes < largeArray) {
    return ::operator new(bytes);
  }
  const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
  void* memory = std::aligned_alloc(hugePage, rounded);
  if (!memory) {
    throw std::bad_alloc();
  }
  // Advice only: without huge pages the memory works the same, page by page.
  madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

void freePixelMemory(void* memory, std::size_t bytes) {
  if (bytes < largeArray) {
    ::operator delete(memory);
    return;
  }
  std::free(memory);
}

} // namespace imaging
