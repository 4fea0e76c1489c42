#include "pelorin/kit/Icons.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>

// The resources live in a static library, so nothing would pull them into the program unless
// they are registered by name; this must be called outside any namespace.
static void registerIconResources() {
  Q_INIT_RESOURCE(Icons);
}

namespace pelorin::Icons {

namespace {

constexpr qreal disabledOpacity = 0.35;

void ensureResources() {
  static std::once_flag once;
  std::call_once(once, registerIconResources);
}

// The drawing in black and white on transparency, `pixels` device pixels, the square drawing
// centred.
QImage renderInk(Symbol symbol, QSize pixels) {
  ensureResources();
  QImage ink(pixels, QImage::Format_ARGB32_Premultiplied);
  ink.fill(Qt::transparent);
  QSvgRenderer renderer(resourcePath(symbol));
  if (!renderer.isValid() || pixels.isEmpty()) {
    return ink;
  }
  const qreal side = std::min(pixels.width(), pixels.height());
  const QRectF square((pixels.width() - side) / 2, (pixels.height() - side) / 2, side, side);
  QPainter painter(&ink);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, square);
  return ink;
}

// Turns black ink into the tint and white marks into transparency: a pixel's coverage is its
// alpha less its (premultiplied) lightness.
QImage tinted(QImage ink, const QColor& tint) {
  const QRgb colour = tint.rgba();
  const int tintAlpha = qAlpha(colour);
  for (int y = 0; y < ink.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(ink.scanLine(y));
    for (int x = 0; x < ink.width(); ++x) {
      const int coverage = std::max(0, qAlpha(line[x]) - qGreen(line[x]));
      const int alpha = (coverage * tintAlpha + 127) / 255;
      line[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha));
    }
  }
  return ink;
}

QImage render(Symbol symbol, QSize pixels, const QColor& tint) {
  return tinted(renderInk(symbol, pixels), tint);
}

// What a drawn pixmap is remembered by: the symbol's name, its size in device pixels and tint.
struct PixmapKey {
  std::string_view name;
  int width = 0;
  int height = 0;
  QRgb tint = 0;
  bool operator==(const PixmapKey&) const = default;
};

struct PixmapKeyHash {
  std::size_t operator()(const PixmapKey& key) const noexcept {
    std::size_t hash = std::hash<std::string_view>{}(key.name);
    for (const std::size_t part : {static_cast<std::size_t>(key.width),
                                   static_cast<std::size_t>(key.height),
                                   static_cast<std::size_t>(key.tint)}) {
      hash = hash * 1'000'003 ^ part;
    }
    return hash;
  }
};

// The drawing at `pixels` device pixels in `tint`, drawn once per size and tint and then taken
// from the pixmap cache. The cache's own handles are remembered by a plain key, so that a grid
// painting an icon in every cell builds no text key per icon; a handle the cache has let go of
// finds nothing and the drawing is made again.
QPixmap cachedPixmap(Symbol symbol, QSize pixels, const QColor& tint) {
  // Pixmaps are made and drawn on the GUI thread only.
  static std::unordered_map<PixmapKey, QPixmapCache::Key, PixmapKeyHash> handles;
  const PixmapKey key{symbol.name(), pixels.width(), pixels.height(), tint.rgba()};
  QPixmap pixmap;
  const auto found = handles.find(key);
  if (found != handles.end() && QPixmapCache::find(found->second, &pixmap)) {
    return pixmap;
  }
  pixmap = QPixmap::fromImage(render(symbol, pixels, tint));
  handles.insert_or_assign(key, QPixmapCache::insert(pixmap));
  return pixmap;
}

QColor tintFor(const QColor& tint, QIcon::Mode mode) {
  if (mode != QIcon::Disabled) {
    return tint;
  }
  QColor dimmed = tint;
  dimmed.setAlphaF(float(tint.alphaF() * disabledOpacity));
  return dimmed;
}

class SymbolIconEngine final : public QIconEngine {
public:
  SymbolIconEngine(Symbol symbol, const QColor& tint) : symbol_(symbol), tint_(tint) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    Icons::paint(*painter, rect, symbol_, tintFor(tint_, mode));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // `size` is in device pixels already.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    QPixmap pixmap = cachedPixmap(symbol_, size, tintFor(tint_, mode));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, tint_); }
  QString key() const override { return QStringLiteral("PelorinSymbol"); }
  QString iconName() override { return QString::fromLatin1(symbol_.name()); }
  bool isNull() override { return false; }

private:
  Symbol symbol_;
  QColor tint_;
};

} // namespace

QString resourcePath(Symbol symbol) {
  return QStringLiteral(":/icons/") + QString::fromLatin1(symbol.name()) + QStringLiteral(".svg");
}

QImage image(Symbol symbol, QSize size, const QColor& tint, qreal devicePixelRatio) {
  const QSize pixels(qRound(size.width() * devicePixelRatio),
                     qRound(size.height() * devicePixelRatio));
  QImage result = render(symbol, pixels, tint);
  result.setDevicePixelRatio(devicePixelRatio);
  return result;
}

QPointF onDevicePixels(const QPainter& painter, QPointF point) {
  if (painter.worldTransform().type() > QTransform::TxTranslate) {
    return point;
  }
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPointF device = painter.deviceTransform().map(point);
  // Halves up, not away from zero: std::round would move a point at −36.5 the other way from one
  // at 2.5, so a cell scrolled partly above the top would shift by a pixel.
  const QPointF snapped(std::floor(device.x() + 0.5), std::floor(device.y() + 0.5));
  return point + (snapped - device) / ratio;
}

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Whole device pixels for both corner and size, so the picture is never resampled.
  const QPointF origin = onDevicePixels(painter, rect.topLeft());
  const QSize pixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
  if (pixels.isEmpty()) {
    return;
  }
  QPixmap pixmap = cachedPixmap(symbol, pixels, tint);
  pixmap.setDevicePixelRatio(ratio);
  painter.drawPixmap(origin, pixmap);
}

QIcon icon(Symbol symbol, const QColor& tint) {
  return QIcon(new SymbolIconEngine(symbol, tint));
}

} // namespace pelorin::Icons
