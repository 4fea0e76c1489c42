// What a grid thumbnail costs through the thumbnail cache, each figure against its yardstick.
// The machine may be shared, so each pair is measured in alternation within one benchmark (the
// subject, then the yardstick, then the other way round, each timed on its own after an untimed
// preparation), and the figure is the median of the per-pair ratios ("ratio"), next to the
// medians of both times. Goals in brackets:
//   - Unedited: an unedited 6000 × 4000 JPEG (no embedded thumbnail) neither in memory nor on
//     disk, made, filed and remembered, against the codecs' reduced decode
//     decodeImage(path, 520) alone (at most 1.3);
//   - Edited: the same photo with a recipe, against renderPreview(photo, 520) alone (at most
//     1.2);
//   - DiskHit: a thumbnail found on disk, not in memory, against decoding that 520-pixel file
//     alone (at most 1.2);
//   - Pool48: 48 cold thumbnails of different photos asked at once through the pool and
//     awaited, against the same 48 made one after another on one thread (at most 0.4 on 8
//     cores);
//   - MemoryHit: a thumbnail in memory, with the original's check every call makes (at most
//     20 µs); PooledMemoryHit the same asked through the pool and awaited, for the hop.
// The originals are generated once into a temporary folder: photo-like pictures (fine noise over
// a ramp, so that decoding costs what a real photo's does), and for Unedited also the bare ramp
// ("smooth"), which decodes several times faster. Cold runs start from an empty memory and an
// empty folder.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "support/Paired.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ostrel::Photo;
using pelorin::PreviewCache;
using pelorin::PreviewMemory;

constexpr int gridCount = 48;

struct Originals {
  fixtures::TempDir dir;
  Photo unedited;
  Photo smooth;
  Photo edited;
  std::vector<Photo> grid;

  Originals() {
    fixtures::JpegOptions options;
    options.quality = 92;
    fixtures::writeJpeg(dir / "camera.jpg", fixtures::photoLike(6000, 4000), options);
    fixtures::writeJpeg(dir / "smooth.jpg", fixtures::gradient(6000, 4000), options);
    unedited = Photo(dir / "camera.jpg");
    smooth = Photo(dir / "smooth.jpg");
    edited = unedited;
    edited.recipe.exposure = 0.3;
    edited.recipe.shadows = 0.2;
    edited.recipe.contrast = 0.15;
    edited.recipe.saturation = 0.1;
    // The grid: one picture under 48 names (links), so 48 photos with keys of their own.
    fs::create_directory(dir / "grid");
    for (int i = 0; i < gridCount; ++i) {
      const fs::path link = dir / "grid" / ("IMG_" + std::to_string(1000 + i) + ".jpg");
      fs::create_hard_link(dir / "camera.jpg", link);
      grid.emplace_back(link);
    }
  }
};

const Originals& originals() {
  static const Originals made;
  return made;
}

// A thumbnail cache over a folder of its own with a memory of its own.
struct Cache {
  explicit Cache(int workers = 1, int burstWorkers = 0)
      : cache(dir.path(), memory, settings(workers, burstWorkers)) {}

  static PreviewCache::Settings settings(int workers, int burstWorkers) {
    PreviewCache::Settings settings;
    settings.workers = workers;
    settings.burstWorkers = burstWorkers;
    return settings;
  }

  // Back to the state of a first run: nothing in memory, nothing on disk.
  void empty() {
    memory.clear();
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
  }

  fixtures::TempDir dir;
  PreviewMemory<QImage> memory{pelorin::thumbnailLimits};
  PreviewCache cache;
};

using bench::paired;

// Makes the photo's thumbnail in the emptied cache; fails loudly when none comes.
void makeCold(Cache& cache, const Photo& photo) {
  if (cache.cache.load(photo).image.isNull()) {
    throw std::runtime_error("no thumbnail for " + photo.path);
  }
}

// The yardsticks keep their result until their next run, as the cache keeps its thumbnail in
// memory until it is emptied, so that both sides leave the memory allocator in the same state
// (a held picture changes which freed pages go back to the system and must be faulted in again).
void Unedited(benchmark::State& state) {
  Cache cache;
  const Photo& photo = state.range(0) != 0 ? originals().smooth : originals().unedited;
  std::optional<imaging::Bitmap> decoded;
  paired(
      state, {[&] { cache.empty(); }, [&] { makeCold(cache, photo); }},
      {[&] { decoded.reset(); }, [&] { decoded.emplace(imaging::decodeImage(photo.url(), 520)); }});
}

void Edited(benchmark::State& state) {
  Cache cache;
  const Photo& photo = originals().edited;
  std::optional<ostrel::Renderer::RenderedPreview> rendered;
  paired(state, {[&] { cache.empty(); }, [&] { makeCold(cache, photo); }},
         {[&] { rendered.reset(); },
          [&] { rendered.emplace(ostrel::Renderer::renderPreview(photo, 520)); }});
}

// A cache whose memory and folder hold the unedited photo's thumbnail.
struct Warm : Cache {
  Warm() { cache.load(photo); }
  const Photo& photo = originals().unedited;
};

void DiskHit(benchmark::State& state) {
  Warm warm;
  const fs::path file = warm.cache.location(warm.photo);
  std::optional<imaging::Bitmap> decoded;
  paired(state,
         {[&] { warm.memory.clear(); },
          [&] { benchmark::DoNotOptimize(warm.cache.load(warm.photo).image.constBits()); }},
         {[&] { decoded.reset(); }, [&] { decoded.emplace(imaging::decodeImage(file, 0)); }});
}

void Pool48(benchmark::State& state) {
  // Set up as the application's cache is.
  Cache pooled(pelorin::ThumbnailPool::defaultWorkers(),
               pelorin::ThumbnailPool::defaultBurstWorkers());
  Cache single;
  const std::vector<Photo>& grid = originals().grid;
  paired(state,
         {[&] { pooled.empty(); },
          [&] {
            std::vector<QFuture<pelorin::CachedThumbnail>> futures;
            futures.reserve(grid.size());
            for (const Photo& photo : grid) {
              futures.push_back(pooled.cache.thumbnail(photo));
            }
            for (auto& future : futures) {
              benchmark::DoNotOptimize(future.result().image.constBits());
            }
          }},
         {[&] { single.empty(); },
          [&] {
            for (const Photo& photo : grid) {
              makeCold(single, photo);
            }
          }});
  state.counters["workers"] = pelorin::ThumbnailPool::defaultWorkers();
  state.counters["burst_workers"] = pelorin::ThumbnailPool::defaultBurstWorkers();
}

void MemoryHit(benchmark::State& state) {
  Warm warm;
  for (auto _ : state) {
    benchmark::DoNotOptimize(warm.cache.load(warm.photo).image.constBits());
  }
}

void PooledMemoryHit(benchmark::State& state) {
  Warm warm;
  for (auto _ : state) {
    benchmark::DoNotOptimize(warm.cache.thumbnail(warm.photo).result().image.constBits());
  }
}

BENCHMARK(Unedited)->ArgName("smooth")->Arg(0)->Arg(1)->Iterations(40)->Unit(
    benchmark::kMillisecond);
BENCHMARK(Edited)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(DiskHit)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Pool48)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(PooledMemoryHit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
