#pragma once

// The one piece of EXIF the stand-in reads and writes: a JPEG's orientation (tag 0x0112 of the
// first image directory in its APP1 "Exif" segment). Reading walks the markers before the scan
// with every length and offset checked against the bytes, so a hostile file gives 1, never a
// read outside it.

#include <string>
#include <string_view>

namespace standin {

// The EXIF orientation of a JPEG: 1 to 8, 1 when it has none (or none that reads).
int jpegOrientation(std::string_view jpeg);

// `jpeg` with an APP1 segment giving `orientation` (1 to 8) placed after its JFIF header (or
// right after its start when there is none). The JPEG must not carry EXIF yet.
std::string withOrientation(std::string_view jpeg, int orientation);

} // namespace standin
