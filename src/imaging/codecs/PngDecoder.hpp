#pragma once

// PNG decoding on libpng: palette and transparency expanded, grey and 16-bit kept through colour
// conversion (16-bit files give U16 bitmaps), the iCCP profile converted to sRGB primaries, the
// eXIf orientation applied. Dimensions are capped with png_set_user_limits before any row is
// allocated.

#include "imaging/Bitmap.hpp"
#include "imaging/codecs/StoredHeader.hpp"

#include <cstddef>
#include <span>

namespace imaging {

// maxPixelSize > 0 limits the long side (resampled after decoding; never enlarging).
Bitmap decodePng(std::span<const std::byte> file, int maxPixelSize);

// Stored size and the orientation of an eXIf chunk placed before the pixels.
StoredHeader readPngHeader(std::span<const std::byte> file);

} // namespace imaging
