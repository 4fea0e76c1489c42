#include "pelorin/develop/HistogramRaster.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace pelorin {

namespace {

// One channel's polyline in device pixels.
struct Polyline {
  std::vector<double> x;
  std::vector<double> y;
};

// The polyline of one channel, or an empty one for a channel of fewer than two bins.
Polyline polylineOf(const std::vector<int>& channel, double peak, double width, double height,
                    double ratio) {
  Polyline line;
  const std::size_t count = channel.size();
  if (count < 2) {
    return line;
  }
  line.x.resize(count);
  line.y.resize(count);
  const double usable = height - HistogramStyle::headroom;
  for (std::size_t k = 0; k < count; ++k) {
    const double share = std::max(0, channel[k]) / peak;
    line.x[k] = width * double(k) / double(count - 1) * ratio;
    line.y[k] = (height - usable * std::sqrt(share)) * ratio;
  }
  return line;
}

// What one channel covers in one column of device pixels: the mean height of its curve (the
// fill lies below it) and the rows its line passes, with the share of each row it inks.
struct ColumnCover {
  double fillTop = 0;
  double strokeTop = 0;
  double strokeBottom = 0;
  double strokeDensity = 0;
  bool present = false;
};

// Walks one polyline column by column; `next` keeps the segment where the last column ended.
class ColumnWalker {
public:
  ColumnWalker(const Polyline& line, double halfLine) : line_(line), halfLine_(halfLine) {}

  ColumnCover cover(double left, double right) {
    ColumnCover result;
    if (line_.x.empty() || left >= line_.x.back()) {
      return result;
    }
    right = std::min(right, line_.x.back());
    while (next_ + 1 < line_.x.size() && line_.x[next_ + 1] <= left) {
      ++next_;
    }
    double x = left;
    double y = at(left);
    double area = 0;
    double length = 0;
    double top = y;
    double bottom = y;
    for (std::size_t k = next_ + 1; k < line_.x.size() && x < right; ++k) {
      const double stepX = std::min(line_.x[k], right);
      const double stepY = line_.x[k] <= right ? line_.y[k] : between(k - 1, right);
      area += (stepX - x) * (y + stepY) * 0.5;
      length += std::hypot(stepX - x, stepY - y);
      top = std::min(top, stepY);
      bottom = std::max(bottom, stepY);
      x = stepX;
      y = stepY;
    }
    const double span = right - left;
    if (span <= 0) {
      return result;
    }
    result.present = true;
    result.fillTop = area / span;
    result.strokeTop = top - halfLine_;
    result.strokeBottom = bottom + halfLine_;
    // The ink of the line in this column, spread over the rows it passes.
    const double ink = length * 2 * halfLine_;
    result.strokeDensity = std::min(1.0, ink / ((result.strokeBottom - result.strokeTop) * span));
    return result;
  }

private:
  // The polyline's height at x, within the segment starting at `next_`.
  double at(double x) const { return between(std::min(next_, line_.x.size() - 2), x); }

  // The height at x on the segment from point k to point k + 1.
  double between(std::size_t k, double x) const {
    const double run = line_.x[k + 1] - line_.x[k];
    const double t = run > 0 ? std::clamp((x - line_.x[k]) / run, 0.0, 1.0) : 0.0;
    return line_.y[k] + (line_.y[k + 1] - line_.y[k]) * t;
  }

