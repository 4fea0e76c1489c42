#pragma once

// The thumbnails of the cells a grid or filmstrip shows: one Thumbnail per photo in or near
// view, loads from the thumbnail cache for the ones in view, and nothing for the rest.
//
// A view asks for the thumbnail of every cell it paints (`show`), which starts a load when the
// cell's request (its key and the volume revision) has none yet: at once for an unedited photo
// or one whose thumbnail is in memory, after 0.18 s on the clock for an edited one (every recipe
// change restarts the wait, so a slider drag makes the thumbnail once, after it stops). Photos
// that leave the view and the screen around it (`retain`) are forgotten and their loads
// cancelled. A volume mounted or unmounted bumps the revision, so every shown cell loads again
// and its offline badge follows the original. A finished load stores its image in its cell and
// emits `changed`; a load overtaken by a newer request is dropped.

#include "ostrel/base/Uuid.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/previews/Thumbnail.hpp"
#include "pelorin/previews/ThumbnailPool.hpp"

#include <QFutureWatcher>
#include <QObject>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pelorin {

class PreviewCache;
template <class T> class PreviewMemory;
class VolumeMonitor;

class ThumbnailLoader : public QObject {
  Q_OBJECT

public:
  ThumbnailLoader(PreviewCache& cache, PreviewMemory<QImage>& memory, std::shared_ptr<Clock> clock,
                  QObject* parent = nullptr);
  ~ThumbnailLoader() override;

  // Follows mounts and unmounts of `volumes` (may be null).
  void watch(VolumeMonitor* volumes);
  // The thumbnail of a cell being drawn, brought up to the photo's state, with its load started.
  Thumbnail& show(const ostrel::Photo& photo);
  // The image to draw for it now.
  QImage image(const Thumbnail& thumbnail) const;
  // Forgets every photo not in `ids`, cancelling its load.
  void retain(const std::unordered_set<ostrel::Uuid>& ids);
  // Every shown cell loads again (a volume came or went).
  void reevaluate();

  // While one lives, the loads that show() starts are held back, and asked of the cache all at
  // once when it goes: the cells of a paint cost one visit to the thumbnail pool, not one each.
  class Batch {
  public:
    explicit Batch(ThumbnailLoader& loader);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

  private:
    ThumbnailLoader& loader_;
  };

  std::size_t size() const { return thumbnails_.size(); }
  // Loads asked of the cache and not answered yet (waits on the clock not counted).
  int loading() const;
  const Thumbnail* find(const ostrel::Uuid& id) const;

Q_SIGNALS:
  // A load finished or the revision changed: repaint.
  void changed();

private:
  void request(Thumbnail& thumbnail);
  void start(const ostrel::Uuid& id, std::uint64_t generation);
  // Starts the loads held back by a batch that are still wanted.
  void startHeld();
  // A watcher, child of this loader, that stores the answer to the thumbnail's current request.
  QFutureWatcher<CachedThumbnail>* watch(Thumbnail& thumbnail);
  // Stores a load's result unless a newer request has overtaken it.
  void finish(const ostrel::Uuid& id, std::uint64_t generation, ImageKey key,
              CachedThumbnail result);

  PreviewCache& cache_;
  PreviewMemory<QImage>& memory_;
  std::shared_ptr<Clock> clock_;
  int revision_ = 0;
  std::uint64_t generations_ = 0;
  std::unordered_map<ostrel::Uuid, Thumbnail> thumbnails_;
  // Loads held back while a batch lives: photo and the generation asked for.
  bool batching_ = false;
  std::vector<std::pair<ostrel::Uuid, std::uint64_t>> held_;
};

} // namespace pelorin
