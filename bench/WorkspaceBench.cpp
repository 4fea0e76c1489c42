// The first start of the workspace on a 100,000-photo catalog of realistic records, against the
// bare catalog load in the same run:
//   - LibraryAll: opening the catalog and Library::all(), the floor of any start;
//   - WorkspaceStart: Workspace::start() until the catalog is loaded (the preferences read, the
//     catalog opened and loaded on the writer's queue, the photos published, the position map,
//     folder tree and collections derived and the visible list built). The goal is
//     WorkspaceStart / LibraryAll <= 1.5. The counter gui_ms is the CPU time the GUI thread
//     spent in it, gui_share that time over the whole start: the rest runs elsewhere while the
//     window stays responsive;
//   - WorkspaceStartStall: the same with a 1 ms timer on the GUI thread; longest_stall_ms is the
//     longest time the event loop could not run during the start;
//   - WorkspaceReloadMemory: the resident memory the workspace holds after its start and after
//     three reloads of the catalog (as an import or a removal reloads it), each once the replaced
//     records are let go, and the peak during the reloads, which hold the old records while the
//     new ones load. All three above the memory in use before the start.
// On a shared machine compare the medians of interleaved repetitions:
//   WorkspaceBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/system/HeapSettings.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/ProcessUsage.hpp"
#include "support/QtBenchmarkMain.hpp"
#include "support/StallWatch.hpp"

#include <QCoreApplication>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int catalogSize = 100'000;

struct Catalog {
  Catalog() : url(dir / "Library.sqlite") {
    std::vector<ostrel::Photo> photos;
    photos.reserve(catalogSize);
    for (int i = 0; i < catalogSize; ++i) {
      photos.push_back(fixtures::samplePhoto(i));
    }
    ostrel::Library(url).save(photos);
  }

  fixtures::TempDir dir;
  std::filesystem::path url;
};

Catalog& catalog() {
  static Catalog shared;
  return shared;
}

std::unique_ptr<pelorin::Workspace> makeWorkspace() {
  pelorin::WorkspaceServices services;
  return std::make_unique<pelorin::Workspace>(catalog().url, nullptr, true, services);
}

void LibraryAll(benchmark::State& state) {
  const std::filesystem::path url = catalog().url;
  for (auto _ : state) {
    std::vector<ostrel::Photo> photos = ostrel::Library(url).all();
    benchmark::DoNotOptimize(photos.data());
    // Freeing the records is not part of loading them.
    state.PauseTiming();
    photos = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

void WorkspaceStart(benchmark::State& state) {
  catalog();
  double gui = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu = bench::threadCpuMilliseconds() * 1e-3;
    auto workspace = makeWorkspace();
    fixtures::await(workspace->start());
    gui += bench::threadCpuMilliseconds() * 1e-3 - cpu;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!workspace->loaded() || workspace->photos().size() != catalogSize) {
      state.SkipWithError("the catalog did not load");
    }
    // Closing the workspace (joining its queue, freeing the records) is not part of the start.
    state.PauseTiming();
    workspace.reset();
    state.ResumeTiming();
  }
  state.counters["gui_ms"] =
      benchmark::Counter(gui * 1e3 / static_cast<double>(state.iterations()));
  state.counters["gui_share"] = benchmark::Counter(wall > 0 ? gui / wall : 0);
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

void WorkspaceStartStall(benchmark::State& state) {
  catalog();
  double longest = 0;
  for (auto _ : state) {
    auto workspace = makeWorkspace();
    bench::StallWatch stalls(longest);
    fixtures::await(workspace->start());
    // The block after the load ends the start: count it too.
    stalls.stop();
    state.PauseTiming();
    workspace.reset();
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = benchmark::Counter(longest * 1e3);
}

// A workspace that reloads its catalog on request, as an import or a removal does.
class ReloadingWorkspace : public pelorin::Workspace {
public:
  using Workspace::reload;
  using Workspace::Workspace;
};

// Waits until the pool's jobs (deriving lists, letting go of replaced records) and what they
// queued for the GUI thread are done.
void settle() {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
  QThreadPool::globalInstance()->waitForDone();
}

void WorkspaceReloadMemory(benchmark::State& state) {
  // The heap as the application sets it up.
  imaging::configureHeap();
  catalog();
  double started = 0, reloaded = 0, peak = 0;
  for (auto _ : state) {
    imaging::returnFreeMemory();
    const auto before = static_cast<double>(bench::residentBytes());
    auto workspace = std::make_unique<ReloadingWorkspace>(catalog().url, nullptr, true,
                                                          pelorin::WorkspaceServices());
    fixtures::await(workspace->start());
    settle();
    started = static_cast<double>(bench::residentBytes()) - before;
    bench::resetPeakResident();
    for (int reload = 0; reload < 3; ++reload) {
      fixtures::await(workspace->reload({}, {}, {}));
      settle();
    }
    if (workspace->photos().size() != catalogSize) {
      state.SkipWithError("the catalog did not reload");
    }
    reloaded = static_cast<double>(bench::residentBytes()) - before;
    peak = static_cast<double>(bench::peakResidentBytes()) - before;
    state.PauseTiming();
    workspace.reset();
    settle();
    state.ResumeTiming();
  }
  state.counters["started_MB"] = started / 1e6;
  state.counters["reloaded_MB"] = reloaded / 1e6;
  state.counters["reloaded/started"] = reloaded / started;
  state.counters["reload_peak_MB"] = peak / 1e6;
}

BENCHMARK(LibraryAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorkspaceStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorkspaceStartStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(WorkspaceReloadMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  return bench::runWithQt<QCoreApplication>(argc, argv);
}
