// What a grid thumbnail costs through the thumbnail cache, each figure next to its yardstick in
// the same run (goals in brackets):
//   - ColdUnedited: an unedited 6000 × 4000 JPEG (no embedded thumbnail) neither in memory nor
//     on disk: made, filed and remembered, against DecodeReduced, the codecs' reduced decode
//     decodeImage(path, 520) alone (at most 1.3 times);
//   - ColdEdited: the same photo with a recipe, against RenderPreview, renderPreview(photo, 520)
//     alone (at most 1.2 times);
//   - DiskHit: a thumbnail found on disk, not in memory, against DecodeThumbnailFile, decoding
//     that 520-pixel file alone (at most 1.2 times);
//   - MemoryHit: a thumbnail in memory, with the original's check every call makes (at most
//     20 µs); PooledMemoryHit the same asked through the pool and awaited, for the hop;
//   - Pool48: 48 cold thumbnails of different photos asked at once through the pool and
//     awaited, against OneAfterAnother48, the same 48 made on one thread (at most 0.4 times on
//     8 cores).
// The originals are generated once into a temporary folder; every cold iteration starts from an
// empty memory and an empty folder, prepared outside the timing.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/previews/PreviewCache.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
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
  Photo edited;
  std::vector<Photo> grid;

  Originals() {
    fixtures::JpegOptions options;
    options.quality = 92;
    fixtures::writeJpeg(dir / "camera.jpg", fixtures::gradient(6000, 4000), options);
    unedited = Photo(dir / "camera.jpg");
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
  explicit Cache(int workers = 1) : cache(dir.path(), memory, settings(workers)) {}

  static PreviewCache::Settings settings(int workers) {
    PreviewCache::Settings settings;
    settings.workers = workers;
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

void coldThumbnail(benchmark::State& state, const Photo& photo) {
  Cache cache;
  for (auto _ : state) {
    state.PauseTiming();
    cache.empty();
    state.ResumeTiming();
    const pelorin::CachedThumbnail made = cache.cache.load(photo);
    if (made.image.isNull()) {
      state.SkipWithError("no thumbnail");
      break;
    }
    benchmark::DoNotOptimize(made.image.constBits());
  }
}

void ColdUnedited(benchmark::State& state) {
  coldThumbnail(state, originals().unedited);
}

void DecodeReduced(benchmark::State& state) {
  for (auto _ : state) {
    imaging::Bitmap bitmap = imaging::decodeImage(originals().unedited.url(), 520);
    benchmark::DoNotOptimize(bitmap.data.data());
  }
}

void ColdEdited(benchmark::State& state) {
  coldThumbnail(state, originals().edited);
}

void RenderPreview(benchmark::State& state) {
  for (auto _ : state) {
    auto preview = ostrel::Renderer::renderPreview(originals().edited, 520);
    benchmark::DoNotOptimize(preview.image.data.data());
  }
}

// A cache whose memory and folder hold the unedited photo's thumbnail.
struct Warm : Cache {
  Warm() { cache.load(photo); }
  const Photo& photo = originals().unedited;
};

void DiskHit(benchmark::State& state) {
  Warm warm;
  for (auto _ : state) {
    state.PauseTiming();
    warm.memory.clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(warm.cache.load(warm.photo).image.constBits());
  }
}

void DecodeThumbnailFile(benchmark::State& state) {
  Warm warm;
  const fs::path file = warm.cache.location(warm.photo);
  for (auto _ : state) {
    imaging::Bitmap bitmap = imaging::decodeImage(file, 0);
    benchmark::DoNotOptimize(bitmap.data.data());
  }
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

void Pool48(benchmark::State& state) {
  Cache cache(pelorin::ThumbnailPool::defaultWorkers());
  for (auto _ : state) {
    state.PauseTiming();
    cache.empty();
    state.ResumeTiming();
    std::vector<QFuture<pelorin::CachedThumbnail>> futures;
    futures.reserve(gridCount);
    for (const Photo& photo : originals().grid) {
      futures.push_back(cache.cache.thumbnail(photo));
    }
    for (auto& future : futures) {
      benchmark::DoNotOptimize(future.result().image.constBits());
    }
  }
  state.counters["workers"] = pelorin::ThumbnailPool::defaultWorkers();
  state.SetItemsProcessed(state.iterations() * gridCount);
}

void OneAfterAnother48(benchmark::State& state) {
  Cache cache;
  for (auto _ : state) {
    state.PauseTiming();
    cache.empty();
    state.ResumeTiming();
    for (const Photo& photo : originals().grid) {
      benchmark::DoNotOptimize(cache.cache.load(photo).image.constBits());
    }
  }
  state.SetItemsProcessed(state.iterations() * gridCount);
}

BENCHMARK(ColdUnedited)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeReduced)->Unit(benchmark::kMillisecond);
BENCHMARK(ColdEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(DiskHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeThumbnailFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemoryHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(PooledMemoryHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pool48)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneAfterAnother48)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
