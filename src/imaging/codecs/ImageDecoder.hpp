#pragma once

// The single entry for decoding an image file, standing in for the platform's image reader:
// recognises the format from the content, picks the codec, and returns upright pixels in sRGB
// primaries. Camera raws decode through RawDecoder at the default controls.

#include "imaging/Bitmap.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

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

// Caps a caller sets on a picture that arrives from elsewhere (a download), below the caps of
// every decode: what its header may claim before anything of it is decoded.
struct PictureLimits {
  std::int64_t maxPixels = 0;
  std::int64_t maxSide = 0;
};

// Decodes a whole image held in memory that arrived from elsewhere, so none of the path-based
// readers (libtiff, LibRaw) ever sees it: JPEG (shrink-on-load), PNG and HEIF only; every other
// type is refused ("unsupported image format", "not an image"). A picture whose header claims
// more than `limits` is refused ("<format> too large") before any pixel is allocated. The result
// is upright (EXIF orientation, HEIF transformations), its long side at most maxPixelSize (> 0;
// 0: full size) and never enlarged, and it always comes from the picture itself, never from a
// thumbnail the file carries. Throws ImagingError.
Bitmap decodeImageBytes(std::span<const std::byte> bytes, int maxPixelSize,
                        const PictureLimits& limits);

} // namespace imaging
