// Large pixel arrays on huge pages where the kernel allows it.

#include "imaging/PixelBuffer.hpp"

#include "imaging/system/HugePages.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

namespace {

// From 4 MB on (a band of rows the JPEG export renders is about 6 MB) the rounding up to whole
// huge pages wastes at most a third of an array, for a few faults instead of a thousand.
constexpr std::size_t largeArray = std::size_t{4} << 20;

// Freed large arrays of up to `keptArray` bytes are kept, up to `keptTotal` in all, and handed
// out again for an array of the same rounded size: an export renders band after band into
// arrays of one size, and every fresh array's pages would be cleared by the kernel again on
// first touch. Larger arrays (whole pictures) go back to the system at once.
constexpr std::size_t keptArray = std::size_t{32} << 20;
constexpr std::size_t keptTotal = std::size_t{64} << 20;

class KeptArrays {
public:
  void* take(std::size_t rounded) {
    const std::lock_guard lock(mutex_);
    for (auto it = arrays_.begin(); it != arrays_.end(); ++it) {
      if (it->bytes == rounded) {
        void* memory = it->memory;
        total_ -= it->bytes;
        arrays_.erase(it);
        return memory;
      }
    }
    return nullptr;
  }

  // Keeps the array (dropping the oldest kept ones to make room) or frees it.
  void give(void* memory, std::size_t rounded) {
    if (rounded > keptArray) {
      std::free(memory);
      return;
    }
    std::vector<void*> dropped;
    {
      const std::lock_guard lock(mutex_);
      while (total_ + rounded > keptTotal && !arrays_.empty()) {
        dropped.push_back(arrays_.front().memory);
        total_ -= arrays_.front().bytes;
        arrays_.erase(arrays_.begin());
      }
      arrays_.push_back({memory, rounded});
      total_ += rounded;
    }
    for (void* old : dropped) {
      std::free(old);
    }
  }

private:
  struct Array {
    void* memory;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Array> arrays_;
  std::size_t total_ = 0;
};

KeptArrays& keptArrays() {
  // Never destroyed: arrays may be freed by static destructors after it would be gone.
  static auto* kept = new KeptArrays;
  return *kept;
}

std::size_t roundedToHugePages(std::size_t bytes) {
  return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

} // namespace

void* allocatePixelMemory(std::size_t bytes) {
  if (bytes < largeArray) {
    return ::operator new(bytes);
  }
  const std::size_t rounded = roundedToHugePages(bytes);
  if (void* kept = keptArrays().take(rounded)) {
    return kept;
  }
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
  keptArrays().give(memory, roundedToHugePages(bytes));
}

} // namespace imaging
