// One step of a develop slider: a write through the workspace's recipe binding on the develop
// page (the gate, the edit with its history merge, the record replaced in the published photos,
// the save queued on the catalog writer), on catalogs of 1,000 and 100,000 realistic records.
// The cost of a step must not grow with the catalog: goal large / small <= 1.5.
//   - BindingWrite/<photos>: the time of one step on a catalog of that size;
//   - BindingWritePairs: steps on both catalogs in alternating pairs, so both see the same load;
//     the counters small_us and large_us are the mean step times, ratio their quotient.
// Only the write itself is timed. After each step, untimed, the writer finishes saving it (with
// the original checked) and the change notices go out, so every step starts from an idle writer.
// On a shared machine compare the medians of interleaved repetitions:
//   EditBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "support/QtBenchmarkMain.hpp"
#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {

constexpr int smallCatalog = 1'000;
constexpr int largeCatalog = 100'000;
constexpr int steps = 4'000;

// A started workspace on the develop page of a photo with a real original, in a catalog of
// `size` photos.
class Harness {
public:
  explicit Harness(int size) {
    const std::filesystem::path original = dir_ / "IMG_0001.jpg";
    fixtures::writeJpeg(original, fixtures::gradient(64, 48));
    std::vector<ostrel::Photo> photos;
    photos.reserve(size);
    photos.emplace_back(original);
    for (int index = 1; index < size; ++index) {
      photos.push_back(fixtures::samplePhoto(index));
    }
    const std::filesystem::path url = dir_ / "Library.sqlite";
    ostrel::Library(url).save(photos);
    workspace_ = std::make_unique<pelorin::Workspace>(url);
    fixtures::await(workspace_->start());
    workspace_->setDeveloping(true);
    workspace_->setReadyID(workspace_->selection().focus());
    binding_ = workspace_->photoBinding();
    ready_ = workspace_->canEditCurrent() && workspace_->current() != nullptr &&
             workspace_->current()->path == ostrel::Photo(original).path;
  }

  bool ready() const { return ready_ && !workspace_->notice(); }

  // One slider step; gives its time in seconds.
  double step() {
    ostrel::Recipe recipe = binding_.get();
    // Every step moves the value, through a range.
    recipe.exposure = static_cast<double>(++count_ % 100 + 1) * 0.01;
    const auto begin = std::chrono::steady_clock::now();
    binding_.set(recipe);
    const auto end = std::chrono::steady_clock::now();
    workspace_->store().drain();
    QCoreApplication::sendPostedEvents();
    return std::chrono::duration<double>(end - begin).count();
  }

private:
  fixtures::TempDir dir_;
  std::unique_ptr<pelorin::Workspace> workspace_;
  pelorin::Binding<ostrel::Recipe> binding_;
  bool ready_ = false;
  long long count_ = 0;
};

// The desks by size, made on first use and kept for every run; closed before the application
// object goes.
std::map<int, std::unique_ptr<Harness>>& desks() {
  static std::map<int, std::unique_ptr<Harness>> made;
  return made;
}

Harness& desk(int size) {
  std::unique_ptr<Harness>& found = desks()[size];
  if (!found) {
    found = std::make_unique<Harness>(size);
  }
  return *found;
}

void BindingWrite(benchmark::State& state) {
  Harness& d = desk(static_cast<int>(state.range(0)));
  if (!d.ready()) {
    state.SkipWithError("the photo cannot be edited");
    return;
  }
  for (auto _ : state) {
    state.SetIterationTime(d.step());
  }
  if (!d.ready()) {
    state.SkipWithError("a save failed");
  }
}

void BindingWritePairs(benchmark::State& state) {
  Harness& small = desk(smallCatalog);
  Harness& large = desk(largeCatalog);
  if (!small.ready() || !large.ready()) {
    state.SkipWithError("the photo cannot be edited");
    return;
  }
  double smallTotal = 0;
  double largeTotal = 0;
  bool largeFirst = false;
  for (auto _ : state) {
    // Alternating which goes first, so neither always follows the other's save.
    largeFirst = !largeFirst;
    const double first = largeFirst ? large.step() : small.step();
    const double second = largeFirst ? small.step() : large.step();
    smallTotal += largeFirst ? second : first;
    largeTotal += largeFirst ? first : second;
    state.SetIterationTime(first + second);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["small_us"] = benchmark::Counter(smallTotal * 1e6 / iterations);
  state.counters["large_us"] = benchmark::Counter(largeTotal * 1e6 / iterations);
  state.counters["ratio"] = benchmark::Counter(smallTotal > 0 ? largeTotal / smallTotal : 0);
  if (!small.ready() || !large.ready()) {
    state.SkipWithError("a save failed");
  }
}

BENCHMARK(BindingWrite)
    ->Arg(smallCatalog)
    ->Arg(largeCatalog)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(steps);
BENCHMARK(BindingWritePairs)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(steps);

} // namespace

int main(int argc, char** argv) {
  return bench::runWithQt<QCoreApplication>(argc, argv, [] { desks().clear(); });
}