  const Polyline& line_;
  double halfLine_;
  std::size_t next_ = 0;
};

// The share of the row [row, row + 1) that lies inside [top, bottom).
double overlap(double row, double top, double bottom) {
  return std::clamp(std::min(row + 1, bottom) - std::max(row, top), 0.0, 1.0);
}

// The well without curves: background, rounded corners and grid.
QImage wellOf(QSize size, qreal ratio) {
  const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                     static_cast<int>(std::lround(size.height() * ratio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF well(0, 0, size.width(), size.height());
  QPainterPath rounded;
  rounded.addRoundedRect(well, HistogramStyle::cornerRadius, HistogramStyle::cornerRadius);
  painter.setClipPath(rounded);
  painter.fillRect(well, HistogramStyle::background());
  const qreal w = size.width();
  const qreal h = size.height();
  const QColor across = QColor::fromRgbF(1, 1, 1, 0.10f);
  const QColor down = QColor::fromRgbF(1, 1, 1, 0.16f);
  for (const qreal y : {h / 3, 2 * h / 3}) {
    painter.fillRect(QRectF(0, y, w, 0.5), across);
  }
  for (const qreal x : {w / 4, w / 2, 3 * w / 4}) {
    painter.fillRect(QRectF(x, 0, 0.5, h), down);
  }
  return image;
}

// One channel to draw: its polyline and its colour's components.
struct Channel {
  Polyline line;
  std::array<float, 3> colour;
};

std::vector<Channel> channelsOf(const HistogramBins& bins, int peak, QSize size, qreal ratio) {
  std::vector<Channel> channels;
  for (std::size_t index = 0; index < std::min<std::size_t>(bins.size(), 3); ++index) {
    Polyline line = polylineOf(bins[index], peak, size.width(), size.height(), ratio);
    if (line.x.empty()) {
      continue;
    }
    const QColor colour = HistogramStyle::channel(int(index));
    channels.push_back({std::move(line), {colour.redF(), colour.greenF(), colour.blueF()}});
  }
  return channels;
}

// What each colour component of the destination keeps under the screen blend of every
// channel's fill and line in one pixel: the product of 1 − colour × opacity × coverage.
std::array<float, 3> keptAt(int row, double bottom, const std::vector<Channel>& channels,
                            const std::vector<ColumnCover>& covers) {
  std::array<float, 3> keep = {1, 1, 1};
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const ColumnCover& cover = covers[c];
    if (!cover.present) {
      continue;
    }
    const auto fill = float(HistogramStyle::fillOpacity * overlap(row, cover.fillTop, bottom));
    const auto stroke = float(HistogramStyle::strokeOpacity * cover.strokeDensity *
                              overlap(row, cover.strokeTop, cover.strokeBottom));
    for (std::size_t k = 0; k < 3; ++k) {
      const float colour = channels[c].colour[k];
      keep[k] *= (1 - colour * fill) * (1 - colour * stroke);
    }
  }
  return keep;
}

// Screens one premultiplied pixel: with a the alpha and d the premultiplied component, the
// opaque result 1 − (1 − d / a) × keep weighed by a again is a − (a − d) × keep.
QRgb screened(QRgb pixel, const std::array<float, 3>& keep) {
  const int alpha = qAlpha(pixel);
  const int under[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
  int out[3];
  for (std::size_t k = 0; k < 3; ++k) {
    out[k] = alpha - static_cast<int>(float(alpha - under[k]) * keep[k] + 0.5f);
  }
  return qRgba(out[0], out[1], out[2], alpha);
}

// Screens `rows` pixels of one column from `line` down with one blend. Below its edges a column
// mostly crosses the well's plain background, so a pixel like the one above is not worked out
// again (`over` is always `under` screened).
void screenRun(uchar* line, qsizetype stride, int column, int rows,
               const std::array<float, 3>& keep) {
  QRgb under = reinterpret_cast<QRgb*>(line)[column];
  QRgb over = screened(under, keep);
  for (int k = 0; k < rows; ++k, line += stride) {
    QRgb& pixel = reinterpret_cast<QRgb*>(line)[column];
    if (pixel != under) {
      under = pixel;
      over = screened(pixel, keep);
    }
    pixel = over;
  }
}

// Screens one column from the first row any channel reaches to the bottom. Coverage changes
// only in the rows holding an edge (a fill's top, a line's top or bottom) and right after them;
// every other row keeps the share of the row above, so the blend is worked out a few times per
// column however jagged the counts are.
void paintColumn(QImage& image, int column, const std::vector<Channel>& channels,
                 const std::vector<ColumnCover>& covers) {
  const int height = image.height();
  double first = height;
  std::array<int, 18> changes{};
  std::size_t count = 0;
  for (const ColumnCover& cover : covers) {
    if (!cover.present) {
      continue;
    }
    first = std::min({first, cover.fillTop, cover.strokeTop});
    for (const double edge : {cover.fillTop, cover.strokeTop, cover.strokeBottom}) {
      const int row = static_cast<int>(std::floor(edge));
      changes[count++] = row;
      changes[count++] = row + 1;
    }
  }
  std::sort(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(count));
  const auto stride = image.bytesPerLine();
  uchar* const bits = image.bits();
  const int top = std::max(0, static_cast<int>(std::floor(first)));
  std::size_t next = 0;
  int row = top;
  while (row < height) {
    // The run of rows down to the next change shares one blend.
    while (next < count && changes[next] <= row) {
      ++next;
    }
    const int end = next < count ? std::min(changes[next], height) : height;
    const std::array<float, 3> keep = keptAt(row, height, channels, covers);
    screenRun(bits + row * stride, stride, column, end - row, keep);
    row = end;
  }
}

// The curves of every channel over the well in `image`, column by column.
void paintCurves(QImage& image, const std::vector<Channel>& channels, qreal ratio) {
  std::vector<ColumnWalker> walkers;
  walkers.reserve(channels.size());
  for (const Channel& channel : channels) {
    walkers.emplace_back(channel.line, HistogramStyle::lineWidth * ratio / 2);
  }
  std::vector<ColumnCover> covers(channels.size());
  for (int column = 0; column < image.width(); ++column) {
    for (std::size_t c = 0; c < channels.size(); ++c) {
      covers[c] = walkers[c].cover(column, column + 1);
    }
    paintColumn(image, column, channels, covers);
  }
}

// Copies `from` into `to`, in the memory `to` already has when it is of the same size and held
// by no one else.
void copyPixels(const QImage& from, QImage& to) {
  if (to.size() != from.size() || to.format() != from.format() || !to.isDetached()) {
    to = from.copy();
    return;
  }
  std::memcpy(to.bits(), from.constBits(), static_cast<std::size_t>(from.sizeInBytes()));
  to.setDevicePixelRatio(from.devicePixelRatio());
}

} // namespace

QColor HistogramStyle::background() {
  return QColor::fromRgbF(0.095f, 0.095f, 0.095f);
}

QColor HistogramStyle::channel(int index) {
  switch (index) {
  case 0:
    return QColor::fromRgbF(1, 0.19f, 0.17f);
  case 1:
    return QColor::fromRgbF(0.1f, 0.88f, 0.35f);
  default:
    return QColor::fromRgbF(0.17f, 0.46f, 1);
  }
}

int histogramPeak(const HistogramBins& bins) {
  int peak = 0;
  for (std::size_t index = 0; index < std::min<std::size_t>(bins.size(), 3); ++index) {
    for (const int count : bins[index]) {
      peak = std::max(peak, count);
    }
  }
  return peak;
}

const QImage& HistogramRaster::draw(const HistogramBins* bins, QSize size, qreal ratio) {
  if (size.isEmpty() || ratio <= 0) {
    image_ = {};
    return image_;
  }
  if (size != wellSize_ || ratio != wellRatio_) {
    well_ = wellOf(size, ratio);
    wellSize_ = size;
    wellRatio_ = ratio;
  }
  const int peak = bins != nullptr ? histogramPeak(*bins) : 0;
  if (peak < 1) {
    image_ = well_;
    return image_;
  }
  copyPixels(well_, image_);
  paintCurves(image_, channelsOf(*bins, peak, size, ratio), ratio);
  return image_;
}

QImage histogramRaster(const HistogramBins* bins, QSize size, qreal ratio) {
  HistogramRaster raster;
  return raster.draw(bins, size, ratio);
}

} // namespace pelorin
