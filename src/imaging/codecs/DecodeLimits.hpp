#pragma once

// What a decode may cost, and the one check every decoder makes before it allocates: each side
// within Limits::maxSide, the pixel count within the caps' pixels, and the bytes the decode holds
// at once within the caps' bytes. The bytes count everything a decoder holds: its own buffers,
// the format library's working memory that the decoder knows of (libjpeg's whole-image
// coefficient arrays of a progressive file, libtiff's tile and strip buffers, libheif's planes)
// and the resulting bitmap.
//
// A reduced decode (a long side of at most `maxPixelSize`) may hold far less: its budget follows
// the size of what it gives, not the size the file claims, so that a small file claiming a huge
// picture costs no more at 2048 pixels than at 256. Up to `reducedBudgetSide` it is the
// thumbnail budget; beyond, `reducedBytesPerPixel` for each pixel of a square of the long side
// (so 1 GB at 4096 pixels), never more than a full decode may hold. Decoders that can reduce
// while they decode (JPEG's DCT scaling, PNG and TIFF rows averaged as they arrive, HEIF grids
// tile by tile) stay well within it; the others refuse a decode that would hold more.

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"

#include <cstdint>
#include <string>

namespace imaging {

struct DecodeCaps {
  std::int64_t maxPixels = Limits::maxPixels;
  std::int64_t maxBytes = Limits::maxBytes;
  // Bytes a thumbnail decode may hold.
  std::int64_t maxThumbnailBytes = std::int64_t{512} << 20;

  // The long side up to which a reduced decode is a thumbnail.
  static constexpr int thumbnailSide = 1024;
  // Bytes a reduced decode may hold for each pixel of a square of its long side, once that
  // exceeds the thumbnail budget (beyond 2896 pixels with the default caps).
  static constexpr std::int64_t reducedBytesPerPixel = 64;
};

// The caps in force: those of Limits unless a process set others.
DecodeCaps decodeCaps();
// Sets the caps for the whole process; for its start (the fuzzer sets small ones) and for tests.
void setDecodeCaps(const DecodeCaps& caps);

// Whether a decode reduced to `maxPixelSize` is a thumbnail decode.
inline bool isThumbnail(int maxPixelSize) {
  return maxPixelSize > 0 && maxPixelSize <= DecodeCaps::thumbnailSide;
}

// The bytes a decode may hold: for a reduced decode the larger of the thumbnail budget and
// reducedBytesPerPixel × maxPixelSize², within the full budget; the full budget for a full decode.
std::int64_t decodeBudget(int maxPixelSize);

inline bool withinDecodeLimits(std::int64_t width, std::int64_t height,
                               std::int64_t bytesPerPixel) {
  const DecodeCaps caps = decodeCaps();
  return width <= Limits::maxSide && height <= Limits::maxSide &&
         width * height <= caps.maxPixels && width * height * bytesPerPixel <= caps.maxBytes;
}

inline void checkDecodeSize(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel,
                            const char* format) {
  if (width <= 0 || height <= 0)
    throw ImagingError(std::string(format) + " has no pixels");
  if (!withinDecodeLimits(width, height, bytesPerPixel))
    throw ImagingError(std::string(format) + " too large");
}

// The refusal of a decode reduced to `maxPixelSize` (0: full size) that would cost more than it
// may: "<format> too costly for a thumbnail", "… too costly at this size" or "… too large".
[[noreturn]] inline void refuseDecodeCost(int maxPixelSize, const char* format) {
  throw ImagingError(std::string(format) + (isThumbnail(maxPixelSize)
                                                ? " too costly for a thumbnail"
                                            : maxPixelSize > 0 ? " too costly at this size"
                                                               : " too large"));
}

// Refuses a decode reduced to `maxPixelSize` that would hold more than its budget.
inline void checkDecodeBytes(std::int64_t bytes, int maxPixelSize, const char* format) {
  if (bytes > decodeBudget(maxPixelSize))
    refuseDecodeCost(maxPixelSize, format);
}

} // namespace imaging
