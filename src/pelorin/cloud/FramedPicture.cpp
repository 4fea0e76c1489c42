#include "pelorin/cloud/FramedPicture.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pelorin {

void paintPlaceholder(QPainter& painter, const QRectF& frame, Symbol symbol) {
  const qreal side = std::min({qreal{24}, frame.width(), frame.height()});
  Icons::paint(painter, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
               symbol, Palette::tertiary());
}

void FramedPicture::paint(QPainter& painter, const QImage& picture, const QRectF& frame, bool fill,
                          qreal ratio) {
  if (picture.isNull() || frame.isEmpty()) {
    return;
  }
  // The frame in device pixels; the copy is made for it exactly.
  const QSize pixels(std::max(1, static_cast<int>(std::lround(frame.width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(frame.height() * ratio))));
  if (scaled_.isNull() || pictureKey_ != picture.cacheKey() || pixels_ != pixels ||
      fill_ != fill) {
    pictureKey_ = picture.cacheKey();
    pixels_ = pixels;
    fill_ = fill;
    if (fill) {
      // Covers the frame, then keeps the frame's part about the centre.
      const QImage covering = picture.scaled(pixels, Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation);
      scaled_ = QPixmap::fromImage(covering.copy((covering.width() - pixels.width()) / 2,
                                                 (covering.height() - pixels.height()) / 2,
                                                 pixels.width(), pixels.height()));
    } else {
      scaled_ = QPixmap::fromImage(
          picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    scaled_.setDevicePixelRatio(ratio);
  }
  const QSizeF shown = QSizeF(scaled_.size()) / ratio;
  const QPointF corner(frame.left() + (frame.width() - shown.width()) / 2,
                       frame.top() + (frame.height() - shown.height()) / 2);
  painter.save();
  painter.setClipRect(frame, Qt::IntersectClip);
  painter.drawPixmap(QRectF(corner, shown), scaled_, QRectF(scaled_.rect()));
  painter.restore();
}

} // namespace pelorin
