#pragma once

// The one check every decoder makes on the size a file claims, before it allocates for it:
// each side within Limits::maxSide, the pixel count within Limits::maxPixels, and the bytes the
// decode will hold at once (`bytesPerPixel` summed over its buffers) within Limits::maxBytes.

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"

#include <cstdint>
#include <string>

namespace imaging {

inline bool withinDecodeLimits(std::int64_t width, std::int64_t height,
                               std::int64_t bytesPerPixel) {
  return width <= Limits::maxSide && height <= Limits::maxSide &&
         width * height <= Limits::maxPixels && width * height * bytesPerPixel <= Limits::maxBytes;
}

inline void checkDecodeSize(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel,
                            const char* format) {
  if (width <= 0 || height <= 0)
    throw ImagingError(std::string(format) + " has no pixels");
  if (!withinDecodeLimits(width, height, bytesPerPixel))
    throw ImagingError(std::string(format) + " too large");
}

} // namespace imaging
