#include "pelorin/previews/Histogram.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

// The target size of the scaled copy: each side the integer part of s × side, at least 1.
QSize scaledSize(QSize size, int limit) {
  const double scale =
      std::min(static_cast<double>(limit) / std::max(size.width(), size.height()), 1.0);
  return {std::max(1, static_cast<int>(scale * size.width())),
          std::max(1, static_cast<int>(scale * size.height()))};
}

} // namespace

Histogram histogramOf(const QImage& image, int limit) {
  Histogram counts{};
  if (image.isNull() || limit < 1) {
    return counts;
  }
  const QSize target = scaledSize(image.size(), limit);
  QImage copy = target == image.size()
                    ? image
                    : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  copy.convertTo(QImage::Format_RGBA8888_Premultiplied);
  if (copy.isNull()) {
    return counts; // no memory for the copy
  }
  for (int y = 0; y < copy.height(); ++y) {
    const uchar* pixel = copy.constScanLine(y);
    for (int x = 0; x < copy.width(); ++x, pixel += 4) {
      ++counts[0][pixel[0]];
      ++counts[1][pixel[1]];
      ++counts[2][pixel[2]];
    }
  }
  return counts;
}

} // namespace pelorin
