#pragma once

// Pictures made ready for the screen. A rendered picture is 8-bit RGBA at the render's size;
// painting it as it is would convert every pixel to the screen's premultiplied format and
// resample it on each paint, on the GUI thread. A picture ready for the screen is in the
// screen's 32-bit format at exactly the device pixels it covers, so a paint is a plain copy.
//
// `fittedPixels` is the one rule for the size of a fitted picture: the develop canvas places its
// pictures with it, and the live preview prepares its frames for the canvas with it.

#include <QImage>
#include <QSize>
#include <QSizeF>

namespace pelorin {

// Where a fitted picture is shown: the area it is fitted into, in points, and the device pixels
// per point.
struct ScreenArea {
  QSizeF points;
  qreal ratio = 1;

  bool operator==(const ScreenArea&) const = default;
};

// The device pixels a picture of `picture` pixels covers when scaled to fit `area` keeping its
// aspect ratio; empty for an empty picture or area.
QSize fittedPixels(QSize picture, const ScreenArea& area);

// `picture` in the screen's 32-bit format (opaque: rendered photos have no transparency),
// resampled smoothly to `size` when that differs from its own (an empty size keeps its own).
// Any thread. A null image when memory runs out.
QImage screenImage(const QImage& picture, QSize size);

} // namespace pelorin
