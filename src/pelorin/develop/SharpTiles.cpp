/*
 * Keeps a sparse grid of rendered tiles in step with the region in view. Each call of view works
 * out the cells in reach, gives up asks that fell out of it, groups the missing cells into runs
 * and sends each run to the worker through ask; the coroutine await later cuts the answer into
 * tiles and emits arrived, after which ready returns them for painting. A cell is in at most one
 * of tiles_, pending_ and failed_. The generation and the ask numbers decide whether a late answer
 * may still write.
 */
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
  // Dropping comes first so that the asks of the old source are stopped and their generation is
  // outdated before the new source takes its place.
  drop();
  source_ = std::move(source);
}

void SharpTiles::setRatio(qreal ratio) {
  if (ratio != ratio_) {
    // Stored images carry the ratio they were cut with, so tiles of the old ratio cannot be
    // reused.
    drop();
    ratio_ = ratio;
  }
}

void SharpTiles::drop() {
  for (auto& [cell, pending] : pending_) {
    // Tiles of one run share a Pending, so its stop may be requested several times; repeats have
    // no effect.
    pending->stop.request_stop();
  }
  pending_.clear();
  tiles_.clear();
  failed_.clear();
  asked_.clear();
  // A stop request does not guarantee that no answer comes. The raised generation makes await
  // discard one that still arrives.
  ++generation_;
}

// Needs a source. Tiles on the right and bottom edges are clipped to the picture: at a width of
// 6000, column 11 starts at 5632 and is 368 wide.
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
  // The bottom and right of a QRect are inclusive, so a region covering pixels 0 to 511 yields
  // column 0 alone. The intersection above has removed negative coordinates, which integer
  // division would round towards zero.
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
  // For a view spanning x from 600 to 1099, columns 1 and 2 are seen; the margin widens it to 344
  // to 1355, which adds column 0 to those ahead.
  std::vector<Cell> seen = cells(visible);
  std::vector<Cell> ahead;
  for (const Cell& cell : cells(visible.adjusted(-margin, -margin, margin, margin))) {
    if (std::find(seen.begin(), seen.end(), cell) == seen.end()) {
      ahead.push_back(cell);
    }
  }
  std::set<Cell> wanted(seen.begin(), seen.end());
  wanted.insert(ahead.begin(), ahead.end());

  // Asks whose tiles all left reach are cancelled; a pan asks only for what came into reach.
  for (auto at = pending_.begin(); at != pending_.end();) {
    if (!wanted.contains(at->first)) {
      // The count belongs to the whole run: rendering goes on while one of its tiles is still
      // wanted. A tile that left is forgotten here, so its pixels are ignored on arrival, and if
      // it comes back into reach sooner it is asked for again under a new number.
      if (--at->second->waiting == 0) {
        at->second->stop.request_stop();
      }
      at = pending_.erase(at);
    } else {
      ++at;
    }
  }
  ++uses_;
  const QPoint centre = visible.center();
  for (const std::vector<Cell>* group : {&seen, &ahead}) {
    std::vector<Cell> missing;
    for (const Cell& cell : *group) {
      if (const auto tile = tiles_.find(cell); tile != tiles_.end()) {
        tile->second.used = uses_;
      } else if (!pending_.contains(cell) && !failed_.contains(cell)) {
        missing.push_back(cell);
      }
    }
    // One ask per run of neighbouring tiles in a row: each renders in parallel as a whole,
    // with one halo; the runs nearest the centre of the view first.
    std::sort(missing.begin(), missing.end(), [](const Cell& a, const Cell& b) {
      return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    std::vector<std::vector<Cell>> runs;
    for (const Cell& cell : missing) {
      // A new run starts on a change of row or a gap in the columns. Columns 1, 2 and 4 of one row
      // become the runs 1 to 2 and 4.
      if (runs.empty() || runs.back().back().second != cell.second ||
          runs.back().back().first + 1 != cell.first) {
        runs.emplace_back();
      }
      runs.back().push_back(cell);
    }
    const auto distance = [&](const std::vector<Cell>& run) {
      return (rectOf(run.front()).united(rectOf(run.back())).center() - centre).manhattanLength();
    };
    std::stable_sort(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
      return distance(a) < distance(b);
    });
    for (std::vector<Cell>& run : runs) {
      ask(std::move(run));
    }
  }
  trim(wanted);
}

void SharpTiles::ask(std::vector<Cell> run) {
  auto pending = std::make_shared<Pending>();
  pending->number = ++asks_;
  pending->waiting = static_cast<int>(run.size());
  QRect rect;
  for (const Cell& cell : run) {
    // The cells are registered before the worker is called, so that the answer finds its entries
    // and a further view does not ask for them twice.
    pending_[cell] = pending;
    rect = rect.united(rectOf(cell));
  }
  asked_.push_back(rect);
  QFuture<PreviewWorker::Region> rendering = source_->worker->renderRegion(
      source_->request, rect, ostrel::CancelToken(pending->stop.get_token()));
  await(this, generation_, std::move(run), pending->number, std::move(rendering));
}

// Static, with its arguments held by value, because the object may be destroyed while the
// coroutine is suspended. The guarded pointer has to be tested after the wait before any member is
// touched.
QCoro::Task<> SharpTiles::await(QPointer<SharpTiles> self, std::uint64_t generation,
                                std::vector<Cell> run, std::uint64_t number,
                                QFuture<PreviewWorker::Region> rendering) {
  // Nobody awaits this task: it catches everything and writes only the tiles it is still
  // current for.
  std::optional<PreviewWorker::Region> region;
  bool failed = false;
  try {
    region = co_await Async::take(std::move(rendering), self.data());
  } catch (const PreviewFailure&) {
    failed = true;
  } catch (...) {
    // Cancelled: the tiles left the view, or the source changed.
  }
  if (!self || self->generation_ != generation) {
    co_return;
  }
  QRect arrived;
  for (const Cell& cell : run) {
    const auto pending = self->pending_.find(cell);
    // The cell may have left reach, or been asked for again, while this answer was on its way; the
    // entry of the newer ask must then stay.
    if (pending == self->pending_.end() || pending->second->number != number) {
      continue;
    }
    self->pending_.erase(pending);
    if (failed) {
      self->failed_.insert(cell);
      continue;
    }
    // After a cancellation the cell is merely no longer pending, so a later view can ask for it
    // again, unlike a failed one.
    if (!region) {
      continue;
    }
    const QRect rect = self->rectOf(cell);
    // Moves the tile from picture to region coordinates: in a region starting at (1024, 512), the
    // tile at (1536, 512) is cut from (512, 0). The copy owns its pixels, so the region's image is
    // not kept alive by it.
    QImage tile = region->image.copy(rect.translated(-region->rect.topLeft()));
    tile.setDevicePixelRatio(self->ratio_);
    self->tiles_[cell] = Tile{std::move(tile), ++self->uses_};
    arrived = arrived.united(rect);
  }
  if (!arrived.isEmpty()) {
    Q_EMIT self->arrived(arrived);
  }
}

// Evicts the tile with the lowest use stamp until the limit holds. Tiles in reach are spared even
// above the limit, since the next view would only ask for them again.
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
  // The test for emptiness is needed because all_of is true for an empty range.
  return !needed.empty() && std::all_of(needed.begin(), needed.end(), [this](const Cell& cell) {
    return tiles_.contains(cell);
  });
}

} // namespace pelorin
