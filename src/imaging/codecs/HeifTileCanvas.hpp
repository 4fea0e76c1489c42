#pragma once

// A small canvas that averages the tiles of a large picture into its cells. A tile is first
// summed over square blocks (a block covers at most half a cell each way, so every cell gathers
// several blocks), and each block is then added to the cell under its centre wherever the tile
// is placed — so a tile the picture shows thousands of times is summed once per cut-off size.

#include "imaging/Bitmap.hpp"

#include <cstdint>
#include <vector>

namespace imaging {

// A tile's colour (red, green, blue in 0…1) summed over blocks of `side` × `side` pixels, with
// each block's pixel count.
struct HeifTileBlocks {
  int columns = 0;
  int rows = 0;
  int side = 1;
  int width = 0; // the part of the tile summed
  int height = 0;
  std::vector<float> sums; // red, green, blue, count per block
};

class HeifTileCanvas {
public:
  // A canvas of width × height cells over a picture of pictureWidth × pictureHeight pixels.
  HeifTileCanvas(int pictureWidth, int pictureHeight, int width, int height);

  // The bytes a canvas of width × height cells holds.
  static std::int64_t bytes(int width, int height);

  // The top-left width × height pixels of the RGBA tile (U8 or U16), summed in this canvas's
  // blocks. The alpha channel is not read.
  HeifTileBlocks sum(const Bitmap& tile, int width, int height) const;

  // Adds summed blocks whose tile has its top-left corner at (x, y) of the picture; the summed
  // part lies within the picture.
  void add(const HeifTileBlocks& blocks, std::int64_t x, std::int64_t y);

  // The cells' averages; cells no tile reached are opaque black.
  Bitmap bitmap(SampleFormat format) const;

private:
  int pictureWidth_;
  int pictureHeight_;
  int width_;
  int height_;
  int side_;
  std::vector<float> cells_; // red, green, blue, count per cell
};

} // namespace imaging
