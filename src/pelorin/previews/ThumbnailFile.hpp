#pragma once

// The thumbnail files of the cache folder: JPEG files of at most 520 pixels on the long side,
// named by the photo's preview file name (ImageKey.hpp). A file holds the pixels only: no
// metadata of the original and no colour profile (the pixels are sRGB, which is what an
// untagged file means).
//
// The files are a cache: they are replaced atomically (a temporary file renamed over the old
// one) without waiting for the disk, so a crash may leave a torn or empty file; reading such a
// file, or any other damaged, missing or foreign one, gives nothing, and the caller makes the
// thumbnail again.

#include <QImage>
#include <filesystem>

namespace pelorin::ThumbnailFile {

// The longest side of a thumbnail in pixels.
inline constexpr int side = 520;

// The decoded file, or a null image when it is missing, unreadable, truncated or damaged.
// A file larger than a thumbnail is reduced to one.
QImage read(const std::filesystem::path& file);

// Encodes the image as JPEG and replaces `file` with it. Throws ostrel::FileError when the
// file cannot be written and imaging::ImagingError when the image cannot be encoded; the old
// file, if any, is then untouched and no temporary file is left behind.
void write(const std::filesystem::path& file, const QImage& image);

} // namespace pelorin::ThumbnailFile
