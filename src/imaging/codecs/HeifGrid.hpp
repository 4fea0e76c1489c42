#pragma once

// The layout of a HEIF grid image: its output size and where each tile goes. Tiles are placed
// row by row in the order the grid references them, each row's tiles side by side from the left
// by their own widths and each row below the one before by its tiles' height, as libheif places
// them when it decodes a grid whole; tiles reaching past the output size are cut off there.

#include "imaging/codecs/HeifBoxes.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

struct HeifTilePlacement {
  std::uint32_t item = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  int width = 0; // the tile's size as its ispe property gives it
  int height = 0;
};

struct HeifGridLayout {
  int width = 0;
  int height = 0;
  std::vector<HeifTilePlacement> tiles;
};

// The grid item's layout. Every tile must be a coded HEVC picture with a size; throws
// ImagingError for a damaged grid (a descriptor that ends early, a tile count other than rows ×
// columns, a tile that is missing, is itself a grid or has no size).
HeifGridLayout readHeifGrid(const HeifStructure& structure, std::span<const std::byte> file,
                            std::uint32_t grid);

// The width and height an item's ispe property gives; throws ImagingError when it has none.
void heifItemSize(const HeifStructure& structure, const HeifItem& item, int& width, int& height);

} // namespace imaging
