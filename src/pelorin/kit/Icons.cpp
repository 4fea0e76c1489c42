#include "pelorin/kit/Icons.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <mutex>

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

// The drawing at `pixels` device pixels in `tint`, drawn once per size and tint and then taken
// from the pixmap cache.
QPixmap cachedPixmap(Symbol symbol, QSize pixels, const QColor& tint) {
  const QString key = QStringLiteral("pelorin-symbol:%1:%2x%3:%4")
                          .arg(QString::fromLatin1(symbol.name()))
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(tint.rgba(), 8, 16);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = QPixmap::fromImage(render(symbol, pixels, tint));
    QPixmapCache::insert(key, pixmap);
  }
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

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Whole device pixels for both corner and size, so the picture is never resampled.
  QPointF origin = rect.topLeft();
  if (painter.worldTransform().type() <= QTransform::TxTranslate) {
    const QPointF device = painter.deviceTransform().map(origin);
    const QPointF snapped(std::round(device.x()), std::round(device.y()));
    origin += (snapped - device) / ratio;
  }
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
