#include "pelorin/develop/SharpTiles.hpp"

#include "pelorin/kit/Async.hpp"

#include <algorithm>

namespace pelorin {

SharpTiles::SharpTiles(QObject* parent) : QObject(parent) {}

SharpTiles::~SharpTiles() {
  drop();
}

void SharpTiles::setSource(std::optional<SharpSource> source) {
  if (source_ == source) {
    return;
  }
  drop();
  source_ = std::move(source);
}

void SharpTiles::setRatio(qreal ratio) {
  if (ratio != ratio_) {
    drop();
    ratio_ = ratio;
  }
}

void SharpTiles::drop() {
  for (auto& [cell, pending] : pending_) {
    pending.stop.request_stop();
  }
  pending_.clear();
  tiles_.clear();
  failed_.clear();
  asked_.clear();
  ++generation_;
}

QRect SharpTiles::rectOf(const Cell& cell) const {
  const QRect tile(cell.first * tileSide, cell.second * tileSide, tileSide, tileSide);
  return tile.intersected(QRect(QPoint(0, 0), source_->size));
}

std::vector<SharpTiles::Cell> SharpTiles::cells(const QRect& region) const {
  std::vector<Cell> found;
  if (!source_) {
    return found;
  }
  const QRect inside = region.intersected(QRect(QPoint(0, 0), source_->size));
  if (inside.isEmpty()) {
    return found;
  }
  for (int row = inside.top() / tileSide; row <= inside.bottom() / tileSide; ++row) {
    for (int column = inside.left() / tileSide; column <= inside.right() / tileSide; ++column) {
      found.emplace_back(column, row);
    }
  }
  return found;
}

void SharpTiles::view(const QRect& visible) {
  if (!source_ || source_->worker == nullptr) {
    return;
  }
  std::vector<Cell> seen = cells(visible);
  const QPoint centre = visible.center();
  const auto distance = [&](const Cell& cell) {
    return (rectOf(cell).center() - centre).manhattanLength();
  };
  std::stable_sort(seen.begin(), seen.end(),
                   [&](const Cell& a, const Cell& b) { return distance(a) < distance(b); });
  std::vector<Cell> ahead;
  for (const Cell& cell : cells(visible.adjusted(-margin, -margin, margin, margin))) {
    if (std::find(seen.begin(), seen.end(), cell) == seen.end()) {
      ahead.push_back(cell);
    }
  }
  std::stable_sort(ahead.begin(), ahead.end(),
                   [&](const Cell& a, const Cell& b) { return distance(a) < distance(b); });
  std::set<Cell> wanted(seen.begin(), seen.end());
  wanted.insert(ahead.begin(), ahead.end());

  // Asks for tiles out of reach now are cancelled; a pan asks only for what came into reach.
  for (auto at = pending_.begin(); at != pending_.end();) {
    if (!wanted.contains(at->first)) {
      at->second.stop.request_stop();
      at = pending_.erase(at);
    } else {
      ++at;
    }
  }
  ++uses_;
  for (const std::vector<Cell>* group : {&seen, &ahead}) {
    for (const Cell& cell : *group) {
      if (const auto tile = tiles_.find(cell); tile != tiles_.end()) {
        tile->second.used = uses_;
      } else if (!pending_.contains(cell) && !failed_.contains(cell)) {
        ask(cell);
      }
    }
  }
  trim(wanted);
}

void SharpTiles::ask(const Cell& cell) {
  Pending& pending = pending_[cell];
  pending.number = ++asks_;
  const QRect rect = rectOf(cell);
  asked_.push_back(rect);
  QFuture<PreviewWorker::Region> rendering = source_->worker->renderRegion(
      source_->request, rect, ostrel::CancelToken(pending.stop.get_token()));
  await(this, generation_, cell, pending.number, std::move(rendering));
}

QCoro::Task<> SharpTiles::await(QPointer<SharpTiles> self, std::uint64_t generation, Cell cell,
                                std::uint64_t number, QFuture<PreviewWorker::Region> rendering) {
  // Nobody awaits this task: it catches everything and writes only while its ask is current.
  std::optional<PreviewWorker::Region> region;
  bool failed = false;
  try {
    region = co_await Async::take(std::move(rendering), self.data());
  } catch (const PreviewFailure&) {
    failed = true;
  } catch (...) {
    // Cancelled: the tile left the view, or the source changed.
  }
  if (!self || self->generation_ != generation) {
    co_return;
  }
  const auto pending = self->pending_.find(cell);
  if (pending == self->pending_.end() || pending->second.number != number) {
    co_return;
  }
  self->pending_.erase(pending);
  if (failed || !region) {
    if (failed) {
      self->failed_.insert(cell);
    }
    co_return;
  }
  region->image.setDevicePixelRatio(self->ratio_);
  self->tiles_[cell] = Tile{std::move(region->image), ++self->uses_};
  const QRect rect = region->rect;
  Q_EMIT self->arrived(rect);
}

void SharpTiles::trim(const std::set<Cell>& wanted) {
  while (tiles_.size() > keptTiles) {
    auto oldest = tiles_.end();
    for (auto at = tiles_.begin(); at != tiles_.end(); ++at) {
      if (!wanted.contains(at->first) &&
          (oldest == tiles_.end() || at->second.used < oldest->second.used)) {
        oldest = at;
      }
    }
    if (oldest == tiles_.end()) {
      return; // every kept tile is in reach
    }
    tiles_.erase(oldest);
  }
}

std::vector<std::pair<QRect, QImage>> SharpTiles::ready(const QRect& region) const {
  std::vector<std::pair<QRect, QImage>> found;
  for (const Cell& cell : cells(region)) {
    if (const auto tile = tiles_.find(cell); tile != tiles_.end()) {
      found.emplace_back(rectOf(cell), tile->second.image);
    }
  }
  return found;
}

bool SharpTiles::covers(const QRect& region) const {
  const std::vector<Cell> needed = cells(region);
  return !needed.empty() && std::all_of(needed.begin(), needed.end(), [this](const Cell& cell) {
    return tiles_.contains(cell);
  });
}

} // namespace pelorin
