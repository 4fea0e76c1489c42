#include "imaging/bitmap/Orientation.hpp"

#include "imaging/system/Threads.hpp"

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

OrientedPlacement orientedPlacement(int orientation, int width, int height) {
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t h = height;
  // The inverse of SourceMap: stored (x, y) goes to the upright column and row below, in an
  // upright picture w wide for 1–4 and h wide for 5–8.
  switch (orientation) {
  case 2: // (w − 1 − x, y)
    return {w - 1, -1, w};
  case 3: // (w − 1 − x, h − 1 − y)
    return {(h - 1) * w + w - 1, -1, -w};
  case 4: // (x, h − 1 − y)
    return {(h - 1) * w, 1, -w};
  case 5: // (y, x)
    return {0, h, 1};
  case 6: // (h − 1 − y, x)
    return {h - 1, h, -1};
  case 7: // (h − 1 − y, w − 1 − x)
    return {(w - 1) * h + h - 1, -h, -1};
  case 8: // (y, w − 1 − x)
    return {(w - 1) * h, -h, 1};
  default: // (x, y)
    return {0, 1, w};
  }
}

} // namespace imaging
