#pragma once

// The bitmap of a decoder that reads a file row by row (PNG, TIFF), reduced while the rows arrive
// when only a smaller picture is wanted: the rows of each band of `factor` rows are summed as
// they come and every block of factor × factor pixels becomes one pixel (averaged premultiplied
// by alpha, in the samples' own encoding, as resize's own area step does). A reduced decode so
// holds one row and one row of sums besides the small result, never the whole picture;
// reduceToFit takes the result to the exact size. With factor 1 the rows are the bitmap.

#include "imaging/Bitmap.hpp"

#include <cstdint>
#include <vector>

namespace imaging {

class RowShrinker {
public:
  // The block size for a `width` × `height` picture that is to fit within maxPixelSize: the one
  // resize's area step would take, so that the remaining ratio stays between 2 and 4; 1 when the
  // picture is not reduced that much or maxPixelSize is 0.
  static int factorFor(int width, int height, int maxPixelSize);

  // The bytes a shrinker of a `width` × `height` picture with `factor` holds, result included.
  static std::int64_t workingBytes(int width, int height, int factor, SampleFormat format);

  RowShrinker(int width, int height, int factor, SampleFormat format, Encoding encoding);

  // Where the next row is to be written: `width` RGBA pixels in the format given.
  std::byte* nextRow();
  // Takes the row written at nextRow().
  void commitRow();
  // The (reduced) picture, once every row has been committed.
  Bitmap finish();

private:
  void emit();

  int width_;
  int height_;
  int factor_;
  int rows_ = 0;       // rows committed
  int rowsInBand_ = 0; // rows summed since the last emitted row
  std::vector<std::byte> scratch_;
  std::vector<float> sums_;
  Bitmap result_;
};

} // namespace imaging
