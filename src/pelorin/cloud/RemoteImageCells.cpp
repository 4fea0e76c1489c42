/*
 * Keeps picture controllers for a sliding window of cell indexes and paints cells from pixmaps
 * scaled to their frames. Changes of list or range go through keep(), which releases cells that
 * left and creates those that entered. A controller's change leads to prepare(), which takes back
 * a released copy or starts a new one, and paint() adopts it. A copy is identified by picture,
 * device size and fill mode, and these keys are compared before a copy made ahead is used.
 */
#include "pelorin/cloud/RemoteImageCells.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <iterator>

namespace pelorin {

namespace {

// A small, still progress mark: a quarter of a ring in the tertiary ink.
void paintProgress(QPainter& painter, const QRectF& frame) {
  const qreal side = std::min<qreal>(16, std::min(frame.width(), frame.height()));
  const QRectF ring(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Palette::tertiary(), 2, Qt::SolidLine, Qt::RoundCap));
  // Angles are sixteenths of a degree: the arc starts at twelve o'clock and runs 270 degrees
  // clockwise to nine o'clock. The inset of 1 is half the pen's width, so the stroke stays inside
  // the ring.
  painter.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
  painter.restore();
}

void paintRetry(QPainter& painter, const QRectF& button) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::control());
  painter.drawRoundedRect(button, 6, 6);
  painter.setPen(Palette::primary());
  painter.drawText(button, Qt::AlignCenter, QStringLiteral("重新载入照片"));
  painter.restore();
}

} // namespace

// What copies of cells that left the range may hold: some two screens of a large wall's cells.
constexpr std::size_t releasedLimit = std::size_t{16} << 20;

std::size_t RemoteImageCells::KeyHash::operator()(const FramedPicture::Key& key) const {
  // Width goes into the upper 32 bits and height into the lower, with fill flipping bit 31, which
  // no real height reaches. So 248 by 276 and 276 by 248 give different values before mixing.
  const std::size_t size = (std::size_t(key.pixels.width()) << 32) ^
                           std::size_t(key.pixels.height()) ^ (key.fill ? 1u << 31 : 0u);
  return std::hash<qint64>()(key.picture) ^ (size * 0x9e3779b97f4a7c15ULL);
}

RemoteImageCells::RemoteImageCells(Account& account, FeedPreviews& previews, QObject* parent)
    : QObject(parent), account_(account), previews_(previews),
      ratio_(qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1), released_(0, releasedLimit) {}

// Copies still being made are dropped; finished ones need no setting aside, as released_ goes too.
RemoteImageCells::~RemoteImageCells() {
  for (auto& [index, kept] : kept_) {
    if (kept.coming) {
      kept.coming->drop();
    }
  }
}

void RemoteImageCells::setCells(std::vector<Cell> cells) {
  auto owned = std::make_shared<std::vector<Cell>>(std::move(cells));
  const int count = static_cast<int>(owned->size());
  setCells(count, [owned](int index) { return (*owned)[static_cast<std::size_t>(index)]; });
  // Set last, because the call above resets owned_. The list is shared with the lambda, so
  // appendCells() can grow it and cellOf_ sees the new cells.
  owned_ = std::move(owned);
}

void RemoteImageCells::setCells(int count, std::function<Cell(int)> cellOf) {
  // Released before the map is cleared, so new cells showing the same bitmaps at the same size can
  // take their copies back.
  for (auto& [index, kept] : kept_) {
    release(kept);
  }
  kept_.clear();
  owned_.reset();
  count_ = std::max(0, count);
  cellOf_ = std::move(cellOf);
  keep();
}

