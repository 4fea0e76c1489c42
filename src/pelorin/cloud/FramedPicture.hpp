#pragma once

// A remote picture drawn into its frame: fitted and centred, or filling the frame (scaled to
// cover it, cropped about the centre). It is scaled once per picture, frame size and
// device-pixel ratio, smoothly and in device pixels, so painting only blits: a wall of cells
// repaints while scrolling without rescaling a single picture.

#include "pelorin/kit/Symbol.hpp"

#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace pelorin {

// The placeholder symbol of a picture not drawn yet: 24 pixels (less in a smaller frame),
// centred in `frame`, in the tertiary ink.
void paintPlaceholder(QPainter& painter, const QRectF& frame, Symbol symbol);

class FramedPicture {
public:
  // Draws `picture` into `frame` (logical pixels) at `ratio` device pixels per pixel.
  void paint(QPainter& painter, const QImage& picture, const QRectF& frame, bool fill,
             qreal ratio);
  // Drops the scaled copy.
  void clear() { scaled_ = QPixmap(); }

  // The scaled copy last drawn; null before the first.
  const QPixmap& scaled() const { return scaled_; }

private:
  qint64 pictureKey_ = 0;
  QSize pixels_;
  bool fill_ = false;
  QPixmap scaled_;
};

} // namespace pelorin
