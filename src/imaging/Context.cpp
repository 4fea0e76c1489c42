// Tiled, parallel rendering into the caller's format.

#include "imaging/Context.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/SampleConversion.hpp"

#include <algorithm>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace imaging {

namespace {

// Fills one tile from the graph and encodes it into its place in `out`. A row-wise root is asked
// for one row at a time and needs only a one-row buffer; any other root fills the whole tile once,
// on the first pass of the loop.
void renderTile(const Node& root, const PixelRect& tile, const PixelRect& whole, PixelFormat format,
                ColorSpace space, PixelBuffer& out) {
  const std::size_t pixelBytes = bytesPerPixel(format);
  const bool byRow = root.isRowwise();
  const PixelRect first = byRow ? PixelRect{tile.x0, tile.y0, tile.x1, tile.y0 + 1} : tile;
  TileBuffer buffer(first);
  for (int y = tile.y0; y < tile.y1; ++y) {
    TileView view = buffer.view();
    if (byRow) {
      // Relabels the one-row buffer as row y, so the same memory serves every row of the tile.
      view.rect = {tile.x0, y, tile.x1, y + 1};
      root.fill(view);
    } else if (y == tile.y0) {
      root.fill(view);
    }
    // Image y grows upwards while the buffer's row 0 is the top: with y0 = 0 and y1 = 100, y = 99
    // goes to row 0 and y = 0 to row 99.
    std::byte* target =
        out.row(whole.y1 - 1 - y) + pixelBytes * static_cast<std::size_t>(tile.x0 - whole.x0);
    encodePixels(view.row(y), tile.width(), format, space, target);
  }
}

} // namespace

Context::Context() = default;

Context::Context(Options options) : options_(options) {
  // At least 1, because render() divides by both sizes.
  options_.tileWidth = std::max(1, options_.tileWidth);
  options_.tileHeight = std::max(1, options_.tileHeight);
}

PixelBuffer Context::render(const Image& image, const Extent& rect, PixelFormat format,
                            ColorSpace space, const std::stop_token& stop) const {
  if (rect.isEmpty() || rect.isInfinite()) {
    throw ImagingError("render rectangle is empty or infinite");
  }
  const PixelRect whole = PixelRect::covering(rect);
  if (whole.width() > Limits::maxSide || whole.height() > Limits::maxSide ||
      whole.area() > Limits::maxPixels) {
    throw ImagingError("render rectangle is too large");
  }
  PixelBuffer out;
  out.width = whole.width();
  out.height = whole.height();
  out.format = format;
  out.colorSpace = space;
  // The full size is set before any tile runs; tiles then write to separate pixels of the array
  // and need no lock.
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));

  // Rounds up so that a partial tile is counted: 600 pixels at 256 per tile give 3 columns, the
  // last 88 wide.
  const int columns = (whole.width() + options_.tileWidth - 1) / options_.tileWidth;
  const int rows = (whole.height() + options_.tileHeight - 1) / options_.tileHeight;
  const Node& root = *image.node();
  const auto renderTiles = [&](const tbb::blocked_range<int>& range) {
    for (int index = range.begin(); index < range.end(); ++index) {
      if (stop.stop_requested()) {
        return;
      }
      // Tiles are numbered row by row: with 3 columns, index 4 is column 1 of row 1.
      const int tx = index % columns, ty = index / columns;
      const int x0 = whole.x0 + tx * options_.tileWidth;
      const int y1 = whole.y1 - ty * options_.tileHeight; // tiles go top to bottom
      const PixelRect tile{x0, std::max(whole.y0, y1 - options_.tileHeight),
                           std::min(whole.x1, x0 + options_.tileWidth), y1};
      renderTile(root, tile, whole, format, space, out);
    }
  };
  // A develop graph does dozens of pixel operations per pixel (conversions, curves, filters of
  // several taps); a render of a few tiles is done by the calling thread alone.
  constexpr std::int64_t operationsPerPixel = 64;
  const std::int64_t work = whole.area() * operationsPerPixel;
  if (work < options_.serialWorkLimit || threadBudget() == 1) {
    renderTiles(tbb::blocked_range<int>(0, columns * rows));
    return out;
  }
  // A grain of 1 with the simple partitioner splits the range down to single tiles, so uneven
  // tiles spread over the threads.
  tbb::parallel_for(tbb::blocked_range<int>(0, columns * rows, 1), renderTiles,
                    tbb::simple_partitioner());
  return out;
}

} // namespace imaging
