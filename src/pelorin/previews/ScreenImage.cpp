/*
 * Fits a picture's size to a screen area and converts pictures to the screen's format, without
 * shared state.
 */
#include "pelorin/previews/ScreenImage.hpp"

#include <cmath>

namespace pelorin {

QSize fittedPixels(QSize picture, const ScreenArea& area) {
  if (picture.isEmpty() || area.points.isEmpty()) {
    return {};
  }
  QSizeF fitted = QSizeF(picture);
  fitted.scale(area.points, Qt::KeepAspectRatio);
  // Rounding waits until after the ratio: 300x200 in 100x100 points at ratio 2 gives 200x133, not
  // 200x134.
  return QSize(static_cast<int>(std::lround(fitted.width() * area.ratio)),
               static_cast<int>(std::lround(fitted.height() * area.ratio)));
}

QImage screenImage(const QImage& picture, QSize size) {
  QImage converted = picture.convertToFormat(QImage::Format_RGB32);
  if (size.isEmpty() || converted.isNull() || converted.size() == size) {
    return converted;
  }
  return converted.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace pelorin
