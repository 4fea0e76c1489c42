#pragma once

// Working memory for one tile, borrowed from a small per-thread pool. Rendering allocates a few
// buffers per tile; taking them fresh from the system each time costs page faults that serialise
// the threads, so released blocks are kept (up to a fixed number of bytes per thread) and
// reused. The contents of a new Scratch are unspecified.

#include <cstddef>

namespace imaging {

class Scratch {
public:
  explicit Scratch(std::size_t count);
  ~Scratch();
  Scratch(Scratch&& other) noexcept;
  Scratch& operator=(Scratch&&) = delete;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  float* data() const { return data_; }
  std::size_t size() const { return size_; }
  float& operator[](std::size_t i) const { return data_[i]; }

private:
  float* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace imaging
