// What the catalog writer's queue costs over using the catalog store directly. Each iteration
// times the writer and its yardstick back to back (in alternating order), so both see the same
// machine load; the benchmark's time is the writer's, and the counters give the yardstick's time
// and the ratio of the two sums (and of the two fastest rounds):
//   - Writes: 1,000 edits queued with CatalogWriter::write (each its own transaction, committed)
//     and drain(), against 1,000 Library::save calls on the calling thread (goal: ratio <= 1.1);
//   - Fetch: a plain CatalogWriter::fetch() of a 100,000-photo catalog awaited from the GUI
//     thread's event loop, against Library::all() on the calling thread (goal: ratio <= 1.05).
//     The photo list is moved, never copied, on its way back; freeing it is not timed.
// Where the disk is shared, run with TMPDIR=/dev/shm to measure the queue rather than the disk.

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

// Times both, the yardstick first on every other round.
class Pairing {
public:
  template <class W, class Y>
  void round(benchmark::State& state, W&& writerWork, Y&& yardstickWork) {
    double writer = 0;
    double yardstick = 0;
    if (rounds_++ % 2 == 0) {
      writer = millisecondsOf(writerWork);
      yardstick = millisecondsOf(yardstickWork);
    } else {
      yardstick = millisecondsOf(yardstickWork);
      writer = millisecondsOf(writerWork);
    }
    writerTotal_ += writer;
    yardstickTotal_ += yardstick;
    writerBest_ = std::min(writerBest_, writer);
    yardstickBest_ = std::min(yardstickBest_, yardstick);
    state.SetIterationTime(writer / 1000);
  }

  void report(benchmark::State& state) const {
    state.counters["yardstick_ms"] =
        benchmark::Counter(yardstickTotal_, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = yardstickTotal_ > 0 ? writerTotal_ / yardstickTotal_ : 0;
    // On a loaded machine the fastest rounds show the costs themselves best.
    state.counters["best_ratio"] = writerBest_ / yardstickBest_;
  }

private:
  std::int64_t rounds_ = 0;
  double writerTotal_ = 0;
  double yardstickTotal_ = 0;
  double writerBest_ = std::numeric_limits<double>::infinity();
  double yardstickBest_ = std::numeric_limits<double>::infinity();
};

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
  Pairing pairing;
  std::int64_t round = 0;
  for (auto _ : state) {
    ++round;
    pairing.round(
        state,
        [&] {
          for (ostrel::Photo& photo : queued) {
            edit(photo, round);
            writer.write({photo}, false, &context, [&failures](std::exception_ptr) { ++failures; });
          }
          writer.drain();
        },
        [&] {
          for (ostrel::Photo& photo : direct) {
            edit(photo, round);
            library.save({photo});
          }
        });
  }
  QCoreApplication::processEvents();
  if (failures > 0) {
    state.SkipWithError("a queued write failed");
  }
  pairing.report(state);
  state.SetItemsProcessed(state.iterations() * editCount);
}

void Fetch(benchmark::State& state) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  ostrel::Library(url).save(samplePhotos(catalogSize));
  pelorin::CatalogWriter writer(url, false);
  ostrel::Library library(url);
  // Opens the catalog (the writer opens it lazily) and warms the caches, untimed.
  fixtures::await(writer.fetch());
  library.all();
  Pairing pairing;
  for (auto _ : state) {
    std::vector<ostrel::Photo> fetched;
    std::vector<ostrel::Photo> loaded;
    pairing.round(
        state, [&] { fetched = fixtures::await(writer.fetch()); }, [&] { loaded = library.all(); });
    benchmark::DoNotOptimize(fetched.data());
    benchmark::DoNotOptimize(loaded.data());
    if (fetched.size() != loaded.size()) {
      state.SkipWithError("the fetch and the load disagree");
    }
  }
  pairing.report(state);
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

BENCHMARK(Writes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(Fetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
  // The awaited fetch comes back through the event loop of a Qt application, as in the program.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
