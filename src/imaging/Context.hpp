#pragma once

// Renders a rectangle of an image into a PixelBuffer: the only place pixels are made. The
// rectangle is split into tiles rendered in parallel with oneTBB (a small render, by the calling
// thread alone: see Threads.hpp); each tile pulls the pixels it needs through the graph (see
// Node.hpp) and converts them to the target format and colour space (see SampleConversion.hpp).
// Because every node's arithmetic is independent of the tile boundaries, the bytes do not depend
// on the tile size or the number of threads.
//
// The buffer's row 0 is the top row of the rectangle; alpha is straight.

#include "imaging/Image.hpp"
#include "imaging/PixelBuffer.hpp"
#include "imaging/system/Threads.hpp"

#include <cstdint>
#include <stop_token>

namespace imaging {

class Context {
public:
  // Tiles of 256 × 64 pixels: wide rows for the per-pixel chains, and enough tiles that threads
  // finish together on preview-sized renders.
  struct Options {
    int tileWidth = 256;
    int tileHeight = 64;
    // Renders with less work than this (pixel operations, see Threads.hpp) are made by the
    // calling thread alone; 0 spreads every render over the pool.
    std::int64_t serialWorkLimit = imaging::serialWorkLimit;
  };

  Context();
  explicit Context(Options options);

  // Renders the pixels covering `rect` (rounded outwards to whole pixels). Throws ImagingError
  // for an empty or infinite rectangle or one larger than the engine's limits. Once `stop` is
  // requested no further tile is begun and the render returns early, the rest of the buffer
  // left zero: the caller that asked for the stop drops it.
  PixelBuffer render(const Image& image, const Extent& rect, PixelFormat format, ColorSpace space,
                     const std::stop_token& stop = {}) const;

private:
  Options options_;
};

} // namespace imaging
