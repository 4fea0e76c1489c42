#pragma once

// The drawing of the develop histogram (HistogramView) into an image, column by device-pixel
// column, without a painter path.
//
// The well: opaque sRGB grey 0.095 with rounded corners of 4 points (outside them the image is
// clear), two horizontal hairlines (0.5 points high, white at 10 %, at a third and two thirds of
// the height) and three vertical ones (0.5 points wide, white at 16 %, at the quarters).
//
// Each of the first three channels with at least two bins is a polyline through
// (w × k / (B − 1), h − (h − 3) × √(bin k / peak)), stroked 0.8 points wide at 85 % of the
// channel colour and filled below at 56 %, all with the screen blend (1 − (1 − d)(1 − s), on the
// gamma-encoded values) so that overlapping channels add up towards white. The screen blend is
// order-free, so every stroke and fill of a column is applied in one pass per pixel: the fill
// covers a pixel by the share of it below the column's mean height of the curve, the stroke
// spreads the polyline's ink (its length in the column times the line width) evenly over the
// rows the line passes in the column. That is the coverage an antialiased path would give,
// at a fraction of its cost over jagged counts.

#include <QColor>
#include <QImage>
#include <QSize>
#include <vector>

namespace pelorin {

// Bin counts per channel: red, green, blue.
using HistogramBins = std::vector<std::vector<int>>;

struct HistogramStyle {
  static constexpr qreal cornerRadius = 4;
  // How far below the top edge the peak lies, in points.
  static constexpr qreal headroom = 3;
  static constexpr qreal lineWidth = 0.8;
  static constexpr qreal strokeOpacity = 0.85;
  static constexpr qreal fillOpacity = 0.56;

  static QColor background();
  // The colour of channel 0 (red), 1 (green) or 2 (blue).
  static QColor channel(int index);
};

// The largest bin of the first three channels (a fourth is never drawn), or 0 when there is
// none.
int histogramPeak(const HistogramBins& bins);

// Draws histograms of one widget again and again. The well only depends on the size and the
// pixel ratio, so it is drawn once for them (its antialiased corners go through the painter,
// whose fills spread over the GUI thread pool: a wake-up of several threads per paint for a job
// this small) and every drawing starts from a copy of it into the memory of the last drawing.
// All the curve work runs on the calling thread.
class HistogramRaster {
public:
  // The histogram of `bins` (none: the well alone) drawn in `size` points at `ratio` device
  // pixels per point; the image carries that ratio. An empty size gives a null image. The image
  // stays valid until the next call.
  const QImage& draw(const HistogramBins* bins, QSize size, qreal ratio);
  // The last drawing (null before the first).
  const QImage& image() const { return image_; }

private:
  QImage well_;
  QSize wellSize_;
  qreal wellRatio_ = 0;
  QImage image_;
};

// The same drawing made once.
QImage histogramRaster(const HistogramBins* bins, QSize size, qreal ratio);

} // namespace pelorin
