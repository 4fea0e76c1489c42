// How long the render pipeline takes on camera-sized originals with every control of a recipe
// in use: a 2048-pixel develop preview and a full-size JPEG export, of a 6000 × 4000 JPEG and of
// a 24-megapixel DNG. The originals are generated once into a temporary folder. Further:
//   - thumbnail/T/O: a 520-pixel preview of one photo with T threads (0: all), the job that
//     must not get slower with more cores;
//   - exportCpu/T: the CPU time a DNG export takes with T threads, against its wall time (about
//     the number of threads really used), and the threads the process has afterwards;
//   - coldExport/O: the first export in a fresh process against a second one in that process.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "ostrel/render/Renderer.hpp"
#include "support/CameraOriginals.hpp"
#include "support/FreshProcess.hpp"
#include "support/FullRecipe.hpp"
#include "support/ProcessUsage.hpp"
#include "support/ThreadLimit.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <tbb/global_control.h>

namespace {

using namespace ostrel;

void preview2048(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  state.SetLabel(bench::cameraLabel(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Renderer::renderPreview(photo, 2048));
  }
}

void exportFullJpeg(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  state.SetLabel(bench::cameraLabel(state.range(0)));
  const ExportOptions options;
  for (auto _ : state) {
    benchmark::DoNotOptimize(options.encode(photo));
  }
}

void thumbnail(benchmark::State& state) {
  const auto limit = bench::threadLimit(state.range(0));
  const Photo& photo =
      state.range(1) == 0 ? bench::cameraOriginals().jpeg : bench::cameraOriginals().dng;
  state.SetLabel(bench::cameraLabel(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Renderer::renderPreview(photo, 520));
  }
}

void exportCpu(benchmark::State& state) {
  const auto limit = bench::threadLimit(state.range(0));
  const Photo& photo = bench::cameraOriginals().dng;
  const ExportOptions options;
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const bench::CpuTimes before = bench::processCpuTimes();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(options.encode(photo));
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += (bench::processCpuTimes() - before).total();
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["cpu/wall"] = cpu / wall;
  // Threads started so far by the pool and by LibRaw's OpenMP (they stay once started, so run
  // this case alone or first to see how many one export starts).
  state.counters["threads"] = bench::threadCount();
}

// In a fresh process: the first export of an original, then a second one.
const bench::FreshProcess coldExportRun("export", [](const std::vector<std::string>& arguments) {
  Photo photo(arguments.at(0));
  photo.recipe = bench::fullRecipe();
  const ExportOptions options;
  const auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(options.encode(photo));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double cold = timed();
  const double warm = timed();
  return bench::Figures{{"cold", cold}, {"warm", warm}};
});

void coldExport(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  state.SetLabel(bench::cameraLabel(state.range(0)));
  double cold = 0, warm = 0;
  for (auto _ : state) {
    const bench::Figures figures = bench::inFreshProcess("export", {photo.path});
    state.SetIterationTime(figures.at("cold"));
    cold += figures.at("cold");
    warm += figures.at("warm");
  }
  state.counters["warm_ms"] = warm * 1e3 / static_cast<double>(state.iterations());
  state.counters["cold/warm"] = cold / warm;
}

BENCHMARK(preview2048)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(exportFullJpeg)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(thumbnail)
    ->ArgNames({"threads", "original"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(exportCpu)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(coldExport)
    ->ArgName("original")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

PELORIN_BENCHMARK_MAIN();