void RemoteImageCells::appendCells(std::vector<Cell> more) {
  if (!owned_) {
    // Cells made on demand so far: they are kept as made, and the new ones follow.
    auto owned = std::make_shared<std::vector<Cell>>();
    owned->reserve(static_cast<std::size_t>(count_) + more.size());
    // With no cells set yet, count_ is 0 and the empty cellOf_ is never called.
    for (int index = 0; index < count_; ++index) {
      owned->push_back(cellOf_(index));
    }
    cellOf_ = [owned](int index) { return (*owned)[static_cast<std::size_t>(index)]; };
    owned_ = std::move(owned);
  }
  owned_->insert(owned_->end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  count_ = static_cast<int>(owned_->size());
  // The default range is cut off at the count, so growing the list can widen it: with 10 cells and
  // [8, 10) visible, [6, 10) is kept; after five more, [6, 12).
  keep();
}

void RemoteImageCells::setFrameSize(std::function<QSizeF(int)> sizeOf) {
  sizeOf_ = std::move(sizeOf);
  framesChanged();
}

void RemoteImageCells::framesChanged() {
  for (auto& [index, kept] : kept_) {
    prepare(index, kept);
  }
}

void RemoteImageCells::setVisible(Range visible) {
  visible_ = visible;
  keep();
}

void RemoteImageCells::setKept(std::optional<Range> kept) {
  own_ = kept;
  keep();
}

RemoteImageCells::Range RemoteImageCells::kept() const {
  // With [10, 16) visible a screen is 6 cells, so [4, 22) is wanted; a list of 18 cuts that to [4,
  // 18).
  const Range wanted = own_ ? *own_ : [this] {
    const int screen = std::max(0, visible_.end - visible_.first);
    return Range{visible_.first - screen, visible_.end + screen};
  }();
  return {std::max(0, wanted.first), std::min(count(), wanted.end)};
}

void RemoteImageCells::keep() {
  const Range range = kept();
  for (auto entry = kept_.begin(); entry != kept_.end();) {
    if (range.contains(entry->first)) {
      ++entry;
    } else {
      release(entry->second);
      entry = kept_.erase(entry);
    }
  }
  for (int index = range.first; index < range.end; ++index) {
    if (kept_.contains(index)) {
      continue;
    }
    Cell cell = cellOf_(index);
    auto image = std::make_unique<RemoteImage>(account_, previews_, cell.setup);
    RemoteImage& made = *image;
    Kept& entry = kept_.emplace(index, Kept{std::move(cell), std::move(image), {}, {}})
                      .first->second;
    // Connected after the entry is in the map, because appear() may emit changed() at once on a
    // cache hit. The handler looks the index up again instead of holding a reference to an entry
    // that may be erased.
    connect(&made, &RemoteImage::changed, this, [this, index] {
      if (const auto found = kept_.find(index); found != kept_.end()) {
        prepare(index, found->second);
      }
      Q_EMIT cellChanged(index);
    });
    made.appear();
    // Needed even without a signal: a large cell may already draw its fallback from the cache,
    // which appear() does not announce. After a cache hit the key check makes this second call do
    // nothing.
    prepare(index, entry);
  }
}

void RemoteImageCells::prepare(int index, Kept& kept) {
  if (!sizeOf_) {
    return;
  }
  const RemoteImage::Drawing drawing = kept.image->drawing();
  if (drawing.kind != RemoteImage::Drawing::Kind::picture || drawing.picture.isNull()) {
    return;
  }
  const QSizeF size = sizeOf_(index);
  if (size.isEmpty()) {
    return;
  }
  const FramedPicture::Key key{drawing.picture.cacheKey(),
                               FramedPicture::devicePixels(size, ratio_), kept.cell.fill};
  // Nothing to do when the wanted copy is ready or on its way, which makes repeated calls cheap.
  if ((!kept.picture.scaled().isNull() && kept.picture.key() == key) ||
      (kept.coming && kept.coming->key() == key)) {
    return;
  }
  // The copy under way is for another picture or size, so it is given up before a new one starts.
  if (kept.coming) {
    kept.coming->drop();
    kept.coming.reset();
  }
  if (std::optional<QPixmap> copy = released_.find(key)) {
    // The copy moves back to the cell, so it no longer counts against the released limit.
    released_.erase(key);
    kept.picture.adopt(key, std::move(*copy));
    return;
  }
  kept.coming = ScaledCopy::start(drawing.picture, key);
}

void RemoteImageCells::release(Kept& kept) {
  if (kept.coming) {
    kept.coming->drop();
    kept.coming.reset();
  }
  const QPixmap& copy = kept.picture.scaled();
  if (!copy.isNull()) {
    // The cost is four bytes a pixel: a copy of 248 by 276 counts 273,792 bytes, so 61 of them fit
    // under the limit.
    released_.insert(kept.picture.key(), copy,
                     static_cast<std::size_t>(copy.width()) *
                         static_cast<std::size_t>(copy.height()) * 4);
  }
}

RemoteImage* RemoteImageCells::controller(int index) const {
  const auto found = kept_.find(index);
  return found == kept_.end() ? nullptr : found->second.image.get();
}

QRectF RemoteImageCells::retryButton(const QRectF& frame) {
  // A frame 200 wide gets a button of 120; one 100 wide gets 92, leaving 4 on either side.
  const QSizeF size(std::min<qreal>(120, frame.width() - 8), 28);
  return {frame.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void RemoteImageCells::paint(QPainter& painter, int index, const QRectF& frame, qreal ratio) {
  if (index < 0 || index >= count()) {
    return;
  }
  // Remembered for prepare(), which has no painter to ask and would otherwise make copies for an
  // outdated ratio.
  ratio_ = ratio;
  const auto found = kept_.find(index);
  Kept* kept = found != kept_.end() ? &found->second : nullptr;
  // A cell outside the range is made for this paint alone; the local optional keeps it alive for
  // the reference below.
  const std::optional<Cell> unkept = kept != nullptr ? std::nullopt : std::optional(cellOf_(index));
  const Cell& cell = kept != nullptr ? kept->cell : *unkept;
  const RemoteImage::Drawing drawing =
      kept != nullptr ? kept->image->drawing()
                      : RemoteImage::drawingOf(cell.setup, previews_, std::nullopt, false);
  switch (drawing.kind) {
  case RemoteImage::Drawing::Kind::picture:
    if (kept != nullptr && kept->coming) {
      const std::shared_ptr<ScaledCopy> coming = std::exchange(kept->coming, nullptr);
      const FramedPicture::Key& key = coming->key();
      // The copy was made for the size and ratio known earlier. If the window has since moved from
      // ratio 1 to 2, the keys differ and the copy is dropped.
      if (key == FramedPicture::Key{drawing.picture.cacheKey(),
                                    FramedPicture::devicePixels(frame.size(), ratio), cell.fill}) {
        // A null image means there is no copy to take, and the paint below makes its own.
        if (QImage copy = coming->take(); !copy.isNull()) {
          kept->picture.adopt(key, QPixmap::fromImage(std::move(copy)));
        }
      } else {
        coming->drop();
      }
    }
    (kept != nullptr ? kept->picture : unkept_)
        .paint(painter, drawing.picture, frame, cell.fill, ratio);
    return;
  case RemoteImage::Drawing::Kind::retry:
    paintRetry(painter, retryButton(frame));
    return;
  case RemoteImage::Drawing::Kind::progress:
    paintProgress(painter, frame);
    return;
  case RemoteImage::Drawing::Kind::symbol:
    paintPlaceholder(painter, frame, *drawing.symbol);
    return;
  }
}

void RemoteImageCells::retry(int index) {
  // A click may arrive after the cell left the range; without a controller it does nothing.
  if (RemoteImage* image = controller(index)) {
    image->retry();
  }
}

} // namespace pelorin
