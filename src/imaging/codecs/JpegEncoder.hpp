#pragma once

// Baseline JPEG encoding of a picture in bands of rows, on all cores, with Huffman tables
// optimised for the whole picture.
//
// A single libjpeg compressor works on one thread, and its Huffman optimisation keeps every
// coefficient of the picture and codes it twice — for a 24-megapixel export that is most of the
// export's time. Here each band of whole MCU rows is one restart interval of the file, which a
// decoder reads exactly as if the picture had been coded at once:
//  1. In parallel, each band's rows are asked for, compressed on their own with the standard
//     tables, and its quantised coefficients read back; the Huffman symbols they will need are
//     counted.
//  2. The counts of all bands make one set of optimal tables (libjpeg's own construction).
//  3. In parallel, each band's coefficients are coded again with those tables.
//  4. The bands' entropy-coded segments are joined with restart markers under the header of
//     band 0, which gets the picture's height and the restart interval.
// The result is byte for byte the file libjpeg writes for the whole picture with optimize_coding
// and a restart interval of one band: it depends neither on the number of threads nor on the
// order in which the bands finish. Bands are sized by the picture's width only.

#include "imaging/PixelBuffer.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imaging {

// Makes rows `top` to `bottom` (row 0 at the top, bottom excluded) of the picture as 8-bit RGBA
// (alpha is not stored). Called from several threads at once, for different bands; whatever it
// throws is passed on unchanged.
using JpegRows = std::function<PixelBuffer(int top, int bottom)>;

struct JpegSettings {
  int width = 0;
  int height = 0;
  int quality = 90;                  // libjpeg's scale, 1…100
  std::span<const std::uint8_t> icc; // embedded as APP2 markers when not empty
};

// The JPEG file (YCbCr, 2×2 chroma subsampling). Throws ImagingError when libjpeg fails or a
// band comes back with the wrong size or format.
std::vector<std::uint8_t> encodeJpegInBands(const JpegSettings& settings, const JpegRows& rows);

} // namespace imaging
