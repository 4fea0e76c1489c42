#pragma once

// TIFF decoding on libtiff: 8- and 16-bit grey, grey + alpha, RGB, RGBA and CMYK, in strips or
// tiles, contiguous samples; the embedded ICC profile converted to sRGB primaries (CMYK through
// its profile with lcms2), the orientation tag applied. Other layouts (palette, 1-bit, YCbCr,
// separate planes) go through libtiff's RGBA reader at 8 bits. Sizes are checked and
// libtiff's allocations capped before pixels are read.

#include "imaging/Bitmap.hpp"
#include "imaging/codecs/StoredHeader.hpp"

#include <filesystem>

namespace imaging {

// maxPixelSize > 0 limits the long side (resampled after decoding; never enlarging).
Bitmap decodeTiff(const std::filesystem::path& path, int maxPixelSize);

// Stored size and the orientation tag, from the directory alone.
StoredHeader readTiffHeader(const std::filesystem::path& path);

} // namespace imaging
