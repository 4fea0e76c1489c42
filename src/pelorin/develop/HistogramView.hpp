#pragma once

// The RGB histogram at the top of the develop inspector: the bin counts of the image on the
// canvas (red, green and blue, in that order) drawn as three translucent mountains over a dark
// well with a light grid, blended with the screen mode so that where channels overlap they add
// up towards white. (The counts themselves are `Histogram`, made by the preview machinery.)
//
// Heights are the square root of each count over the peak of all channels, so small counts stay
// visible; the peak reaches 3 points below the top edge. Without counts, with only empty
// channels or with a peak below 1, the well and its grid are drawn alone; channels with fewer
// than two bins are skipped and a fourth channel is ignored.
//
// The histogram is redrawn on every new frame of the live preview, so it is not drawn with
// antialiased paths (several times slower over jagged counts): each device-pixel column is
// rasterised directly into a small image, with the screen blend computed in place
// (HistogramRaster), and the image is kept until the counts or the size change.

#include "pelorin/develop/HistogramRaster.hpp"
#include "pelorin/previews/Histogram.hpp"

#include <QImage>
#include <QWidget>
#include <optional>

namespace pelorin {

class HistogramView : public QWidget {
  Q_OBJECT

public:
  using Bins = HistogramBins;

  explicit HistogramView(QWidget* parent = nullptr);

  // The counts to draw; none when no image is known.
  void setBins(std::optional<Bins> bins);
  // The same from the preview machinery's fixed form (three channels of 256 bins).
  void setHistogram(const std::optional<Histogram>& histogram);
  const std::optional<Bins>& bins() const { return bins_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::optional<Bins> bins_;
  // The last drawing, valid while `rasterFresh_` holds and it was made for the widget's size
  // and device pixel ratio.
  HistogramRaster raster_;
  QSize rasterSize_;
  qreal rasterRatio_ = 0;
  bool rasterFresh_ = false;
};

} // namespace pelorin
