#pragma once

// The bitmap of a decoder that delivers its rows one by one (JPEG after DCT scaling), resampled
// to a somewhat smaller size while the rows arrive and turned upright as the result is written.
// A reduced decode so holds one source row, a few filtered rows and the result, never the whole
// decoded picture: for a thumbnail the memory stays in the caches and no large buffer is faulted
// in and thrown away on every call.
//
// The filter is resize's (bitmap/Resize.hpp) Lanczos-3, horizontally on each row as it arrives,
// vertically as soon as an output row's source rows are all in. Only what resize would filter
// without its area step is taken: reductions by less than 2 on each axis. The pixels are opaque
// 8-bit RGBA (the alpha samples given are ignored and the result's are 255), filtered in 0…255
// units, so no premultiplication is needed; the result is resize's within rounding.

#include "imaging/Bitmap.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/ResampleTaps.hpp"

#include <cstdint>
#include <vector>

namespace imaging {

class RowResampler {
public:
  // Whether a `width` × `height` picture can be resampled to `outWidth` × `outHeight` here: a
  // reduction on each axis (or none) by a factor below 2.
  static bool suits(int width, int height, int outWidth, int outHeight);

  // The result is outWidth × outHeight as stored, turned for the EXIF orientation value (5–8 swap
  // its sides). Throws ImagingError for sizes that do not suit.
  RowResampler(int width, int height, int outWidth, int outHeight, int orientation);

  // The bytes the resampler holds, result included (a row and the result at most the size of a
  // reduced decode's own bitmap, so the caller checks it like one).
  std::int64_t workingBytes() const;

  // Where the next row is to be written: `width` RGBA pixels of 8 bits.
  std::byte* nextRow();
  // Takes the row written at nextRow().
  void commitRow();
  // The resampled, upright picture, once every row has been committed.
  Bitmap finish();

private:
  void filterRow(float* out);
  void emitRow(int y);

  int width_;
  int height_;
  int outWidth_;
  int outHeight_;
  int rows_ = 0;    // source rows committed
  int emitted_ = 0; // output rows written
  ResampleTaps hTaps_;
  ResampleTaps vTaps_;
  int ringRows_;                   // filtered rows kept: the most any output row reads
  std::vector<std::byte> input_;   // the row being delivered
  std::vector<float> line_;        // that row as floats, four per pixel
  std::vector<float> ring_;        // filtered rows, row r at r % ringRows_
  std::vector<const float*> taps_; // the filtered rows one output row reads
  OrientedPlacement placement_;
  Bitmap result_;
};

} // namespace imaging
