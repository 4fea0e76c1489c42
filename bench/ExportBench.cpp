// What the export loop costs on top of the exports it runs: full-size exports of 24-megapixel
// JPEG originals (6000 × 4000) with every control of a recipe in use, written through the
// delivery loop (ExportDelivery::run on a thread of its own, reporting progress as the
// workspace's export task does) against the same photos written by direct
// Renderer::exportPhoto calls. Both sides run in turns inside each iteration, so they see the
// same machine; the figures are the ratio of the medians and the loop's photos per minute.
//
// PELORIN_EXPORT_PHOTOS sets the number of photos (default 20) and PELORIN_EXPORT_ROUNDS the
// number of rounds (default 3); on a shared machine fewer photos in more rounds give a steadier
// ratio sooner.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/ExportFile.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/previews/ExportDelivery.hpp"
#include "support/FullRecipe.hpp"
#include "support/Median.hpp"

#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A positive whole number from the environment, or `fallback`.
int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  int value = fallback;
  if (text != nullptr) {
    std::from_chars(text, text + std::strlen(text), value);
  }
  return std::max(value, 1);
}

struct Originals {
  fixtures::TempDir dir;
  std::vector<ostrel::Photo> photos;

  Originals() {
    fs::create_directories(dir / "Originals");
    fixtures::JpegOptions options;
    options.quality = 92;
    // One camera-sized original, copied under as many names as photos are asked for.
    const fs::path source = dir / "source.jpg";
    fixtures::writeJpeg(source, fixtures::gradient(6000, 4000), options);
    const int count = setting("PELORIN_EXPORT_PHOTOS", 20);
    for (int i = 1; i <= count; ++i) {
      const fs::path path = dir / "Originals" / ("DSC_" + std::to_string(1000 + i) + ".jpg");
      fs::copy_file(source, path);
      ostrel::Photo photo(path);
      photo.recipe = bench::fullRecipe();
      photos.push_back(photo);
    }
  }
};

const Originals& originals() {
  static const Originals made;
  return made;
}

// An empty output folder.
fs::path freshFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double direct(const std::vector<ostrel::Photo>& photos, const fs::path& folder) {
  const ostrel::ExportOptions options;
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    ostrel::Renderer::exportPhoto(photos[i], folder, options, static_cast<int>(i) + 1);
  }
  return seconds(start);
}

double delivered(const std::vector<ostrel::Photo>& photos, const fs::path& folder) {
  const ostrel::ExportOptions options;
  // Progress reports take the same coalescing path as the workspace's (no event loop here, so
  // nothing is shown).
  const pelorin::Progress<int> progress(nullptr, [](const int&) {});
  pelorin::ExportDelivery delivery;
  const Clock::time_point start = Clock::now();
  std::thread worker([&] {
    delivery = pelorin::ExportDelivery::run(photos, folder, options,
                                            [&progress](int index) { progress.report(index); }, {});
  });
  worker.join();
  const double elapsed = seconds(start);
  if (delivery.exported != static_cast<int>(photos.size())) {
    throw std::runtime_error("the delivery loop failed a photo");
  }
  return elapsed;
}

void exportLoop(benchmark::State& state) {
  const Originals& made = originals();
  std::vector<double> loop;
  std::vector<double> calls;
  bool loopFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path a = freshFolder(made.dir / "A");
    const fs::path b = freshFolder(made.dir / "B");
    state.ResumeTiming();
    if (loopFirst) {
      loop.push_back(delivered(made.photos, a));
      calls.push_back(direct(made.photos, b));
    } else {
      calls.push_back(direct(made.photos, b));
      loop.push_back(delivered(made.photos, a));
    }
    loopFirst = !loopFirst;
  }
  const double loopSeconds = bench::median(loop);
  const double callSeconds = bench::median(calls);
  state.SetLabel(std::to_string(made.photos.size()) + " photos");
  state.counters["loop_s"] = loopSeconds;
  state.counters["direct_s"] = callSeconds;
  state.counters["loop/direct"] = loopSeconds / callSeconds;
  state.counters["photos/min"] = static_cast<double>(made.photos.size()) * 60 / loopSeconds;
}

} // namespace

BENCHMARK(exportLoop)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(setting("PELORIN_EXPORT_ROUNDS", 3));

BENCHMARK_MAIN();
