// The develop screen under a slider drag, on real widgets (offscreen, 1376 × 800 points at the
// display's scale): the develop screen of a real workspace over a real catalog, its compact
// inspector's slider moved 30 times 16 ms apart (one commit per step, as a drag at display
// rate), each step written through the workspace's edit pipeline to the catalog.
//
// Per step the figure is the time from the commit to the first painted frame that shows that
// step's recipe or a later one (the canvas's paint, not the render). The baseline is rendering
// the same recipes on a kept decoded source (Renderer::PreviewSource::render, at the request's
// limit: the size of the exact frame) plus their histogram, timed in the same run right after the
// drag. The originals are photo-like (fine noise over a ramp with a checker's edges): a 6000 ×
// 4000 JPEG and a 24 MP DNG of the same scene. Reported counters (milliseconds unless a ratio):
//   latency_p50, latency_p95    commit → painted frame
//   frame_p50                   commit → the draft frame reaching the GUI thread (the rest of
//                               the latency is preparing and painting it)
//   baseline_p50, baseline_p95  PreviewSource render + histogram of the same recipes
//   ratio_p50, ratio_p95        goals ≤ 1.3 and ≤ 2
//   gui_per_step, gui_ratio     GUI-thread CPU time per step, and its share of the baseline
//                               median (goal ≤ 0.2)
//   over_100_photos             (the /100000 run) its latency median over the median of the
//                               /100 runs of the same original before it (goal ≤ 1.5)
//   over_contrast               (Drag/raw/exposure) its latency median over the median of the
//                               Drag/raw/contrast runs before it (goal ≤ 2)
//   first_p50, later_p50        (First, AtOnce) the first step after opening a photo nothing has
//                               seen yet (no preview, thumbnail or cache of it), and the steps
//                               of a second drag once the first has rested
//   first_over_later            first_p50 ÷ later_p50: goal ≤ 1.5 for First, ≤ 3 for AtOnce/raw
// Runs:
//   First/jpeg/500, First/raw/500       opened, the pointer into the inspector, the drag 0.5 s
//                                       after the photo is shown
//   AtOnce/jpeg, AtOnce/raw             the drag's first step the moment the slider takes it
//   AtOnce/raw-preview                  the same on a DNG with the 1000-pixel embedded preview a
//                                       converter writes by default
//   Drag/jpeg/contrast/100 and /100000  a 24 MP JPEG in catalogs of 100 and 100,000 photos
//   Drag/raw/contrast/100, Drag/raw/exposure/100  a 24 MP DNG; exposure changes the raw
//                                       development, contrast only the steps after it
// The cross figures need the runs in this order: filter none of them out. On a shared machine:
// DevelopLatencyBench --benchmark_repetitions=5

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/AdjustmentSlider.hpp"
#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopInspector.hpp"
#include "pelorin/develop/DevelopView.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "pelorin/previews/PixelImage.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/DevelopScreen.hpp"
#include "support/Median.hpp"
#include "support/PhotoLikeOriginals.hpp"
#include "support/ProcessUsage.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::Adjustment;

constexpr int steps = 30;
constexpr auto stepGap = std::chrono::milliseconds(16);

double milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Turns the event loop until `until`, or until `done` holds, sleeping while there is nothing
// to do (a precise timer wakes it at `until`; started again should it fire a little early, so
// the loop never waits for an event that does not come), so the GUI thread's time is what the
// screen uses.
void turn(Clock::time_point until, const std::function<bool()>& done = {}) {
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  while (Clock::now() < until && !(done && done())) {
    if (!wake.isActive()) {
      wake.start(static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count()));
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// A started workspace over a catalog of `size` photos whose first is the real original, shown on
// the develop screen in a window.
class Harness : bench::DevelopScreen {
public:
  using DevelopScreen::ready;

  Harness(const std::filesystem::path& original, int size)
      : Harness(std::vector<std::filesystem::path>{original}, size) {}

  // The catalog holds `originals` as every third photo from its first on (two missing originals
  // between each two, so that opening one never finds it rendered ahead as a neighbour); the
  // first of them is shown.
  Harness(const std::vector<std::filesystem::path>& originals, int size) {
    std::vector<Photo> photos;
    photos.reserve(static_cast<std::size_t>(size));
    for (int index = 0; index < size; ++index) {
      const auto real = static_cast<std::size_t>(index / 3);
      if (index % 3 == 0 && real < originals.size()) {
        Photo photo(originals[real]);
        photo.id = fixtures::samplePhoto(index).id;
        ids_.push_back(photo.id);
        photos.push_back(std::move(photo));
        continue;
      }
      Photo photo = fixtures::samplePhoto(index);
      photo.path = (dir_ / ("missing-" + std::to_string(index) + ".jpg")).string();
      photo.recipe = Recipe();
      photos.push_back(std::move(photo));
    }
    ostrel::Library(catalog()).save(photos);
    show([this] { focus(0); });
    QObject::connect(&view_->loader().adjustments(), &pelorin::AdjustmentPreview::frameChanged,
                     view_.get(), [this] {
                       const auto& frame = view_->loader().adjustments().frame();
                       if (frame) {
                         framed_.emplace_back(Clock::now(), frame->request.photo.recipe);
                       }
                     });
    QObject::connect(view_->canvas(), &pelorin::DevelopCanvas::painted, view_.get(),
                     [this](const std::optional<Recipe>& tag) {
                       if (tag) {
                         painted_.emplace_back(Clock::now(), *tag);
                       }
                     });
    // The exact preview on screen and the draft renderer warmed up, as after opening the photo
    // and moving the pointer to the inspector.
    turn(Clock::now() + std::chrono::seconds(60), [this] { return ready(); });
    view_->inspector()->entered();
    turn(Clock::now() + std::chrono::seconds(2));
  }

  // Opens the catalog's real photo `index` on the develop screen and returns once its exact
  // preview is shown and the inspector's sliders take changes (the earliest a slider can move);
  // with `hover`, the pointer then enters the inspector.
  void open(int index, bool hover) {
    focus(index);
    turn(Clock::now() + std::chrono::seconds(60), [this] {
      const pelorin::AdjustmentRow* row = view_->inspector()->row(Adjustment::contrast);
      return ready() && row != nullptr && row->slider()->isEnabled();
    });
    if (hover) {
      view_->inspector()->entered();
    }
  }

  ~Harness() { close(); }

  // One drag of `steps` steps of `parameter`, from its current value, returning the latency of
  // each step in milliseconds and the recipes committed.
  std::vector<double> drag(Adjustment parameter, double base, double by,
                           std::vector<Recipe>& committed, double& guiSeconds) {
    pelorin::AdjustmentSlider* slider = view_->inspector()->row(parameter)->slider();
    painted_.clear();
    framed_.clear();
    std::vector<Clock::time_point> commits;
    const double guiBefore = bench::threadCpuMilliseconds() * 1e-3;
    const Clock::time_point start = Clock::now();
    for (int step = 0; step < steps; ++step) {
      turn(start + stepGap * step);
      const double value = pelorin::rounded(parameter, base + by * (step + 1));
      commits.push_back(Clock::now());
      slider->adjust(value);
      committed.push_back(workspace_->current()->recipe);
    }
    const pelorin::AdjustmentKey key = pelorin::key(parameter);
    const double last = key.get(committed.back());
    // Until the last step's frame is painted (and the exact render has followed).
    turn(Clock::now() + std::chrono::seconds(20),
         [&] { return !painted_.empty() && key.get(painted_.back().second) == last && ready(); });
    guiSeconds = bench::threadCpuMilliseconds() * 1e-3 - guiBefore;

    // The step each painted value belongs to (every value of a drag is its own).
    std::map<double, int> stepOf;
    for (int step = 0; step < steps; ++step) {
      stepOf.emplace(key.get(committed[static_cast<std::size_t>(step)]), step);
    }
    std::vector<double> latencies;
    for (int step = 0; step < steps; ++step) {
      const Clock::time_point commit = commits[static_cast<std::size_t>(step)];
      for (const auto& [time, recipe] : painted_) {
        const auto shown = stepOf.find(key.get(recipe));
        if (time >= commit && shown != stepOf.end() && shown->second >= step) {
          latencies.push_back(milliseconds(time - commit));
          break;
        }
      }
    }
    std::vector<double> frames;
    for (int step = 0; step < steps; ++step) {
      const Clock::time_point commit = commits[static_cast<std::size_t>(step)];
      for (const auto& [time, recipe] : framed_) {
        const auto shown = stepOf.find(key.get(recipe));
        if (time >= commit && shown != stepOf.end() && shown->second >= step) {
          frames.push_back(milliseconds(time - commit));
          break;
        }
      }
    }
    frameLatencies_.insert(frameLatencies_.end(), frames.begin(), frames.end());
    return latencies;
  }

  // Commit → draft frame published on the GUI thread (before it is prepared and painted).
  const std::vector<double>& frameLatencies() const { return frameLatencies_; }

  // The baseline: the same recipes rendered on a kept source at the draft's size, with their
  // histogram.
  std::vector<double> baseline(const std::vector<Recipe>& recipes) {
    Photo photo = *workspace_->current();
    const int limit = std::min(*view_->request()->limit, pelorin::AdjustmentRenderer::sourceLimit);
    ostrel::Renderer::PreviewSource source(photo, limit);
    static_cast<void>(source.render(photo.recipe));
    std::vector<double> times;
    for (const Recipe& recipe : recipes) {
      const Clock::time_point begin = Clock::now();
      auto pixels = std::make_shared<const imaging::PixelBuffer>(source.render(recipe));
      const QImage image = pelorin::imageOver(std::move(pixels));
      benchmark::DoNotOptimize(
          pelorin::histogramOf(image, pelorin::AdjustmentRenderer::histogramLimit));
      times.push_back(milliseconds(Clock::now() - begin));
    }
    return times;
  }

private:
  // Makes the photo with the id of the catalog's photo `index` the focused one.
  void focus(int index) {
    ostrel::Selection focus = workspace_->selection();
    const std::vector<std::size_t>& visible = focus.visible();
    for (std::size_t position = 0; position < visible.size(); ++position) {
      if (workspace_->photos()[visible[position]].id == ids_[static_cast<std::size_t>(index)]) {
        focus.select(static_cast<std::ptrdiff_t>(position), false, false);
        break;
      }
    }
    workspace_->setSelection(std::move(focus));
  }

  std::vector<ostrel::Uuid> ids_;
  std::vector<std::pair<Clock::time_point, Recipe>> painted_;
  std::vector<std::pair<Clock::time_point, Recipe>> framed_;
  std::vector<double> frameLatencies_;
};

// The latencies of the runs so far, by original and parameter at 100 photos: the later runs
// report their median over these.
std::map<std::pair<std::string, Adjustment>, std::vector<double>>& smallCatalogLatencies() {
  static std::map<std::pair<std::string, Adjustment>, std::vector<double>> latencies;
  return latencies;
}

// This run's latency median over the median of earlier runs, or 0 when there were none.
double over(double median, const std::vector<double>& earlier) {
  return earlier.empty() ? 0 : median / bench::median(earlier);
}

void drag(benchmark::State& state, const std::filesystem::path& original, Adjustment parameter) {
  const int size = static_cast<int>(state.range(0));
  Harness desk(original, size);
  if (!desk.ready()) {
    state.SkipWithError("the photo was not rendered");
    return;
  }
  std::vector<double> latencies;
  std::vector<double> baselines;
  double gui = 0;
  int run = 0;
  for (auto _ : state) {
    // Each run drags over values of its own, so every step changes the recipe and no frame of
    // an earlier run counts.
    const bool exposure = parameter == Adjustment::exposure;
    const double base = run % 2 == 0 ? 0 : (exposure ? 1 : 0.5);
    const double by = exposure ? 0.02 : 0.01;
    std::vector<Recipe> committed;
    double seconds = 0;
    std::vector<double> measured = desk.drag(parameter, base, by, committed, seconds);
    state.PauseTiming();
    latencies.insert(latencies.end(), measured.begin(), measured.end());
    gui += seconds;
    const std::vector<double> reference = desk.baseline(committed);
    baselines.insert(baselines.end(), reference.begin(), reference.end());
    state.ResumeTiming();
    ++run;
  }
  const double baselineMedian = bench::median(baselines);
  const double guiPerStep = gui * 1000 / (static_cast<double>(run) * steps);
  state.counters["latency_p50"] = bench::median(latencies);
  state.counters["latency_p95"] = percentile(latencies, 0.95);
  state.counters["frame_p50"] = bench::median(desk.frameLatencies());
  state.counters["baseline_p50"] = baselineMedian;
  state.counters["baseline_p95"] = percentile(baselines, 0.95);
  state.counters["ratio_p50"] = bench::median(latencies) / baselineMedian;
  state.counters["ratio_p95"] = percentile(latencies, 0.95) / percentile(baselines, 0.95);
  state.counters["gui_per_step"] = guiPerStep;
  state.counters["gui_ratio"] = guiPerStep / baselineMedian;
  state.counters["measured_steps"] = static_cast<double>(latencies.size());
  auto& earlier = smallCatalogLatencies();
  const double median = bench::median(latencies);
  if (size == 100) {
    std::vector<double>& kept = earlier[{original.string(), parameter}];
    kept.insert(kept.end(), latencies.begin(), latencies.end());
  } else {
    state.counters["over_100_photos"] = over(median, earlier[{original.string(), parameter}]);
  }
  if (parameter == Adjustment::exposure) {
    state.counters["over_contrast"] =
        over(median, earlier[{original.string(), Adjustment::contrast}]);
  }
}

// Each run opens a photo nothing has seen yet, optionally moves the pointer into the inspector,
// waits `pause` and drags contrast: the first step's latency against the later steps'.
void firstStep(benchmark::State& state, const std::filesystem::path& original, bool hover,
               std::chrono::milliseconds pause) {
  const auto runs = static_cast<int>(state.max_iterations);
  std::vector<std::filesystem::path> originals{original};
  for (const std::filesystem::path& name : bench::PhotoLikeOriginals::shared().fresh(original, runs)) {
    originals.push_back(name);
  }
  Harness desk(originals, 100);
  if (!desk.ready()) {
    state.SkipWithError("the photo was not rendered");
    return;
  }
  std::vector<double> firsts;
  std::vector<double> laters;
  int run = 0;
  for (auto _ : state) {
    desk.open(run + 1, hover);
    turn(Clock::now() + pause);
    std::vector<Recipe> committed;
    double seconds = 0;
    const std::vector<double> first = desk.drag(Adjustment::contrast, 0, 0.01, committed, seconds);
    // The later steps: a second drag once the first has rested, as the photo is edited on.
    std::vector<Recipe> continued;
    const std::vector<double> later =
        desk.drag(Adjustment::contrast, 0.3, 0.01, continued, seconds);
    if (first.empty() || committed.front().contrast != 0.01 || later.size() < steps / 2) {
      state.SkipWithError("steps were not painted");
      return;
    }
    firsts.push_back(first.front());
    laters.insert(laters.end(), later.begin(), later.end());
    ++run;
  }
  state.counters["first_p50"] = bench::median(firsts);
  state.counters["later_p50"] = bench::median(laters);
  state.counters["first_over_later"] = bench::median(firsts) / bench::median(laters);
}

void jpegFirst(benchmark::State& state) {
  firstStep(state, bench::PhotoLikeOriginals::shared().jpeg(), true, std::chrono::milliseconds(state.range(0)));
}
void rawFirst(benchmark::State& state) {
  firstStep(state, bench::PhotoLikeOriginals::shared().raw(), true, std::chrono::milliseconds(state.range(0)));
}
void jpegAtOnce(benchmark::State& state) {
  firstStep(state, bench::PhotoLikeOriginals::shared().jpeg(), false, std::chrono::milliseconds(0));
}
void rawAtOnce(benchmark::State& state) {
  firstStep(state, bench::PhotoLikeOriginals::shared().raw(), false, std::chrono::milliseconds(0));
}
void rawPreviewAtOnce(benchmark::State& state) {
  firstStep(state, bench::PhotoLikeOriginals::shared().raw(true), false, std::chrono::milliseconds(0));
}

void jpegContrast(benchmark::State& state) {
  drag(state, bench::PhotoLikeOriginals::shared().jpeg(), Adjustment::contrast);
}
void rawContrast(benchmark::State& state) {
  drag(state, bench::PhotoLikeOriginals::shared().raw(), Adjustment::contrast);
}
void rawExposure(benchmark::State& state) {
  drag(state, bench::PhotoLikeOriginals::shared().raw(), Adjustment::exposure);
}

BENCHMARK(jpegFirst)
    ->Name("First/jpeg")
    ->Arg(500)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(rawFirst)
    ->Name("First/raw")
    ->Arg(500)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(jpegAtOnce)
    ->Name("AtOnce/jpeg")
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(rawAtOnce)
    ->Name("AtOnce/raw")
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(rawPreviewAtOnce)
    ->Name("AtOnce/raw-preview")
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(jpegContrast)
    ->Name("Drag/jpeg/contrast")
    ->Arg(100)
    ->Arg(100000)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(rawContrast)
    ->Name("Drag/raw/contrast")
    ->Arg(100)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(rawExposure)
    ->Name("Drag/raw/exposure")
    ->Arg(100)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  return bench::runWithQt<QApplication>(argc, argv);
}
