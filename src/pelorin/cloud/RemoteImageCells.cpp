#include "pelorin/cloud/RemoteImageCells.hpp"

#include "pelorin/kit/Palette.hpp"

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

RemoteImageCells::RemoteImageCells(Account& account, FeedPreviews& previews, QObject* parent)
    : QObject(parent), account_(account), previews_(previews) {}

RemoteImageCells::~RemoteImageCells() = default;

void RemoteImageCells::setCells(std::vector<Cell> cells) {
  kept_.clear();
  cells_ = std::move(cells);
  keep();
}

void RemoteImageCells::appendCells(std::vector<Cell> more) {
  cells_.insert(cells_.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
  keep();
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
  const Range wanted = own_ ? *own_ : [this] {
    const int screen = std::max(0, visible_.end - visible_.first);
    return Range{visible_.first - screen, visible_.end + screen};
  }();
  return {std::max(0, wanted.first), std::min(count(), wanted.end)};
}

void RemoteImageCells::keep() {
  const Range range = kept();
  std::erase_if(kept_, [&](const auto& entry) { return !range.contains(entry.first); });
  for (int index = range.first; index < range.end; ++index) {
    if (kept_.contains(index)) {
      continue;
    }
    auto image = std::make_unique<RemoteImage>(account_, previews_,
                                               cells_[static_cast<std::size_t>(index)].setup);
    connect(image.get(), &RemoteImage::changed, this, [this, index] { Q_EMIT cellChanged(index); });
    RemoteImage& made = *image;
    kept_.emplace(index, Kept{std::move(image), {}});
    made.appear();
  }
}

RemoteImage* RemoteImageCells::controller(int index) const {
  const auto found = kept_.find(index);
  return found == kept_.end() ? nullptr : found->second.image.get();
}

QRectF RemoteImageCells::retryButton(const QRectF& frame) {
  const QSizeF size(std::min<qreal>(120, frame.width() - 8), 28);
  return {frame.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

void RemoteImageCells::paint(QPainter& painter, int index, const QRectF& frame, qreal ratio) {
  if (index < 0 || index >= count()) {
    return;
  }
  const Cell& cell = cells_[static_cast<std::size_t>(index)];
  const auto found = kept_.find(index);
  const RemoteImage::Drawing drawing =
      found != kept_.end() ? found->second.image->drawing()
                           : RemoteImage::drawingOf(cell.setup, previews_, std::nullopt, false);
  switch (drawing.kind) {
  case RemoteImage::Drawing::Kind::picture:
    (found != kept_.end() ? found->second.picture : unkept_)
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
  if (RemoteImage* image = controller(index)) {
    image->retry();
  }
}

} // namespace pelorin
