// What the catalog writer's queue costs over using the catalog store directly, each figure next
// to its yardstick in the same run:
//   - Writes: 1,000 edits queued with CatalogWriter::write (each its own transaction, committed)
//     and drain(), against 1,000 Library::save calls on the calling thread (goal: at most 1.1
//     times). Each iteration times both back to back, in alternating order, so both see the same
//     disk and machine load; the time is the writer's, the counters give the yardstick's time,
//     the ratio of the sums and the ratio of the fastest rounds.
//   - AwaitedFetch: a plain CatalogWriter::fetch() of a 100,000-photo catalog awaited from the
//     GUI thread's event loop, against LoadAll: Library::all() on the calling thread (goal: at
//     most 1.05 times). The photo list is moved, never copied, on its way back; freeing it is
//     not timed. These two run apart, each on its own calling thread for a whole run, as in the
//     program: loads that alternate between two calling threads (so that the TBB workers change
//     arenas on every call) were seen to run about a tenth slower on one side. On a shared
//     machine compare the medians of interleaved repetitions:
//       CatalogWriterBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// TMPDIR=/dev/shm keeps the disk out of the figures and shows the queue's own cost.

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <limits>

namespace {

constexpr int editCount = 1'000;
constexpr int catalogSize = 100'000;

std::vector<ostrel::Photo> samplePhotos(int count) {
  std::vector<ostrel::Photo> photos;
  photos.reserve(count);
  for (int i = 0; i < count; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  return photos;
}

// Each edit changes one record: the exposure steps through a range so every save writes.
void edit(ostrel::Photo& photo, std::int64_t round) {
  photo.recipe.exposure = static_cast<double>(round % 100) * 0.01;
}

template <class F> double millisecondsOf(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void Writes(benchmark::State& state) {
  fixtures::TempDir dir;
  pelorin::CatalogWriter writer(dir / "Writer.sqlite", true);
  ostrel::Library library(dir / "Direct.sqlite");
  auto queued = samplePhotos(editCount);
  auto direct = queued;
  fixtures::await(writer.fetch(queued));
  library.merge(direct);
  QObject context;
  int failures = 0;
  const auto writeQueued = [&](std::int64_t round) {
    for (ostrel::Photo& photo : queued) {
      edit(photo, round);
      writer.write({photo}, false, &context, [&failures](std::exception_ptr) { ++failures; });
    }
    writer.drain();
  };
  const auto saveDirectly = [&](std::int64_t round) {
    for (ostrel::Photo& photo : direct) {
      edit(photo, round);
      library.save({photo});
    }
  };
  double writerTotal = 0;
  double yardstickTotal = 0;
  double writerBest = std::numeric_limits<double>::infinity();
  double yardstickBest = std::numeric_limits<double>::infinity();
  std::int64_t round = 0;
  for (auto _ : state) {
    ++round;
    double writerTime = 0;
    double yardstickTime = 0;
    if (round % 2 == 1) {
      writerTime = millisecondsOf([&] { writeQueued(round); });
      yardstickTime = millisecondsOf([&] { saveDirectly(round); });
    } else {
      yardstickTime = millisecondsOf([&] { saveDirectly(round); });
      writerTime = millisecondsOf([&] { writeQueued(round); });
    }
    state.SetIterationTime(writerTime / 1000);
    writerTotal += writerTime;
    yardstickTotal += yardstickTime;
    writerBest = std::min(writerBest, writerTime);
    yardstickBest = std::min(yardstickBest, yardstickTime);
  }
  QCoreApplication::processEvents();
  if (failures > 0) {
    state.SkipWithError("a queued write failed");
  }
  state.counters["yardstick_ms"] =
      benchmark::Counter(yardstickTotal, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = writerTotal / yardstickTotal;
  state.counters["best_ratio"] = writerBest / yardstickBest;
  state.SetItemsProcessed(state.iterations() * editCount);
}

// One 100,000-photo catalog shared by both load figures.
struct LargeCatalog {
  LargeCatalog() : url(dir / "Library.sqlite") {
    ostrel::Library(url).save(samplePhotos(catalogSize));
  }

  fixtures::TempDir dir;
  std::filesystem::path url;
};

LargeCatalog& largeCatalog() {
  static LargeCatalog shared;
  return shared;
}

void AwaitedFetch(benchmark::State& state) {
  pelorin::CatalogWriter writer(largeCatalog().url, false);
  // Opens the catalog (the writer opens it lazily) and warms the caches, untimed.
  fixtures::await(writer.fetch());
  for (auto _ : state) {
    auto photos = fixtures::await(writer.fetch());
    benchmark::DoNotOptimize(photos.data());
    state.PauseTiming();
    photos = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

void LoadAll(benchmark::State& state) {
  ostrel::Library library(largeCatalog().url);
  library.all();
  for (auto _ : state) {
    auto photos = library.all();
    benchmark::DoNotOptimize(photos.data());
    state.PauseTiming();
    photos = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

BENCHMARK(Writes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(AwaitedFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  // The awaited fetch comes back through the event loop of a Qt application, as in the program.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
