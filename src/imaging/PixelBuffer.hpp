#pragma once

// Rendered pixels handed out of the engine (to encoders, the screen, caches) and, for cached
// intermediates, back into it. Four interleaved channels R, G, B, A with straight (not
// premultiplied) alpha, the top row first, rows tightly packed — the layout of Bitmap, with the
// render targets' extra sample formats and colour spaces.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace imaging {

enum class PixelFormat : std::uint8_t {
  RGBA8,  // 8-bit unsigned integers, 0…255
  RGBA16, // 16-bit unsigned integers in native byte order, 0…65535
  RGBAh,  // IEEE half floats in native byte order, extended range
  RGBAf,  // 32-bit floats, extended range
};

enum class ColorSpace : std::uint8_t {
  SRGB,       // sRGB primaries and transfer curve
  DisplayP3,  // Display P3 primaries (D65) with the sRGB transfer curve
  LinearSRGB, // sRGB primaries, linear light (the engine's working space)
};

std::size_t bytesPerPixel(PixelFormat format);

// Memory for large pixel arrays: 2 MB-aligned and marked for transparent huge pages, so that
// writing a fresh 100 MB render takes dozens of page faults instead of tens of thousands.
// Small arrays come from the ordinary heap.
void* allocatePixelMemory(std::size_t bytes);
void freePixelMemory(void* memory, std::size_t bytes);

// An allocator for pixel arrays that behaves like std::allocator (new elements are
// value-initialised) but takes large arrays from allocatePixelMemory: a decoded 24-megapixel
// bitmap then costs dozens of page faults instead of tens of thousands.
template <class T> struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U> PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocatePixelMemory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { freePixelMemory(p, n * sizeof(T)); }
  template <class U> bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
};

// An allocator whose resize leaves new bytes uninitialised, so that a large render's pages are
// first touched by the threads that write them, not zeroed by one thread beforehand.
template <class T> struct UninitializedAllocator : std::allocator<T> {
  using value_type = T;
  template <class U> struct rebind { using other = UninitializedAllocator<U>; };
  UninitializedAllocator() = default;
  template <class U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocatePixelMemory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { freePixelMemory(p, n * sizeof(T)); }
  template <class U, class... Args> void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};

using PixelBytes = std::vector<std::byte, UninitializedAllocator<std::byte>>;

struct PixelBuffer {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::RGBA8;
  ColorSpace colorSpace = ColorSpace::SRGB;
  PixelBytes data;

  std::size_t rowBytes() const { return static_cast<std::size_t>(width) * bytesPerPixel(format); }
  const std::byte* row(int y) const {
    return data.data() + rowBytes() * static_cast<std::size_t>(y);
  }
  std::byte* row(int y) { return data.data() + rowBytes() * static_cast<std::size_t>(y); }
};

} // namespace imaging
