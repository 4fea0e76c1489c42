// Large pixel arrays on huge pages where the kernel allows it.

#include "imaging/PixelBuffer.hpp"

#include "imaging/system/HugePages.hpp"

#include <cstdlib>
#include <new>

namespace imaging {

namespace {

// From 4 MB on (a band of rows the JPEG export renders is about 6 MB) the rounding up to whole
// huge pages wastes at most a third of an array, for a few faults instead of a thousand.
constexpr std::size_t largeArray = std::size_t{4} << 20;

} // namespace

void* allocatePixelMemory(std::size_t bytes) {
  if (bytes < largeArray) {
    return ::operator new(bytes);
  }
  const std::size_t rounded = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
  void* memory = std::aligned_alloc(hugePageSize, rounded);
  if (!memory) {
    throw std::bad_alloc();
  }
  preferHugePages(memory, rounded);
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
