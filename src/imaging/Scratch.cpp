// The per-thread pool behind Scratch: best-fit reuse, bounded bytes, freed at thread exit.

#include "imaging/Scratch.hpp"

#include <algorithm>
#include <new>
#include <vector>

namespace imaging {

namespace {

// Lends aligned float blocks: a Scratch takes one from the current thread's pool when built and
// gives it back when destroyed. The pool owns only idle blocks, and kept_ holds their total bytes;
// a block on loan belongs to its Scratch.
constexpr std::size_t keptBytesPerThread = std::size_t{32} << 20;
constexpr std::align_val_t alignment{64};
constexpr std::size_t granule = 4096; // floats

struct Block {
  float* data;
  std::size_t capacity;
};

void release(Block block) {
  ::operator delete[](block.data, alignment);
}

class Pool {
public:
  ~Pool() {
    for (const Block& block : blocks_) {
      release(block);
    }
  }

  Block take(std::size_t count) {
    auto best = blocks_.end();
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
      // The smallest sufficient block wins, leaving larger ones for larger requests.
      if (it->capacity >= count && (best == blocks_.end() || it->capacity < best->capacity)) {
        best = it;
      }
    }
    if (best != blocks_.end()) {
      const Block block = *best;
      blocks_.erase(best);
      kept_ -= block.capacity * sizeof(float);
      return block;
    }
    // Rounding up lets requests of similar size share blocks: 5000 floats allocate 8192.
    const std::size_t capacity = (count + granule - 1) / granule * granule;
    return {static_cast<float*>(::operator new[](capacity * sizeof(float), alignment)), capacity};
  }

  void give(Block block) {
    blocks_.push_back(block);
    kept_ += block.capacity * sizeof(float);
    // Evicts the smallest first, so big blocks survive longest; a single block above the limit is
    // freed too, after all the others.
    while (kept_ > keptBytesPerThread) {
      auto smallest =
          std::min_element(blocks_.begin(), blocks_.end(),
                           [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
      kept_ -= smallest->capacity * sizeof(float);
      release(*smallest);
      blocks_.erase(smallest);
    }
  }

private:
  std::vector<Block> blocks_;
  std::size_t kept_ = 0;
};

Pool& pool() {
  thread_local Pool threadPool;
  return threadPool;
}

} // namespace

Scratch::Scratch(std::size_t count) : size_(count) {
  // A count of 0 still borrows a real block, so data() is not null.
  const Block block = pool().take(std::max<std::size_t>(count, 1));
  data_ = block.data;
  capacity_ = block.capacity;
}

Scratch::~Scratch() {
  if (data_) {
    pool().give({data_, capacity_});
  }
}

Scratch::Scratch(Scratch&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  // Only the new owner may give the block back; the destructor skips a null pointer.
  other.data_ = nullptr;
}

} // namespace imaging
