#include "pelorin/cloud/FramedPicture.hpp"

#include "pelorin/kit/Background.hpp"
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

QSize FramedPicture::devicePixels(const QSizeF& frame, qreal ratio) {
  return {std::max(1, static_cast<int>(std::lround(frame.width() * ratio))),
          std::max(1, static_cast<int>(std::lround(frame.height() * ratio)))};
}

namespace {

// A photo's copy whose every pixel is opaque is marked so (same bytes, no alpha channel): it is
// then copied onto the screen instead of blended pixel by pixel.
QImage markedOpaque(QImage copy) {
  if (copy.format() != QImage::Format_ARGB32_Premultiplied) {
    return copy;
  }
  for (int y = 0; y < copy.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      if (qAlpha(line[x]) != 255) {
        return copy;
      }
    }
  }
  copy.reinterpretAsFormat(QImage::Format_RGB32);
  return copy;
}

} // namespace

QImage FramedPicture::scaledCopy(const QImage& picture, QSize pixels, bool fill) {
  if (!fill) {
    return markedOpaque(picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  // Covers the frame, then keeps the frame's part about the centre.
  const QImage covering =
      picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return markedOpaque(covering.copy((covering.width() - pixels.width()) / 2,
                                    (covering.height() - pixels.height()) / 2, pixels.width(),
                                    pixels.height()));
}

void FramedPicture::adopt(const Key& key, QPixmap copy) {
  key_ = key;
  scaled_ = std::move(copy);
}

void FramedPicture::paint(QPainter& painter, const QImage& picture, const QRectF& frame, bool fill,
                          qreal ratio) {
  if (picture.isNull() || frame.isEmpty()) {
    return;
  }
  // The frame in device pixels; the copy is made for it exactly.
  const Key key{picture.cacheKey(), devicePixels(frame.size(), ratio), fill};
  if (scaled_.isNull() || key_ != key) {
    key_ = key;
    scaled_ = QPixmap::fromImage(scaledCopy(picture, key.pixels, fill));
  }
  scaled_.setDevicePixelRatio(ratio);
  const QSizeF shown = QSizeF(scaled_.size()) / ratio;
  // On whole device pixels: the copy is blitted as it is, never resampled.
  const QPointF corner =
      Icons::onDevicePixels(painter, {frame.left() + (frame.width() - shown.width()) / 2,
                                      frame.top() + (frame.height() - shown.height()) / 2});
  const QRectF target(corner, shown);
  if (frame.contains(target)) {
    // Nothing to cut off: the commonest case, and the cheapest without a clip to set and undo.
    painter.drawPixmap(target, scaled_, QRectF(scaled_.rect()));
    return;
  }
  painter.save();
  painter.setClipRect(frame, Qt::IntersectClip);
  painter.drawPixmap(target, scaled_, QRectF(scaled_.rect()));
  painter.restore();
}

ScaledCopy::ScaledCopy(QImage picture, FramedPicture::Key key)
    : key_(key), picture_(std::move(picture)) {}

std::shared_ptr<ScaledCopy> ScaledCopy::start(QImage picture, FramedPicture::Key key) {
  auto copy = std::make_shared<ScaledCopy>(std::move(picture), key);
  Async::run([copy] { copy->make(); });
  return copy;
}

void ScaledCopy::make() {
  QImage picture;
  {
    const std::lock_guard lock(mutex_);
    if (claimed_) {
      return;
    }
    claimed_ = true;
    picture = std::move(picture_);
  }
  QImage copy = FramedPicture::scaledCopy(picture, key_.pixels, key_.fill);
  {
    const std::lock_guard lock(mutex_);
    copy_ = std::move(copy);
    done_ = true;
  }
  made_.notify_all();
}

QImage ScaledCopy::take() {
  make();
  std::unique_lock lock(mutex_);
  made_.wait(lock, [this] { return done_; });
  return std::move(copy_);
}

void ScaledCopy::drop() {
  const std::lock_guard lock(mutex_);
  if (!claimed_) {
    claimed_ = true;
    done_ = true;
    picture_ = QImage();
  }
}

} // namespace pelorin
