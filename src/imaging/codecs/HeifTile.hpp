#pragma once

// Decodes one coded tile of a HEIF grid on its own. libheif hands out top-level images only, so
// the tile's coded data is wrapped, with its decoder configuration (hvcC), size (ispe) and colour
// (colr), into a minimal HEIF file of that one picture, which libheif decodes — HEVC and the
// conversion to RGB stay libheif's. Colour information on the grid takes the place of the tile's
// own, as the grid is what the file shows.

#include "imaging/Bitmap.hpp"
#include "imaging/codecs/HeifBoxes.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace imaging {

// Decodes the tile within the budget of a decode reduced to `maxPixelSize`.
Bitmap decodeHeifTile(const HeifStructure& structure, std::span<const std::byte> file,
                      std::uint32_t tile, std::uint32_t grid, int maxPixelSize);

// What the tile's decode depends on: items with the same identity decode to the same pixels.
std::string heifTileIdentity(const HeifStructure& structure, std::uint32_t tile);

} // namespace imaging
