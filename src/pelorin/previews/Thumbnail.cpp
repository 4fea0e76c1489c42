/*
 * Draws a photo's cell (fitted image or placeholder, badge, border) and keeps what the cell
 * carries from one paint to the next. paintThumbnail is the way in: it draws straight through
 * drawTile, or reuses a finished tile for as long as the cell's look stays the same. The Thumbnail
 * holds both its scaled image and its tile, while cells without an image share tiles through
 * QPixmapCache. A changed photo has to go through update first, since the badges and image() read
 * the photo and key set there; update also starts the fade that captionLevel measures.
 */
#include "pelorin/previews/Thumbnail.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <cmath>

namespace pelorin {

namespace {

constexpr qreal cornerRadius = 4;
constexpr qreal badgeRadius = 3;
constexpr qreal badgePadding = 4;

QColor cellGrey() {
  return QColor::fromRgbF(0.075f, 0.075f, 0.075f);
}

QFont captionTwo() {
  QFont font;
  font.setPixelSize(10);
  return font;
}

QFont rawFont() {
  QFont font;
  font.setPixelSize(9);
  font.setBold(true);
  return font;
}

// The rectangle of an image of `size` fitted inside `bounds`, centred.
QRectF fitted(QSizeF size, const QRectF& bounds) {
  if (size.isEmpty()) {
    return {};
  }
  size.scale(bounds.size(), Qt::KeepAspectRatio);
  return {bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2,
          size.width(), size.height()};
}

void paintImage(QPainter& painter, const QRectF& rect, Thumbnail& thumbnail, const QImage& image,
                bool interim) {
  const QRectF target = fitted(image.size(), rect);
  const qreal ratio = painter.device()->devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::lround(target.width() * ratio)),
                     static_cast<int>(std::lround(target.height() * ratio)));
  // The scaled copy is tied to its image by cacheKey, so a new image always replaces it. A new
  // size replaces it only outside interim painting; in between, the old copy is stretched, which
  // spares a smooth rescale per frame.
  const bool current = thumbnail.scaledFrom == image.cacheKey() && !thumbnail.scaled.isNull();
  if (!(current && (thumbnail.scaled.size() == pixels || interim))) {
    thumbnail.scaled =
        QPixmap::fromImage(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    thumbnail.scaled.setDevicePixelRatio(ratio);
    thumbnail.scaledFrom = image.cacheKey();
  }
  painter.save();
  // Smoothing is needed only when a kept copy of another size is being stretched.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, thumbnail.scaled.size() != pixels);
  painter.drawPixmap(target, thumbnail.scaled, QRectF(thumbnail.scaled.rect()));
  painter.restore();
}

void paintPlaceholder(QPainter& painter, const QRectF& rect, bool offline) {
  // At most 20, and at most half the shorter side: a 30x24 cell gets a symbol of 12.
  const qreal side = std::min<qreal>(20, std::min(rect.width(), rect.height()) / 2);
  const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  Icons::paint(painter, box,
               offline ? Symbol("externaldrive.badge.exclamationmark") : Symbol("photo"),
               Palette::secondary());
}

// A badge: the content's width, drawn by `content` from the given left edge.
template <class Content>
void paintBadge(QPainter& painter, QPointF origin, qreal contentWidth, qreal contentHeight,
                const QColor& background, Content content) {
  const QRectF box(origin,
                   QSizeF(contentWidth + 2 * badgePadding, contentHeight + 2 * badgePadding));
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
  painter.drawRoundedRect(box, badgeRadius, badgeRadius);
  // The content gets the box inside the padding. The pen is still Qt::NoPen here, so content that
  // draws text must set its own.
  content(QRectF(box.left() + badgePadding, box.top() + badgePadding, contentWidth, contentHeight));
}

void paintOfflineBadge(QPainter& painter, const QRectF& rect) {
  const QFont font = captionTwo();
  const QFontMetricsF metrics(font);
  const QString text = QStringLiteral("离线");
  const qreal height = metrics.height();
  // A square symbol as high as the text, a gap of 3, then the text; the same 3 is used again where
  // the text is placed.
  const qreal width = height + 3 + metrics.horizontalAdvance(text);
  paintBadge(painter, rect.topLeft() + QPointF(4, 4), width, height, QColor(0, 0, 0, 204),
             [&](const QRectF& box) {
               Icons::paint(painter, QRectF(box.topLeft(), QSizeF(height, height)),
                            Symbol("externaldrive.badge.exclamationmark"), Palette::orange());
               painter.setFont(font);
               painter.setPen(Palette::orange());
               painter.drawText(box.adjusted(height + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                text);
             });
}

void paintKindBadge(QPainter& painter, const QRectF& rect, bool raw, bool edited) {
  const QFont font = rawFont();
  const QFontMetricsF metrics(font);
  const QString text = QStringLiteral("RAW");
  // The height comes from the caption font, not the smaller RAW font, so this badge is as tall as
  // the offline one.
  const qreal height = QFontMetricsF(captionTwo()).height();
  const qreal textWidth = raw ? metrics.horizontalAdvance(text) : 0;
  // The gap of 4 counts only when both marks are there. With a text width of 20 and a height of 12
  // the content is 36 wide, and the symbol, placed from the right edge, starts at 24. With neither
  // mark an empty badge would be drawn, so the caller checks first.
  const qreal width = textWidth + (raw && edited ? 4 : 0) + (edited ? height : 0);
  paintBadge(painter, rect.topLeft() + QPointF(5, 5), width, height, QColor(0, 0, 0, 166),
             [&](const QRectF& box) {
               if (raw) {
                 painter.setFont(font);
                 painter.setPen(Palette::primary());
                 painter.drawText(QRectF(box.left(), box.top(), textWidth, height),
                                  Qt::AlignLeft | Qt::AlignVCenter, text);
               }
               if (edited) {
                 const QRectF symbol(box.right() - height, box.top(), height, height);
                 Icons::paint(painter, symbol, Symbol("slider.horizontal.3"), Palette::primary());
               }
             });
}

} // namespace

void Thumbnail::update(const ostrel::Photo& current, Clock::TimePoint now) {
  if (current.path != photo.path) {
    captionWidth = -1;
  }
  // Taken before `photo` is replaced below; afterwards there would be nothing left to compare.
  const Marks before = Marks::of(photo);
  if (Marks::of(current) != before && !ReduceMotion::enabled()) {
    // A change early in a fade starts again from the marks mostly drawn still.
    const qreal level = captionLevel(now);
    // captionLevel has just dropped a fade that ran out, so `fade` is set here only while one is
    // running. In a fade from A to B, a change to C at level 0.3 fades from A, at 0.7 from B.
    fade = Fade{fade && level < 0.5 ? fade->from : before, now};
  }
  photo = current;
  key = ImageKey(current);
}

// Eased progress of the fade, 1 when none is running. Asking also clears a finished fade, so this
// changes the thumbnail.
qreal Thumbnail::captionLevel(Clock::TimePoint now) {
  if (!fade) {
    return 1;
  }
  const double seconds = std::chrono::duration<double>(now - fade->since).count();
  if (seconds >= Motion::stateDuration || ReduceMotion::enabled()) {
    fade.reset();
    return 1;
  }
  // A `now` earlier than the fade's start counts as its beginning.
  return Motion::easeOut().valueForProgress(std::max(0.0, seconds / Motion::stateDuration));
}

QImage Thumbnail::image(const std::optional<QImage>& remembered) const {
  if (remembered && !remembered->isNull()) {
    return *remembered;
  }
  // Only id and path are compared, not the whole key: an image loaded for an earlier state of the
  // same photo still serves, another photo's does not.
  if (loaded && loaded->first.id == key.id && loaded->first.path == key.path) {
    return loaded->second;
  }
  return {};
}

void Thumbnail::cancel() {
  stop.request_stop();
  // A stop source cannot be rearmed once stopped, so later work needs a new one; tokens already
  // handed out stay stopped. `loaded` is left alone, so the cell keeps its picture.
  stop = std::stop_source();
  delay.cancel();
  requested.reset();
  asked = false;
  ++generation;
}

namespace {

// Everything of a tile: the clipped image or placeholder, the badge and the border.
void drawTile(QPainter& painter, const QRectF& rect, Thumbnail& thumbnail, const QImage& image,
              ThumbnailStyle style, bool raw, bool edited) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(rect, cornerRadius, cornerRadius);
  painter.setClipPath(clip);
  // Shows as the bars beside an image whose shape differs from the cell's.
  painter.fillRect(rect, cellGrey());
  if (image.isNull()) {
    paintPlaceholder(painter, rect, thumbnail.offline());
  } else {
    paintImage(painter, rect, thumbnail, image, style.interim);
  }
  // Offline takes the corner before the kind badge, and shows in compact cells too.
  if (thumbnail.offline()) {
    paintOfflineBadge(painter, rect);
  } else if (!style.compact && (raw || edited)) {
    paintKindBadge(painter, rect, raw, edited);
  }
  const qreal width = style.selected ? 2 : 1;
  QColor white(255, 255, 255);
  white.setAlphaF(0.05f);
  painter.setPen(QPen(style.selected ? Palette::accent() : white, width));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the pen so that the whole stroke lies inside the clip, which would otherwise cut
  // off its outer half. A selected cell's pen of 2 gives an inset of 1 and a radius of 3.
  const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  painter.drawRoundedRect(inner, cornerRadius - width / 2, cornerRadius - width / 2);
  painter.restore();
}

// The application-wide cache key of a tile without an image: such a tile depends on its look and
// pixel ratio only.
QString placeholderKey(const Thumbnail::Look& look, qreal ratio) {
  // One bit per flag, so no two combinations share a key: selected and raw make 9. A new Look
  // field that alters a placeholder must be added here, or cells would pick up each other's tiles.
  const int flags = (look.selected ? 1 : 0) | (look.compact ? 2 : 0) | (look.offline ? 4 : 0) |
                    (look.raw ? 8 : 0) | (look.edited ? 16 : 0);
  return QStringLiteral("pelorin.placeholder.%1.%2.%3.%4")
      .arg(look.pixels.width())
      .arg(look.pixels.height())
      .arg(flags)
      .arg(ratio);
}

QPixmap drawnTile(Thumbnail& thumbnail, const QImage& image, ThumbnailStyle style, bool raw,
                  bool edited, QSize pixels, qreal ratio) {
  QImage tile(pixels, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so that drawTile works in points and paintImage reads the same
  // ratio from this device.
  tile.setDevicePixelRatio(ratio);
  // A new QImage's pixels are uninitialised, and the corners outside the rounded clip are never
  // painted.
  tile.fill(Qt::transparent);
  QPainter tilePainter(&tile);
  drawTile(tilePainter, QRectF(QPointF(0, 0), QSizeF(pixels) / ratio), thumbnail, image, style, raw,
           edited);
  // The painter must let go of the image before it is moved away.
  tilePainter.end();
  return QPixmap::fromImage(std::move(tile));
}

} // namespace

void paintThumbnail(QPainter& painter, const QRectF& rect, Thumbnail& thumbnail,
                    const QImage& image, ThumbnailStyle style) {
  const bool raw = thumbnail.photo.isRaw();
  const bool edited = !(thumbnail.photo.recipe == ostrel::Recipe());
  // While the size changes every frame, keeping a tile would only cost; under a scale or a
  // rotation it would be resampled.
  if (style.interim || painter.worldTransform().type() > QTransform::TxTranslate) {
    drawTile(painter, rect, thumbnail, image, style, raw, edited);
    return;
  }
  // The tile covers whole device pixels: its edges are the rectangle's, rounded.
  const qreal ratio = painter.device()->devicePixelRatioF();
  const QRectF device = painter.deviceTransform().mapRect(rect);
  const QPoint topLeft(static_cast<int>(std::lround(device.left())),
                       static_cast<int>(std::lround(device.top())));
  // Edges are rounded, not the width: 10.4 to 20.6 becomes 10 to 21, 11 pixels wide, and a
  // neighbour starting at 20.6 also starts at 21, leaving no gap or overlap.
  const QSize pixels(static_cast<int>(std::lround(device.right())) - topLeft.x(),
                     static_cast<int>(std::lround(device.bottom())) - topLeft.y());
  if (pixels.isEmpty()) {
    return;
  }
  // Turns the rounding shift back into points: a left edge moved from 10.4 to 10 at ratio 2 moves
  // the origin by -0.2, so the tile lands on whole device pixels.
  const QPointF origin = rect.topLeft() + (QPointF(topLeft) - device.topLeft()) / ratio;
  const Thumbnail::Look look{image.isNull() ? 0 : image.cacheKey(),
                             pixels,
                             style.selected,
                             style.compact,
                             thumbnail.offline(),
                             raw,
                             edited};
  if (thumbnail.tileLook != look || thumbnail.tile.isNull()) {
    // Cells still waiting for their image all show the same tile: it is drawn once for them all
    // (a first screen of the grid is mostly such cells).
    const QString shared = image.isNull() ? placeholderKey(look, ratio) : QString();
    // A hit fills `tile` directly. Tiles with an image have an empty key and stay with their
    // thumbnail, so they never crowd the shared cache.
    if (shared.isEmpty() || !QPixmapCache::find(shared, &thumbnail.tile)) {
      thumbnail.tile = drawnTile(thumbnail, image, style, raw, edited, pixels, ratio);
      if (!shared.isEmpty()) {
        QPixmapCache::insert(shared, thumbnail.tile);
      }
    }
    // Recorded after a cache hit as well, so the next paint with the same look goes straight to
    // drawing.
    thumbnail.tileLook = look;
  }
  painter.drawPixmap(origin, thumbnail.tile);
}

} // namespace pelorin
