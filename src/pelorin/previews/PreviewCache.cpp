#include "pelorin/previews/PreviewCache.hpp"

#include "imaging/codecs/ImageDecoder.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/previews/PixelImage.hpp"
#include "pelorin/previews/ThumbnailFile.hpp"
#include "pelorin/kit/Locations.hpp"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Whether the original is where the catalog says and unchanged since it was recorded.
bool isAvailable(const ostrel::Photo& photo) {
  try {
    photo.checkOriginal();
    return true;
  } catch (const ostrel::OstrelError&) {
    return false;
  }
}

} // namespace

PreviewCache::PreviewCache(fs::path folder, PreviewMemory<QImage>& memory)
    : PreviewCache(std::move(folder), memory, Settings{}) {}

PreviewCache::PreviewCache(fs::path folder, PreviewMemory<QImage>& memory, Settings settings)
    : folder_(std::move(folder)), memory_(memory),
      readOriginal_(settings.readOriginal ? std::move(settings.readOriginal)
                                          : ReadOriginal(originalThumbnail)),
      pool_(std::make_unique<ThumbnailPool>(
          settings.workers,
          [this](const ostrel::Photo& photo, const Cancelled& cancelled) {
            return load(photo, cancelled);
          },
          settings.burstWorkers)) {}

PreviewCache& PreviewCache::shared() {
  // A backlog of thumbnails (a folder first looked at) may use every core but the GUI's.
  static PreviewCache cache(Locations::previews(), memory(), [] {
    Settings settings;
    settings.burstWorkers = ThumbnailPool::defaultBurstWorkers();
    return settings;
  }());
  return cache;
}

PreviewMemory<QImage>& PreviewCache::memory() {
  static PreviewMemory<QImage> thumbnails(thumbnailLimits);
  return thumbnails;
}

QFuture<CachedThumbnail> PreviewCache::thumbnail(const ostrel::Photo& photo,
                                                 ostrel::CancelToken token) {
  return pool_->request(photo, std::move(token));
}

std::vector<QFuture<CachedThumbnail>>
PreviewCache::thumbnails(std::span<const ThumbnailPool::Ask> asks,
                         const ThumbnailPool::Watch& watch) {
  return pool_->request(asks, watch);
}

CachedThumbnail PreviewCache::load(const ostrel::Photo& photo, const ostrel::CancelToken& token) {
  return load(photo, [&token] { return token.cancelled(); });
}

CachedThumbnail PreviewCache::load(const ostrel::Photo& photo, const Cancelled& cancelled) {
  if (cancelled()) {
    return {};
  }
  const bool available = isAvailable(photo);
  const ImageKey key(photo);
  if (std::optional<QImage> remembered = memory_.value(key)) {
    return {std::move(*remembered), available};
  }
  prepareFolder();
  const fs::path file = location(photo);
  QImage image = ThumbnailFile::read(file);
  if (!image.isNull()) {
    remember(key, image);
    return {std::move(image), available};
  }
  if (!available) {
    return {};
  }
  image = make(photo);
  // Pixels read from an original that changed or went away meanwhile are not this state's
  // thumbnail: nothing is filed or remembered, and the original counts as unavailable.
  if (!isAvailable(photo)) {
    return {};
  }
  if (image.isNull()) {
    return {{}, true};
  }
  if (!cancelled()) {
    try {
      ThumbnailFile::write(file, image);
    } catch (const std::exception&) {
      // The folder is not writable or the disk is full: the thumbnail lives in memory only.
    }
  }
  remember(key, image);
  return {std::move(image), true};
}

QFuture<QImage> PreviewCache::diskPreview(const ostrel::Photo& photo,
                                          ostrel::CancelToken token) const {
  return Async::run(
      [this, photo, token = std::move(token)] { return readDiskPreview(photo, token); });
}

QImage PreviewCache::readDiskPreview(const ostrel::Photo& photo,
                                     const ostrel::CancelToken& token) const {
  if (token.cancelled()) {
    return {};
  }
  return ThumbnailFile::read(location(photo));
}

fs::path PreviewCache::location(const ostrel::Photo& photo) const {
  return folder_ / previewFileName(photo);
}

QImage PreviewCache::originalThumbnail(const ostrel::Photo& photo) {
  const fs::path path = photo.url();
  try {
    if (std::optional<imaging::Bitmap> embedded =
            imaging::decodeEmbeddedThumbnail(path, ThumbnailFile::side)) {
      QImage image = imageOf(std::move(*embedded));
      if (!image.isNull()) {
        return image;
      }
    }
  } catch (const std::exception&) {
    // A damaged embedded thumbnail: the picture itself may still decode.
  }
  try {
    return imageOf(imaging::decodeImage(path, ThumbnailFile::side));
  } catch (const std::exception&) {
    return {};
  }
}

void PreviewCache::prepareFolder() {
  std::call_once(prepared_, [this] {
    try {
      ostrel::Files::createFolders(folder_);
      // Thumbnails are written under hidden temporary names; a run killed while writing one
      // leaves it behind, and nothing else would ever remove it.
      ostrel::Files::removeStaleTemporaries(folder_);
    } catch (const std::exception&) {
      // Not retried in this run: files then fail to write and thumbnails live in memory.
    }
  });
}

QImage PreviewCache::make(const ostrel::Photo& photo) const {
  if (photo.recipe == ostrel::Recipe()) {
    return readOriginal_(photo);
  }
  try {
    auto rendered = ostrel::Renderer::renderPreview(photo, ThumbnailFile::side);
    return imageOver(std::make_shared<const imaging::PixelBuffer>(std::move(rendered.image)));
  } catch (const std::exception&) {
    return {};
  }
}

void PreviewCache::remember(const ImageKey& key, const QImage& image) {
  memory_.insert(image, key, imageCost(image));
}

} // namespace pelorin
