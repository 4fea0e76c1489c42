#pragma once

// Decoded images of photos kept in memory so that a grid cell or the develop canvas can show
// one in the same frame, without decoding: the least recently used entries go first once the
// total cost (the images' bytes) or the number of entries would pass its limit. Every miss is
// normal; callers fall back to the disk or a fresh render. Safe to read and write from any
// thread (the one memory-cache template does the locking). Values are handed out by copy, so
// T is a cheap handle: a QImage (implicitly shared) or a record holding one.
//
// The application has two: the develop previews (160 MiB, at most 7 entries) and the
// thumbnails (90 MiB, any number).

#include "ostrel/base/MemoryCache.hpp"
#include "pelorin/previews/ImageKey.hpp"

#include <QImage>
#include <cstddef>
#include <optional>
#include <utility>

namespace pelorin {

struct PreviewMemoryLimits {
  int megabytes = 0;
  int count = 0; // 0: no count limit
};

inline constexpr PreviewMemoryLimits developPreviewLimits{160, 7};
inline constexpr PreviewMemoryLimits thumbnailLimits{90, 0};

// What an image costs in memory: its bytes per row times its height.
inline std::size_t imageCost(const QImage& image) {
  return static_cast<std::size_t>(image.bytesPerLine()) * static_cast<std::size_t>(image.height());
}

template <class T> class PreviewMemory {
public:
  explicit PreviewMemory(PreviewMemoryLimits limits)
      : cache_(static_cast<std::size_t>(limits.count),
               static_cast<std::size_t>(limits.megabytes) * 1'048'576) {}

  // The stored value, if the memory still holds it.
  std::optional<T> value(const ImageKey& key) { return cache_.find(key); }

  // Stores the value under the key with its cost in bytes, replacing the entry of an equal
  // key. A value dearer than the whole memory is not stored and changes nothing.
  void insert(T value, const ImageKey& key, std::size_t cost) {
    cache_.insert(key, std::move(value), cost);
  }

  std::size_t count() const { return cache_.count(); }
  std::size_t totalCost() const { return cache_.totalCost(); }
  void clear() { cache_.clear(); }

private:
  ostrel::MemoryCache<ImageKey, T, ImageKeyHash> cache_;
};

} // namespace pelorin
