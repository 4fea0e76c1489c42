#include "pelorin/develop/crop/CropCursors.hpp"

#include "pelorin/kit/Icons.hpp"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace pelorin::CropCursors {

namespace {

// The drawing's square inside the cursor, in points: 3 points of room for the shadow all round.
constexpr int inset = 3;
constexpr int drawing = 20;
// The shadow's blur radius, in points.
constexpr double blurRadius = 2;

// One pass of a box blur of `radius` pixels along the rows (or columns) of the alpha values.
void boxBlur(std::vector<int>& alpha, int width, int height, int radius, bool rows) {
  const int lines = rows ? height : width;
  const int length = rows ? width : height;
  std::vector<int> line(static_cast<std::size_t>(length));
  for (int n = 0; n < lines; ++n) {
    const auto at = [&](int i) -> int& {
      return rows ? alpha[static_cast<std::size_t>(n * width + i)]
                  : alpha[static_cast<std::size_t>(i * width + n)];
    };
    for (int i = 0; i < length; ++i) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int j = i + k;
        sum += (j >= 0 && j < length) ? at(j) : 0;
      }
      line[static_cast<std::size_t>(i)] = sum / (2 * radius + 1);
    }
    for (int i = 0; i < length; ++i) {
      at(i) = line[static_cast<std::size_t>(i)];
    }
  }
}

// The symbol's silhouette in black, blurred: a soft shadow that keeps the white mark readable
// over light pictures.
QImage shadowOf(const QImage& mark) {
  const int width = mark.width();
  const int height = mark.height();
  std::vector<int> alpha(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(mark.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(line[x]);
    }
  }
  // Two box passes each way come close to a gaussian of the blur radius.
  const int radius =
      std::max(1, static_cast<int>(std::lround(blurRadius * mark.devicePixelRatio() / 2)));
  for (int pass = 0; pass < 2; ++pass) {
    boxBlur(alpha, width, height, radius, true);
    boxBlur(alpha, width, height, radius, false);
  }
  QImage shadow(mark.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int a = std::min(255, alpha[static_cast<std::size_t>(y * width + x)] * 3 / 2);
      line[x] = qRgba(0, 0, 0, a);
    }
  }
  shadow.setDevicePixelRatio(mark.devicePixelRatio());
  return shadow;
}

} // namespace

QImage picture(Symbol symbol, qreal devicePixelRatio) {
  const int pixels = static_cast<int>(std::lround(side * devicePixelRatio));
  QImage cursor(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  cursor.fill(Qt::transparent);
  cursor.setDevicePixelRatio(devicePixelRatio);
  // The white mark, placed in the whole cursor so the shadow has room to spread.
  QImage mark(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  mark.fill(Qt::transparent);
  mark.setDevicePixelRatio(devicePixelRatio);
  {
    QPainter painter(&mark);
    Icons::paint(painter, QRectF(inset, inset, drawing, drawing), symbol, Qt::white);
  }
  QPainter painter(&cursor);
  painter.drawImage(QPointF(0, 0), shadowOf(mark));
  painter.drawImage(QPointF(0, 0), mark);
  return cursor;
}

const QCursor& symbolCursor(Symbol symbol, qreal devicePixelRatio) {
  static std::map<std::pair<std::string_view, qreal>, QCursor> made;
  const auto key = std::make_pair(symbol.name(), devicePixelRatio);
  auto found = made.find(key);
  if (found == made.end()) {
    const QPixmap pixmap = QPixmap::fromImage(picture(symbol, devicePixelRatio));
    found = made.emplace(key, QCursor(pixmap, hotSpot, hotSpot)).first;
  }
  return found->second;
}

const QCursor& turning(qreal devicePixelRatio) {
  return symbolCursor("arrow.triangle.2.circlepath", devicePixelRatio);
}

const QCursor& diagonal(qreal devicePixelRatio) {
  return symbolCursor("arrow.up.left.and.arrow.down.right", devicePixelRatio);
}

const QCursor& opposite(qreal devicePixelRatio) {
  return symbolCursor("arrow.up.right.and.arrow.down.left", devicePixelRatio);
}

} // namespace pelorin::CropCursors
