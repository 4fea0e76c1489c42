/*
 * Keeps the histogram's counts and paints them through a cached image. New counts only mark the
 * image stale and ask for a repaint; paintEvent redraws it when it is stale or when the widget's
 * size or device pixel ratio has changed, and otherwise paints the kept image again.
 */
#include "pelorin/develop/HistogramView.hpp"

#include <QPainter>

namespace pelorin {

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("RGB 直方图"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HistogramView::setBins(std::optional<Bins> bins) {
  if (bins == bins_) {
    return;
  }
  bins_ = std::move(bins);
  rasterFresh_ = false;
  update();
}

void HistogramView::setHistogram(const std::optional<Histogram>& histogram) {
  if (!histogram) {
    setBins(std::nullopt);
    return;
  }
  Bins bins;
  bins.reserve(histogram->size());
  for (const HistogramChannel& channel : *histogram) {
    bins.emplace_back(channel.begin(), channel.end());
  }
  setBins(std::move(bins));
}

QSize HistogramView::sizeHint() const {
  return {244, 110};
}

void HistogramView::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (!rasterFresh_ || rasterSize_ != size() || rasterRatio_ != ratio) {
    raster_.draw(bins_ ? &*bins_ : nullptr, size(), ratio);
    rasterSize_ = size();
    rasterRatio_ = ratio;
    rasterFresh_ = true;
  }
  const QImage& image = raster_.image();
  // An empty widget size gives a null image, which leaves nothing to paint.
  if (image.isNull()) {
    return;
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), image);
}

} // namespace pelorin
