#include "pelorin/previews/Histogram.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelorin {

namespace {

// The target size of the scaled copy: each side the integer part of s × side, at least 1.
QSize scaledSize(QSize size, int limit) {
  const double scale =
      std::min(static_cast<double>(limit) / std::max(size.width(), size.height()), 1.0);
  return {std::max(1, static_cast<int>(scale * size.width())),
          std::max(1, static_cast<int>(scale * size.height()))};
}

// Where target pixel i of `target` begins in a source of `source` pixels: the source pixels
// [bounds[i], bounds[i + 1]) make it, at least one each.
std::vector<int> blockBounds(int source, int target) {
  std::vector<int> bounds(static_cast<std::size_t>(target) + 1);
  for (int i = 0; i <= target; ++i) {
    bounds[static_cast<std::size_t>(i)] =
        static_cast<int>(static_cast<std::int64_t>(i) * source / target);
  }
  return bounds;
}

// The premultiplied colour bytes of one source pixel.
inline void premultiplied(const uchar* pixel, bool straight, std::uint32_t (&out)[3]) {
  const std::uint32_t alpha = straight ? pixel[3] : 255;
  for (int c = 0; c < 3; ++c) {
    out[c] = (pixel[c] * alpha + 127) / 255;
  }
}

} // namespace

Histogram histogramOf(const QImage& image, int limit) {
  Histogram counts{};
  if (image.isNull() || limit < 1) {
    return counts;
  }
  // The copy is made by averaging each block of source pixels (an area reduction), straight
  // from the 8-bit bytes: one pass over the source, without a scaled image in between.
  QImage source = image;
  const bool straight = source.format() == QImage::Format_RGBA8888;
  if (!straight && source.format() != QImage::Format_RGBA8888_Premultiplied) {
    source.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (source.isNull()) {
      return counts; // no memory for the conversion
    }
  }
  const QSize target = scaledSize(source.size(), limit);
  const std::vector<int> columns = blockBounds(source.width(), target.width());
  const std::vector<int> rows = blockBounds(source.height(), target.height());
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(target.width()) * 3);
  for (int ty = 0; ty < target.height(); ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    const int rowCount = rows[ty + 1] - rows[ty];
    for (int y = rows[ty]; y < rows[ty + 1]; ++y) {
      const uchar* line = source.constScanLine(y);
      for (int tx = 0; tx < target.width(); ++tx) {
        std::uint64_t* sum = sums.data() + static_cast<std::size_t>(tx) * 3;
        for (int x = columns[tx]; x < columns[tx + 1]; ++x) {
          std::uint32_t colour[3];
          premultiplied(line + static_cast<std::size_t>(x) * 4, straight, colour);
          sum[0] += colour[0];
          sum[1] += colour[1];
          sum[2] += colour[2];
        }
      }
    }
    for (int tx = 0; tx < target.width(); ++tx) {
      // In 64 bits: a tiny limit on a huge picture makes blocks of billions of pixels.
      const std::uint64_t pixels = static_cast<std::uint64_t>(rowCount) *
                                   static_cast<std::uint64_t>(columns[tx + 1] - columns[tx]);
      const std::uint64_t* sum = sums.data() + static_cast<std::size_t>(tx) * 3;
      for (int c = 0; c < 3; ++c) {
        ++counts[static_cast<std::size_t>(c)][(sum[c] + pixels / 2) / pixels];
      }
    }
  }
  return counts;
}

} // namespace pelorin
