#include "imaging/bitmap/Orientation.hpp"

#include "imaging/Threads.hpp"

#include <cstring>

namespace imaging {
namespace {

// Where the displayed pixel (x, y) comes from in the stored image of size w × h.
struct SourceMap {
  int orientation;
  int w, h;
  void operator()(int x, int y, int& sx, int& sy) const {
    switch (orientation) {
    case 2:
      sx = w - 1 - x;
      sy = y;
      break;
    case 3:
      sx = w - 1 - x;
      sy = h - 1 - y;
      break;
    case 4:
      sx = x;
      sy = h - 1 - y;
      break;
    case 5:
      sx = y;
      sy = x;
      break;
    case 6:
      sx = y;
      sy = h - 1 - x;
      break;
    case 7:
      sx = w - 1 - y;
      sy = h - 1 - x;
      break;
    case 8:
      sx = w - 1 - y;
      sy = x;
      break;
    default:
      sx = x;
      sy = y;
      break;
    }
  }
};

} // namespace

Bitmap applyOrientation(Bitmap bitmap, int orientation) {
  if (orientation < 2 || orientation > 8)
    return bitmap;
  Bitmap out;
  out.format = bitmap.format;
  out.encoding = bitmap.encoding;
  out.width = orientation >= 5 ? bitmap.height : bitmap.width;
  out.height = orientation >= 5 ? bitmap.width : bitmap.height;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  const std::size_t pixelBytes = Bitmap::channels * bitmap.bytesPerSample();
  const SourceMap map{orientation, bitmap.width, bitmap.height};
  const bool spread = worthSpreading(static_cast<std::int64_t>(out.width) * out.height);
  parallelFor(out.height, spread, [&](const tbb::blocked_range<int>& rows) {
    for (int y = rows.begin(); y != rows.end(); ++y) {
      std::byte* dst = out.row(y);
      for (int x = 0; x < out.width; ++x) {
        int sx = 0;
        int sy = 0;
        map(x, y, sx, sy);
        std::memcpy(dst + pixelBytes * static_cast<std::size_t>(x),
                    bitmap.row(sy) + pixelBytes * static_cast<std::size_t>(sx), pixelBytes);
      }
    }
  });
  return out;
}

} // namespace imaging
