#pragma once

// The thumbnail cache: each photo's small image (at most 520 pixels on the long side) made once
// and kept twice, decoded in memory while the application runs and as a JPEG file in the cache
// folder for later runs. Grid cells, the filmstrip, sheets and the develop screen show it; it
// also reports whether the photo's original is available, which the grid shows as the offline
// badge.
//
// Getting a thumbnail (`load`, which the pool runs; `thumbnail` is the asynchronous entry):
//  1. Nothing when the caller has cancelled.
//  2. Whether the original is available is decided on every call (a stat of the file against
//     the catalog's stamp), so a volume that disappears is noticed at the next request.
//  3. The memory, keyed by the photo's ImageKey without a limit.
//  4. The file named by the photo's preview file name (the folder is created on the first miss
//     of the run, and the temporary files of writes killed in earlier runs are swept from it;
//     if creating it fails, thumbnails live in memory only). A missing, torn or damaged file is
//     a miss.
//  5. An offline or changed original: the file's image if there is one, else nothing, and
//     `available` false. Thumbnails of such originals are served from disk but never made.
//  6. Otherwise the thumbnail is made: an unedited photo takes the original's embedded
//     thumbnail where it has one (an EXIF thumbnail, a raw's preview, a HEIF thumbnail item,
//     however small), else a reduced decode of the original; an edited photo is rendered with
//     its recipe. The original is checked again afterwards: pixels read from a file that
//     changed meanwhile are neither filed nor remembered. Unless every caller has cancelled,
//     the JPEG file is written (failures ignored); the image is remembered in memory.
//
// Apart from those leftovers the folder only grows: stale files of older photo states stay, and
// nothing here removes one.
//
// Thumbnails are made on a small pool (ThumbnailPool): newest requests first, requests for the
// same photo state joined, requests cancelled before they start dropped. The memory may be read
// directly from any thread (grid cells do, on the GUI thread).

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/previews/PreviewMemory.hpp"
#include "pelorin/previews/ThumbnailPool.hpp"

#include <QFuture>
#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace pelorin {

class PreviewCache {
public:
  using Cancelled = ThumbnailPool::Cancelled;
  // Makes the thumbnail of an unedited original; a null image when it cannot.
  using ReadOriginal = std::function<QImage(const ostrel::Photo&)>;

  struct Settings {
    int workers = ThumbnailPool::defaultWorkers();
    // All the pool's threads, the burst ones included (none beyond `workers` by default; the
    // application's cache uses ThumbnailPool::defaultBurstWorkers()).
    int burstWorkers = 0;
    // The seam between checking an original and reading it (tests change the file there).
    ReadOriginal readOriginal = originalThumbnail;
  };

  // A cache over `folder` that remembers images in `memory`; the folder is not created yet.
  PreviewCache(std::filesystem::path folder, PreviewMemory<QImage>& memory);
  PreviewCache(std::filesystem::path folder, PreviewMemory<QImage>& memory, Settings settings);
  PreviewCache(const PreviewCache&) = delete;
  PreviewCache& operator=(const PreviewCache&) = delete;

  // The application's cache over the folder "Previews" of the cache base, made on first use.
  static PreviewCache& shared();
  // The application's thumbnail memory (90 MiB, any number of entries), shared by the cache,
  // the grid cells and the develop screen.
  static PreviewMemory<QImage>& memory();

  // The thumbnail of the photo and whether its original is available, made on the pool.
  // Never fails; a caller cancelled before the work starts gets (nothing, false).
  QFuture<CachedThumbnail> thumbnail(const ostrel::Photo& photo, ostrel::CancelToken token = {});
  // The same for several photos at once (one visit to the pool's queue), the futures in the
  // order of the asks and shown to `watch` before any can be answered (ThumbnailPool::request).
  std::vector<QFuture<CachedThumbnail>> thumbnails(std::span<const ThumbnailPool::Ask> asks,
                                                   const ThumbnailPool::Watch& watch = {});

  // The same on the calling thread. `cancelled` is asked before anything is done and again
  // before the file is written.
  CachedThumbnail load(const ostrel::Photo& photo, const Cancelled& cancelled);
  CachedThumbnail load(const ostrel::Photo& photo, const ostrel::CancelToken& token = {});

  // The thumbnail file of the photo's current state decoded from disk, or nothing: a quick
  // placeholder for the develop screen. It neither makes a thumbnail nor touches the memory,
  // and gives nothing at once when the token is cancelled. `readDiskPreview` runs on the
  // calling thread; `diskPreview` off the GUI thread, and the cache must outlive its job (the
  // shared cache lives for the whole run).
  QFuture<QImage> diskPreview(const ostrel::Photo& photo, ostrel::CancelToken token = {}) const;
  QImage readDiskPreview(const ostrel::Photo& photo, const ostrel::CancelToken& token = {}) const;

  // The photo's thumbnail file in the folder.
  std::filesystem::path location(const ostrel::Photo& photo) const;
  const std::filesystem::path& folder() const { return folder_; }

  // The thumbnail of an unedited original: its embedded thumbnail, or a decode reduced to 520
  // pixels on the long side; a null image when the file cannot be read.
  static QImage originalThumbnail(const ostrel::Photo& photo);

private:
  void prepareFolder();
  QImage make(const ostrel::Photo& photo) const;
  void remember(const ImageKey& key, const QImage& image);

  const std::filesystem::path folder_;
  PreviewMemory<QImage>& memory_;
  ReadOriginal readOriginal_;
  std::once_flag prepared_;
  // Last: its threads use the members above, and it is destroyed (joined) first.
  std::unique_ptr<ThumbnailPool> pool_;
};

} // namespace pelorin
