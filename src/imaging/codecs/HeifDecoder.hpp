#pragma once

// HEIF/HEIC decoding on libheif: the primary image, with libheif applying the file's own
// transformations (irot, imir, clap) — the EXIF orientation of a HEIF file describes the same
// turn and is never applied a second time. A raw ICC profile, or nclx primaries other than
// sRGB's, are converted to sRGB primaries. Deeper than 8 bits gives U16. libheif's own image size
// limit is set before the file is parsed.

#include "imaging/Bitmap.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace imaging {

// maxPixelSize > 0 limits the long side (resampled after decoding; never enlarging). A
// thumbnail-sized decode takes the file's thumbnail item when that is large enough, unless
// `thumbnailItem` is false.
Bitmap decodeHeif(std::span<const std::byte> file, int maxPixelSize, bool thumbnailItem = true);

// The first thumbnail item of the primary image, upright; absent when the file has none.
std::optional<Bitmap> decodeHeifThumbnail(std::span<const std::byte> file);

// Displayed (already transformed) size of the primary image and its colour profile (the raw
// ICC profile, or one made from nclx primaries other than sRGB's; empty otherwise).
struct HeifHeader {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> icc;
};
// Reads the boxes from the file, skipping the coded image data.
HeifHeader readHeifHeader(const std::filesystem::path& path);
// The displayed size of the primary image of a file held in memory (its profile is not read).
HeifHeader readHeifHeader(std::span<const std::byte> file);

} // namespace imaging
