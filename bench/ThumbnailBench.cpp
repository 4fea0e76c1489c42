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
//   - Batch200: 200 cold thumbnails of 24 MP photo-like JPEGs (eight different pictures under 200
//     names) asked at once through the pool set up as the application's, against libvips making
//     the same 520-pixel thumbnails and writing them as JPEG files on eight threads, one file per
//     thread as eight vipsthumbnail processes would (at most 0.8), and against the same 200 made
//     one after another on one thread (at most 0.25 on 8 cores). The three run in turns.
//     ask_us_median and ask_us_max: how long each request keeps the asking thread, which must
//     never wait for the workers (on a loaded machine the longest is the scheduler's doing);
//     cpu_s, vips_cpu_s, one_core_cpu_s: the process's CPU time during each.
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
#include "support/Median.hpp"
#include "support/ProcessUsage.hpp"
#include "support/Paired.hpp"

#ifdef PELORIN_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>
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

// 200 photos over eight different photo-like 24 MP pictures, made on first use.
struct Batch {
  static constexpr int pictures = 8;
  static constexpr int count = 200;
  fixtures::TempDir dir;
  std::vector<Photo> photos;

  Batch() {
    fixtures::JpegOptions options;
    options.quality = 92;
    for (int picture = 0; picture < pictures; ++picture) {
      fixtures::writeJpeg(dir / ("picture" + std::to_string(picture) + ".jpg"),
                fixtures::photoLike(6000, 4000, static_cast<std::uint32_t>(picture)), options);
    }
    fs::create_directory(dir / "batch");
    for (int i = 0; i < count; ++i) {
      const fs::path link = dir / "batch" / ("IMG_" + std::to_string(2000 + i) + ".jpg");
      fs::create_hard_link(dir / ("picture" + std::to_string(i % pictures) + ".jpg"), link);
      photos.emplace_back(link);
    }
  }
};

#ifdef PELORIN_HAVE_VIPS
// libvips making a 520-pixel thumbnail of each photo into `out`, on eight threads taking the next
// photo as they finish one; each thread works on one file at a time, as a vipsthumbnail process
// does.
void vipsBatch(const std::vector<Photo>& photos, const fs::path& out) {
  static const bool started = [] {
    VIPS_INIT("ThumbnailBench");
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    return true;
  }();
  benchmark::DoNotOptimize(started);
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 8; ++thread) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < photos.size(); i = next++) {
        VipsImage* thumbnail = nullptr;
        if (vips_thumbnail(photos[i].path.c_str(), &thumbnail, 520, nullptr) != 0) {
          failed = true;
          continue;
        }
        const std::string file = (out / ("tn_" + std::to_string(i) + ".jpg")).string();
        if (vips_jpegsave(thumbnail, file.c_str(), nullptr) != 0) {
          failed = true;
        }
        g_object_unref(thumbnail);
      }
      vips_thread_shutdown();
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  if (failed) {
    throw std::runtime_error("libvips made no thumbnail");
  }
}
#endif

void Batch200(benchmark::State& state) {
#ifndef PELORIN_HAVE_VIPS
  state.SkipWithError("built without libvips, the yardstick");
#else
  static const Batch batch;
  Cache pooled(pelorin::ThumbnailPool::defaultWorkers(),
               pelorin::ThumbnailPool::defaultBurstWorkers());
  Cache single;
  fixtures::TempDir vipsOut;
  // CPU seconds of the whole process during each side's work, beside its wall time.
  std::vector<double> cpu[3];
  const auto timed = [&cpu](int side, const std::function<void()>& prepare,
                            const std::function<void()>& work) {
    bench::CpuTimes before;
    const double ms = bench::millisecondsOf({prepare, [&] {
                                               before = bench::processCpuTimes();
                                               work();
                                             }});
    cpu[side].push_back((bench::processCpuTimes() - before).total());
    return ms;
  };
  const auto emptyVips = [&] {
    for (const auto& entry : fs::directory_iterator(vipsOut.path())) {
      fs::remove(entry.path());
    }
  };
  // How long the asking thread (the GUI thread in the application) spends in each request while
  // the workers take from the same queue: it must never wait for them.
  std::vector<double> asks;
  const auto allCores = [&] {
    std::vector<QFuture<pelorin::CachedThumbnail>> futures;
    futures.reserve(batch.photos.size());
    for (const Photo& photo : batch.photos) {
      const auto start = std::chrono::steady_clock::now();
      futures.push_back(pooled.cache.thumbnail(photo));
      asks.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
    }
    for (std::size_t i = 0; i < futures.size(); ++i) {
      if (futures[i].result().image.isNull()) {
        throw std::runtime_error("no thumbnail for " + batch.photos[i].path);
      }
    }
  };
  const auto oneCore = [&] {
    for (const Photo& photo : batch.photos) {
      makeCold(single, photo);
    }
  };
  std::vector<double> ours;
  std::vector<double> vips;
  std::vector<double> one;
  std::vector<double> againstVips;
  std::vector<double> againstOne;
  int turn = 0;
  for (auto _ : state) {
    double times[3] = {};
    // The three in turns, each first in one of three iterations.
    for (int k = 0; k < 3; ++k) {
      switch ((turn + k) % 3) {
      case 0:
        times[0] = timed(0, [&] { pooled.empty(); }, allCores);
        break;
      case 1:
        times[1] = timed(1, emptyVips, [&] { vipsBatch(batch.photos, vipsOut.path()); });
        break;
      default:
        times[2] = timed(2, [&] { single.empty(); }, oneCore);
        break;
      }
    }
    ++turn;
    ours.push_back(times[0]);
    vips.push_back(times[1]);
    one.push_back(times[2]);
    againstVips.push_back(times[0] / times[1]);
    againstOne.push_back(times[0] / times[2]);
  }
  state.counters["ms"] = bench::median(ours);
  state.counters["vips_ms"] = bench::median(vips);
  state.counters["one_core_ms"] = bench::median(one);
  state.counters["ratio_vips"] = bench::median(againstVips);
  state.counters["ratio_one_core"] = bench::median(againstOne);
  state.counters["cpu_s"] = bench::median(cpu[0]);
  state.counters["vips_cpu_s"] = bench::median(cpu[1]);
  state.counters["one_core_cpu_s"] = bench::median(cpu[2]);
  state.counters["ask_us_median"] = bench::median(asks);
  state.counters["ask_us_max"] = *std::max_element(asks.begin(), asks.end());
#endif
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
BENCHMARK(Batch200)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(PooledMemoryHit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
