#pragma once

// The single entry for decoding an image file, standing in for the platform's image reader:
// recognises the format from the content, picks the codec, and returns upright pixels in sRGB
// primaries. Camera raws decode through RawDecoder at the default controls.

#include "imaging/Bitmap.hpp"

#include <filesystem>
#include <optional>

namespace imaging {

// maxPixelSize > 0: the long side of the result is at most that (never enlarged; JPEG shrinks on
// load, raws decode at half size when the scale allows). 0: full size. Throws ImagingError for
// unreadable, unsupported, damaged or oversized files.
Bitmap decodeImage(const std::filesystem::path& path, int maxPixelSize = 0);

// The preview the file carries (EXIF thumbnail of a JPEG or TIFF, HEIF thumbnail item, raw
// preview), upright; absent when there is none. maxPixelSize > 0 bounds its long side as for
// decodeImage (a raw's JPEG preview, often as large as the picture, shrinks on load). Throws
// ImagingError when the file cannot be read.
std::optional<Bitmap> decodeEmbeddedThumbnail(const std::filesystem::path& path,
                                              int maxPixelSize = 0);

} // namespace imaging
