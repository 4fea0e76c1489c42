// How long the render pipeline takes on camera-sized originals with every control of a recipe
// in use: a 2048-pixel develop preview and a full-size JPEG export, of a 6000 × 4000 JPEG and of
// a 24-megapixel DNG. The originals are generated once into a temporary folder. Further:
//   - thumbnail/T/O: a 520-pixel preview of one photo with T threads (0: all), the job that
//     must not get slower with more cores;
//   - exportCpu/T: the CPU time a DNG export takes with T threads, against its wall time (about
//     the number of threads really used), and the threads the process has afterwards;
//   - coldExport/O: the first export in a fresh process against a second one in that process;
//   - recipeCost/S: the CPU time of a full-size JPEG export with every control in use against the
//     same export with the default recipe, in turns within each iteration, of a photo-like
//     6000 × 4000 JPEG (S 0: noise and edges) or of the smooth ramp (S 1).

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "ostrel/render/Renderer.hpp"
#include "support/CameraOriginals.hpp"
#include "support/FreshProcess.hpp"
#include "support/FullRecipe.hpp"
#include "support/Median.hpp"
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

// The photo-like original, generated on first use (the smooth one is the camera JPEG).
const Photo& photoLikeJpeg() {
  static const struct Made {
    fixtures::TempDir dir;
    Photo photo;
    Made() {
      fixtures::JpegOptions options;
      options.quality = 92;
      fixtures::writeJpeg(dir / "photo.jpg", fixtures::photoLike(6000, 4000), options);
      photo = Photo(dir / "photo.jpg");
    }
  } made;
  return made.photo;
}

void recipeCost(benchmark::State& state) {
  Photo full = state.range(0) == 0 ? photoLikeJpeg() : bench::cameraOriginals().jpeg;
  full.recipe = bench::fullRecipe();
  Photo plain = full;
  plain.recipe = Recipe();
  state.SetLabel(state.range(0) == 0 ? "photo-like 6000x4000 JPEG" : "smooth 6000x4000 JPEG");
  const ExportOptions options;
  const auto cpuOf = [&](const Photo& photo) {
    const bench::CpuTimes before = bench::processCpuTimes();
    benchmark::DoNotOptimize(options.encode(photo));
    return (bench::processCpuTimes() - before).total();
  };
  std::vector<double> fullCpu, plainCpu;
  bool fullFirst = true;
  for (auto _ : state) {
    if (fullFirst) {
      fullCpu.push_back(cpuOf(full));
      plainCpu.push_back(cpuOf(plain));
    } else {
      plainCpu.push_back(cpuOf(plain));
      fullCpu.push_back(cpuOf(full));
    }
    fullFirst = !fullFirst;
    state.SetIterationTime(fullCpu.back());
  }
  state.counters["full_cpu_s"] = bench::median(fullCpu);
  state.counters["plain_cpu_s"] = bench::median(plainCpu);
  state.counters["full/plain"] = bench::median(fullCpu) / bench::median(plainCpu);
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
BENCHMARK(recipeCost)
    ->ArgName("smooth")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace

PELORIN_BENCHMARK_MAIN();
