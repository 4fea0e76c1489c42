#pragma once

// Reads the orientation tag (0x0112) from a raw EXIF block, as found in a JPEG APP1 segment after
// "Exif\0\0" or in a PNG eXIf chunk: a TIFF header and IFD0. A tiny bounds-checked reader instead
// of a full metadata library, because every decode needs it and nothing else.

#include <cstddef>
#include <span>

namespace imaging {

// 1–8 when IFD0 holds a valid orientation; 1 otherwise (absent, malformed or out of range).
int exifOrientation(std::span<const std::byte> tiff);

} // namespace imaging
