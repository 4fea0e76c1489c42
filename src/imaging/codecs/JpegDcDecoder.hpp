#pragma once

// The 1/8-scale picture of a progressive JPEG from its DC coefficients alone, for thumbnails of
// big progressive files. libjpeg keeps every coefficient of every block until the last scan of a
// progressive file, whatever scale it outputs (two bytes × 64 per 8 × 8 samples of each
// component), while one pixel per block needs only the block's DC coefficient. This decoder reads
// the markers itself, decodes the DC scans (first and refinement, interleaved or not, with restart
// intervals), jumps over the AC scans, and keeps one coefficient per block.
//
// Its luma (and every component sampled at full resolution) is what libjpeg gives at scale 1/8;
// subsampled chroma is the block's mean replicated, where libjpeg runs a 2 × 2 inverse DCT, so
// chroma differs slightly at sharp colour edges. Damaged entropy data is treated as libjpeg
// treats it (the rest of the scan is left as zeros); a truncated file is an error.

#include "imaging/Bitmap.hpp"
#include "imaging/codecs/ColorProfiles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imaging {

// How the stored components become output samples, as libjpeg decides from the file's markers.
enum class JpegColour { Grey, YCbCr, RGB, CMYK, YCCK };

// Interleaved samples of the 1/8 picture (ceil(width / 8) × ceil(height / 8)): one grey sample,
// RGB, or CMYK as stored (Adobe's inverted ink left inverted) per pixel.
struct JpegEighth {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> samples;
};

// Decodes the 1/8 picture of a progressive (SOF2, Huffman-coded) JPEG held in memory. Refuses,
// before allocating, a picture beyond the decode caps or whose decode would hold more than the
// budget of a decode reduced to `maxPixelSize`. Throws ImagingError for truncated or corrupt
// files and for files that are not progressive.
JpegEighth decodeJpegEighth(std::span<const std::byte> file, JpegColour colour, int maxPixelSize);

// The 1/8 picture of a sequential (SOF0 or SOF1, Huffman-coded, 8-bit) JPEG held in memory,
// sample for sample what libjpeg gives at scale 1/8, made from one pass over the entropy-coded
// data that keeps only what that scale reads: every block's DC coefficient, and for chroma at
// half the luma's resolution both ways (4:2:0) the coefficients of libjpeg's 2 × 2 inverse DCT;
// every other coefficient is passed over without being stored, and no 8 × 8 block is cleared or
// transformed; chroma sampled more coarsely (4:2:2) is repeated, as libjpeg does at this scale.
// Nothing (std::nullopt) for whatever it does not make exactly as libjpeg would, to be decoded
// by libjpeg instead: sampling that needs a larger transform (4:1:0 and the like), several scans,
// restart markers out of place, data that runs short or is damaged, pictures beyond the caps.
std::optional<JpegEighth> decodeSequentialEighth(std::span<const std::byte> file, JpegColour colour,
                                                 int maxPixelSize);

// The 1/8 picture as an RGBA bitmap through `converter` (built for the samples' layout: Grey, RGB,
// CMYK or InvertedCMYK).
Bitmap eighthBitmap(const JpegEighth& eighth, const SampleConverter& converter);

} // namespace imaging
