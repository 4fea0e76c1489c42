/*
 * Holds the process-wide decode caps as three independent atomics and derives from them the bytes
 * one decode may hold. setDecodeCaps stores them, decodeCaps loads them into a plain struct, and
 * decodeBudget works from such a copy.
 */
#include "imaging/codecs/DecodeLimits.hpp"

#include <algorithm>
#include <atomic>

namespace imaging {
namespace {

// Set once at start (or by a test), read by every decode on any thread.
std::atomic<std::int64_t> maxPixels{Limits::maxPixels};
std::atomic<std::int64_t> maxBytes{Limits::maxBytes};
std::atomic<std::int64_t> maxThumbnailBytes{DecodeCaps().maxThumbnailBytes};

} // namespace

DecodeCaps decodeCaps() {
  DecodeCaps caps;
  caps.maxPixels = maxPixels.load(std::memory_order_relaxed);
  caps.maxBytes = maxBytes.load(std::memory_order_relaxed);
  caps.maxThumbnailBytes = maxThumbnailBytes.load(std::memory_order_relaxed);
  return caps;
}

void setDecodeCaps(const DecodeCaps& caps) {
  maxPixels.store(caps.maxPixels, std::memory_order_relaxed);
  maxBytes.store(caps.maxBytes, std::memory_order_relaxed);
  maxThumbnailBytes.store(caps.maxThumbnailBytes, std::memory_order_relaxed);
}

std::int64_t decodeBudget(int maxPixelSize) {
  const DecodeCaps caps = decodeCaps();
  if (maxPixelSize <= 0)
    return caps.maxBytes;
  const std::int64_t side = maxPixelSize;
  // With the default thumbnail budget of 512 MiB, side 2048 gives 64 × 2048² = 256 MiB, so the
  // thumbnail budget wins; side 3000 gives 576,000,000 bytes, which exceeds it.
  return std::min(caps.maxBytes,
                  std::max(caps.maxThumbnailBytes, DecodeCaps::reducedBytesPerPixel * side * side));
}

} // namespace imaging
