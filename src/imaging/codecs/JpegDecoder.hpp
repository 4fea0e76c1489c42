#pragma once

// JPEG decoding on libjpeg-turbo: upright (EXIF orientation applied), embedded ICC profile
// converted to sRGB primaries, and for a reduced decode the DCT scaling of the decoder itself
// (shrink-on-load: the smallest n/8 scale whose long side still reaches the limit) followed by
// high-quality resampling to the exact size. At scale 1/8 (thumbnails of camera-sized pictures)
// the 1/8 picture comes from JpegDcDecoder's decoders where they make it as libjpeg would, in a
// fraction of libjpeg's time.

#include "imaging/Bitmap.hpp"
#include "imaging/codecs/StoredHeader.hpp"

#include <cstddef>
#include <span>

namespace imaging {

// Decodes a whole JPEG file held in memory. maxPixelSize > 0 limits the long side (never
// enlarging); 0 decodes at full size. 8-bit RGBA in sRGB. The JPEG's own EXIF orientation is
// applied unless `orient` is false (for previews embedded in files whose container says how to
// turn them). Throws ImagingError for truncated, corrupt or oversized files.
Bitmap decodeJpeg(std::span<const std::byte> file, int maxPixelSize, bool orient = true);

// Stored pixel size and EXIF orientation from the header alone.
StoredHeader readJpegHeader(std::span<const std::byte> file);

} // namespace imaging
