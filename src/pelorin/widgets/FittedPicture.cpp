/*
 * Holds a picture and its last reduced copy, so repeated painting at one size scales only once. A
 * new picture drops the copy, and painting makes another when the wanted pixel size differs.
 */
#include "pelorin/widgets/FittedPicture.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QPainter>

namespace pelorin {

void FittedPicture::set(QImage image) {
  image_ = std::move(image);
  // The size test in paint would not notice a new picture of the same proportions and would go on
  // drawing the old one.
  scaled_ = QImage();
}

void FittedPicture::paint(QPainter& painter, const QRect& area, qreal ratio) {
  if (image_.isNull()) {
    return;
  }
  const QSize fitted = image_.size().scaled(area.size(), Qt::KeepAspectRatio);
  // A fitted size of 100 × 50 at ratio 2 needs a copy of 200 × 100 pixels.
  const QSize pixels = (QSizeF(fitted) * ratio).toSize();
  if (scaled_.size() != pixels) {
    scaled_ = image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(ratio);
  }
  const QPoint corner(area.left() + (area.width() - fitted.width()) / 2,
                      area.top() + (area.height() - fitted.height()) / 2);
  painter.drawImage(QRect(corner, fitted), scaled_);
}

void FittedPicture::paintBox(QPainter& painter, const QRect& area, qreal ratio,
                             const QString& message, const QFont& font) {
  painter.fillRect(area, Qt::black);
  if (!image_.isNull()) {
    paint(painter, area, ratio);
  } else if (!message.isEmpty()) {
    painter.setPen(Palette::secondary());
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter, message);
  }
}

} // namespace pelorin
