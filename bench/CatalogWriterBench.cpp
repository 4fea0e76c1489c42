// What the catalog writer's queue costs over using the catalog store directly, each figure next
// to its yardstick in the same run:
//   - WritesThenDrain: 1,000 edits queued with CatalogWriter::write (each its own transaction,
//     committed) and drain(), against DirectSaves: 1,000 Library::save calls on the calling
//     thread (goal: at most 1.1 times the yardstick);
//   - AwaitedFetch: a plain CatalogWriter::fetch() of a 100,000-photo catalog awaited from the
//     GUI thread's event loop, against LoadAll: Library::all() on the calling thread (goal: at
//     most 1.05 times). The photo list is moved, never copied, on its way back.
// Freeing the loaded records is not timed in either.
//
// Each side keeps to its own calling thread for a whole run, as in the program. Loads that
// alternate between two calling threads (so that the TBB workers change arenas on every call)
// were seen to run about a tenth slower on one side, while runs of one thread each were equal.
// On a shared machine compare the medians of interleaved repetitions, and keep the disk out of
// the write figures:
//   TMPDIR=/dev/shm CatalogWriterBench --benchmark_repetitions=10
//   --benchmark_enable_random_interleaving=true

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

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

void WritesThenDrain(benchmark::State& state) {
  fixtures::TempDir dir;
  pelorin::CatalogWriter writer(dir / "Library.sqlite", true);
  auto photos = samplePhotos(editCount);
  fixtures::await(writer.fetch(photos));
  QObject context;
  int failures = 0;
  std::int64_t round = 0;
  for (auto _ : state) {
    ++round;
    for (ostrel::Photo& photo : photos) {
      edit(photo, round);
      writer.write({photo}, false, &context, [&failures](std::exception_ptr) { ++failures; });
    }
    writer.drain();
  }
  QCoreApplication::processEvents();
  if (failures > 0) {
    state.SkipWithError("a queued write failed");
  }
  state.SetItemsProcessed(state.iterations() * editCount);
}

void DirectSaves(benchmark::State& state) {
  fixtures::TempDir dir;
  ostrel::Library library(dir / "Library.sqlite");
  auto photos = samplePhotos(editCount);
  library.merge(photos);
  std::int64_t round = 0;
  for (auto _ : state) {
    ++round;
    for (ostrel::Photo& photo : photos) {
      edit(photo, round);
      library.save({photo});
    }
  }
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

BENCHMARK(WritesThenDrain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DirectSaves)->Unit(benchmark::kMillisecond)->UseRealTime();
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
