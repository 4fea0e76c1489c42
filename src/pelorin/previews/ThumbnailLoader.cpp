#include "pelorin/previews/ThumbnailLoader.hpp"

#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/previews/PreviewCache.hpp"

#include <QFuture>
#include <QFutureWatcher>
#include <chrono>
#include <vector>

namespace pelorin {

using namespace std::chrono_literals;

namespace {

// How long an edited photo's recipe must stay unchanged before its thumbnail is made.
constexpr auto editedDelay = 180ms;

} // namespace

ThumbnailLoader::ThumbnailLoader(PreviewCache& cache, PreviewMemory<QImage>& memory,
                                 std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), cache_(cache), memory_(memory), clock_(std::move(clock)) {}

ThumbnailLoader::~ThumbnailLoader() {
  for (auto& [id, thumbnail] : thumbnails_) {
    thumbnail.cancel();
  }
}

void ThumbnailLoader::watch(VolumeMonitor* volumes) {
  if (volumes != nullptr) {
    connect(volumes, &VolumeMonitor::changed, this, &ThumbnailLoader::reevaluate);
  }
}

Thumbnail& ThumbnailLoader::show(const ostrel::Photo& photo) {
  auto found = thumbnails_.find(photo.id);
  if (found == thumbnails_.end()) {
    found = thumbnails_.emplace(photo.id, Thumbnail(photo)).first;
  } else {
    found->second.update(photo, clock_->now());
  }
  request(found->second);
  return found->second;
}

QImage ThumbnailLoader::image(const Thumbnail& thumbnail) const {
  return thumbnail.image(memory_.value(thumbnail.key));
}

const Thumbnail* ThumbnailLoader::find(const ostrel::Uuid& id) const {
  const auto found = thumbnails_.find(id);
  return found == thumbnails_.end() ? nullptr : &found->second;
}

int ThumbnailLoader::loading() const {
  int count = 0;
  for (const auto& [id, thumbnail] : thumbnails_) {
    count += thumbnail.asked ? 1 : 0;
  }
  return count;
}

void ThumbnailLoader::retain(const std::unordered_set<ostrel::Uuid>& ids) {
  for (auto entry = thumbnails_.begin(); entry != thumbnails_.end();) {
    if (ids.contains(entry->first)) {
      ++entry;
      continue;
    }
    entry->second.cancel();
    entry = thumbnails_.erase(entry);
  }
}

void ThumbnailLoader::reevaluate() {
  ++revision_;
  Q_EMIT changed();
}

void ThumbnailLoader::request(Thumbnail& thumbnail) {
  Thumbnail::Request next{thumbnail.key, revision_};
  if (thumbnail.requested == next) {
    return;
  }
  thumbnail.cancel();
  thumbnail.requested = std::move(next);
  thumbnail.generation = ++generations_;
  const bool edited = !(thumbnail.photo.recipe == ostrel::Recipe());
  const ostrel::Uuid id = thumbnail.photo.id;
  const std::uint64_t generation = thumbnail.generation;
  if (edited && !memory_.value(thumbnail.key)) {
    thumbnail.delay =
        clock_->schedule(editedDelay, this, [this, id, generation] { start(id, generation); });
    return;
  }
  start(id, generation);
}

ThumbnailLoader::Batch::Batch(ThumbnailLoader& loader) : loader_(loader) {
  loader_.batching_ = true;
}

ThumbnailLoader::Batch::~Batch() {
  loader_.batching_ = false;
  loader_.startHeld();
}

void ThumbnailLoader::start(const ostrel::Uuid& id, std::uint64_t generation) {
  if (batching_) {
    held_.emplace_back(id, generation);
    return;
  }
  const auto found = thumbnails_.find(id);
  if (found == thumbnails_.end() || found->second.generation != generation) {
    return;
  }
  Thumbnail& thumbnail = found->second;
  watch(thumbnail)->setFuture(
      cache_.thumbnail(thumbnail.photo, ostrel::CancelToken(thumbnail.stop.get_token())));
}

void ThumbnailLoader::startHeld() {
  std::vector<ThumbnailPool::Ask> asks;
  std::vector<QFutureWatcher<CachedThumbnail>*> watchers;
  asks.reserve(held_.size());
  watchers.reserve(held_.size());
  for (const auto& [id, generation] : std::exchange(held_, {})) {
    const auto found = thumbnails_.find(id);
    if (found == thumbnails_.end() || found->second.generation != generation) {
      continue;
    }
    Thumbnail& thumbnail = found->second;
    watchers.push_back(watch(thumbnail));
    asks.push_back({&thumbnail.photo, ostrel::CancelToken(thumbnail.stop.get_token())});
  }
  if (asks.empty()) {
    return;
  }
  // Watched before the workers can answer: their answers then reach the watchers as the
  // workers' own events, and this thread posts nothing.
  cache_.thumbnails(asks, [&watchers](std::span<const QFuture<CachedThumbnail>> futures) {
    for (std::size_t index = 0; index < watchers.size(); ++index) {
      watchers[index]->setFuture(futures[index]);
    }
  });
}

QFutureWatcher<CachedThumbnail>* ThumbnailLoader::watch(Thumbnail& thumbnail) {
  thumbnail.asked = true;
  // The answer comes from a cache worker, often while the future is handed back here; a watcher
  // receives it as a queued event on this thread, so the result is stored on a later turn of
  // the event loop, never inside the paint that asked, and not at all once this loader is gone
  // (the watcher is its child). A continuation attached with then() would race the worker.
  auto* watcher = new QFutureWatcher<CachedThumbnail>(this);
  connect(watcher, &QFutureWatcherBase::finished, this,
          [this, watcher, id = thumbnail.photo.id, generation = thumbnail.generation,
           key = thumbnail.key]() mutable {
            watcher->deleteLater();
            if (watcher->future().resultCount() > 0) {
              finish(id, generation, std::move(key), watcher->result());
            }
          });
  return watcher;
}

void ThumbnailLoader::finish(const ostrel::Uuid& id, std::uint64_t generation, ImageKey key,
                             CachedThumbnail result) {
  const auto current = thumbnails_.find(id);
  if (current == thumbnails_.end() || current->second.generation != generation) {
    return;
  }
  current->second.asked = false;
  current->second.loaded.emplace(std::move(key), std::move(result.image));
  current->second.available = result.available;
  Q_EMIT changed();
}

} // namespace pelorin
