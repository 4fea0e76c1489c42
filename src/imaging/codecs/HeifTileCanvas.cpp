/*
 * Shrinks a large picture by averaging, with running sums and pixel counts that are divided only
 * when the bitmap is made. sum() reduces a tile to blocks without touching the canvas, add() puts
 * those blocks into the cells at one position and can be repeated for others, and bitmap() turns
 * the cells into pixels. The block side, fixed by the constructor, ties these steps together.
 * Because counts travel with the colours, cut-off blocks and overlapping tiles are weighted by
 * their pixels.
 */
#include "imaging/codecs/HeifTileCanvas.hpp"

#include "imaging/bitmap/PremultipliedPixel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {
namespace {

// The block is found by dividing the pixel's position by the side, so the last column and row may
// gather fewer pixels. The tile must be at least blocks.width × blocks.height, as nothing here
// checks it.
template <typename Sample> void sumRows(const Bitmap& tile, float scale, HeifTileBlocks& blocks) {
  for (int y = 0; y < blocks.height; ++y) {
    const auto* row = reinterpret_cast<const Sample*>(tile.row(y));
    float* sums = blocks.sums.data() + static_cast<std::size_t>(y / blocks.side) *
                                           static_cast<std::size_t>(blocks.columns) * 4;
    for (int x = 0; x < blocks.width; ++x) {
      float* block = sums + static_cast<std::size_t>(x / blocks.side) * 4;
      const Sample* pixel = row + static_cast<std::size_t>(x) * 4;
      block[0] += static_cast<float>(pixel[0]) * scale;
      block[1] += static_cast<float>(pixel[1]) * scale;
      block[2] += static_cast<float>(pixel[2]) * scale;
      block[3] += 1.0f;
    }
  }
}

// The cell under the centre of each block of `length` pixels cut into blocks of `side`, the
// first starting at `origin` of a picture of `pictureLength` pixels over `cells` cells.
std::vector<int> cellsOfBlocks(int blocks, int side, int length, std::int64_t origin,
                               int pictureLength, int cells) {
  std::vector<int> out(static_cast<std::size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    const int start = b * side;
    // For 24 pixels over 4 cells the side is 3. A tile 8 wide at origin 8 has blocks of 3, 3 and 2
    // pixels with centres 9, 12 and 15, which fall in cells 1, 2 and 2. The centre stays inside
    // the block, so a tile within the picture never yields an index past the last cell.
    const std::int64_t centre = origin + start + std::min(side, length - start) / 2;
    out[static_cast<std::size_t>(b)] = static_cast<int>(centre * cells / pictureLength);
  }
  return out;
}

template <typename Sample> void fillCells(const std::vector<float>& cells, float max, Bitmap& out) {
  // Cells and pixels are walked as one run, which relies on bitmap rows without padding.
  auto* pixels = reinterpret_cast<Sample*>(out.data.data());
  const std::size_t count =
      static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  for (std::size_t i = 0; i < count; ++i) {
    const float* cell = cells.data() + i * 4;
    Sample* pixel = pixels + i * 4;
    // A count of 0 would divide by zero, so such cells are set to black. The clamp keeps float
    // error from pushing a sample past max. At 8 bits, a sum of 6 over 12 pixels gives 0.5 and is
    // stored as 128.
    for (int c = 0; c < 3; ++c)
      pixel[c] =
          cell[3] > 0
              ? static_cast<Sample>(std::lround(std::clamp(cell[c] / cell[3], 0.0f, 1.0f) * max))
              : Sample{0};
    pixel[3] = static_cast<Sample>(max);
  }
}

} // namespace

// The tighter axis sets the side: 8000 × 6000 pixels over 512 × 384 cells give 7 both ways. It is
// at least 1, for pictures less than twice the canvas's size. Width and height must not be 0, as
// both divide.
HeifTileCanvas::HeifTileCanvas(int pictureWidth, int pictureHeight, int width, int height)
    : pictureWidth_(pictureWidth), pictureHeight_(pictureHeight), width_(width), height_(height),
      side_(std::max(1, std::min(pictureWidth / (2 * width), pictureHeight / (2 * height)))),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0.0f) {}

std::int64_t HeifTileCanvas::bytes(int width, int height) {
  // The cells, and the bitmap made of them at 16 bits.
  return std::int64_t{width} * height * (4 * sizeof(float) + 8);
}

HeifTileBlocks HeifTileCanvas::sum(const Bitmap& tile, int width, int height) const {
  HeifTileBlocks blocks;
  blocks.side = side_;
  blocks.width = width;
  blocks.height = height;
  // Rounded up so the remainder gets a block: 512 pixels at side 7 make 74 columns, the last one
  // pixel wide.
  blocks.columns = (width + side_ - 1) / side_;
  blocks.rows = (height + side_ - 1) / side_;
  blocks.sums.assign(
      static_cast<std::size_t>(blocks.columns) * static_cast<std::size_t>(blocks.rows) * 4, 0.0f);
  if (tile.format == SampleFormat::U16)
    sumRows<std::uint16_t>(tile, sampleScale(tile.format), blocks);
  else
    sumRows<std::uint8_t>(tile, sampleScale(tile.format), blocks);
  return blocks;
}

void HeifTileCanvas::add(const HeifTileBlocks& blocks, std::int64_t x, std::int64_t y) {
  // Columns and rows map independently, so each is worked out once per placement and not for every
  // block.
  const std::vector<int> columns =
      cellsOfBlocks(blocks.columns, blocks.side, blocks.width, x, pictureWidth_, width_);
  const std::vector<int> rows =
      cellsOfBlocks(blocks.rows, blocks.side, blocks.height, y, pictureHeight_, height_);
  for (int by = 0; by < blocks.rows; ++by) {
    float* cellRow = cells_.data() + static_cast<std::size_t>(rows[static_cast<std::size_t>(by)]) *
                                         static_cast<std::size_t>(width_) * 4;
    const float* block = blocks.sums.data() + static_cast<std::size_t>(by) *
                                                  static_cast<std::size_t>(blocks.columns) * 4;
    for (int bx = 0; bx < blocks.columns; ++bx, block += 4) {
      float* cell = cellRow + static_cast<std::size_t>(columns[static_cast<std::size_t>(bx)]) * 4;
      // A block goes whole into one cell, even when it straddles a border; its count goes along to
      // keep the average right.
      for (int c = 0; c < 4; ++c)
        cell[c] += block[c];
    }
  }
}

// The sums are left as they are, and the format need not be that of the tiles, since cells hold
// colours on a 0…1 scale.
Bitmap HeifTileCanvas::bitmap(SampleFormat format) const {
  Bitmap out;
  out.width = width_;
  out.height = height_;
  out.format = format;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  if (format == SampleFormat::U16)
    fillCells<std::uint16_t>(cells_, 65535.0f, out);
  else
    fillCells<std::uint8_t>(cells_, 255.0f, out);
  return out;
}

} // namespace imaging
