// The develop screen's 100 % view, on real widgets (offscreen, 1376 × 800 points): the develop
// screen of a real workspace over a one-photo catalog, the photo a photo-like 24 MP JPEG or DNG
// (noise and edges) with every develop control in use, shown fitted; then the zoom command.
//
// Per run the photo is shown fitted, the preview worker lets go of its full-size original (so
// each zoom decodes it again, as the first zoom on a photo does), and the zoom command is given.
// Reported counters (milliseconds unless a ratio):
//   zoom_p50       zoom command → the first painted frame whose whole region in view is sharp
//   standin_p50    zoom command → the first painted frame at full size (the fitted picture
//                  scaled up)
//   pan_p50        a pan of 400 points → the region in view sharp again
//   fit_p50        the fitted view's render of the same photo (a fresh preview worker's render
//                  at the screen's fit limit: decode, develop, histogram), timed in the same run
//   ratio_p50      zoom_p50 / fit_p50 (goal ≤ 1.5)
//   whole_p50      the whole full-size render of the photo, for scale (what a 100 % view cost
//                  when it rendered everything)
// On a shared machine: DevelopZoomBench --benchmark_repetitions=3

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopView.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/DevelopScreen.hpp"
#include "support/FullRecipe.hpp"
#include "support/Median.hpp"
#include "support/PhotoLikeOriginals.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using ostrel::Photo;

double milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

// Runs the event loop until `done` holds or a minute has passed; false on the timeout. A
// coarse timer wakes the loop now and then, so `done` is also checked without events.
bool until(const std::function<bool()>& done) {
  QTimer wake;
  wake.start(5);
  const Clock::time_point limit = Clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (Clock::now() > limit) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The develop screen over a one-photo catalog, in a window, on the application's preview worker.
class Desk : bench::DevelopScreen {
public:
  using DevelopScreen::ready;

  explicit Desk(const std::filesystem::path& original) {
    Photo photo(original);
    photo.id = fixtures::samplePhoto(0).id;
    photo.recipe = bench::fullRecipe();
    ostrel::Library(catalog()).save({photo});
    show([this] {
      ostrel::Selection focus = workspace_->selection();
      focus.select(0, false, false);
      workspace_->setSelection(std::move(focus));
    });
    pelorin::DevelopCanvas* canvas = view_->canvas();
    QObject::connect(canvas, &pelorin::DevelopCanvas::sharpPainted, view_.get(),
                     [this] { sharp_ = Clock::now(); });
    QObject::connect(canvas, &pelorin::DevelopCanvas::painted, view_.get(), [this, canvas] {
      if (canvas->isFull() && !standIn_) {
        standIn_ = Clock::now();
      }
    });
    until([this] { return ready(); });
  }

  ~Desk() { close(); }

  // Back to the fitted view, its preview on screen.
  bool fit() {
    workspace_->setActualPixels(false);
    return until([this] { return ready() && !view_->canvas()->isFull(); });
  }

  // The fitted view's render on a fresh worker: what opening the photo costs.
  double fittedRender() const {
    pelorin::PreviewWorker fresh;
    const pelorin::PreviewRequest request = *view_->request();
    const Clock::time_point begin = Clock::now();
    fixtures::await(pelorin::Async::take(fresh.render(request)));
    return milliseconds(Clock::now() - begin);
  }

  // The zoom command → the stand-in painted and the region in view sharp.
  bool zoom(double& standIn, double& sharp) {
    pelorin::PreviewWorker::shared().releaseFullSize();
    standIn_.reset();
    sharp_.reset();
    const Clock::time_point begin = Clock::now();
    workspace_->setActualPixels(true);
    if (!until([this] { return sharp_.has_value() && standIn_.has_value(); })) {
      return false;
    }
    standIn = milliseconds(*standIn_ - begin);
    sharp = milliseconds(*sharp_ - begin);
    return true;
  }

  // A pan of 400 points to the right → the region in view sharp again.
  bool pan(double& sharp) {
    sharp_.reset();
    QScrollBar* bar = view_->canvas()->scrollArea()->horizontalScrollBar();
    const Clock::time_point begin = Clock::now();
    bar->setValue(bar->value() + 400);
    if (!until([this] { return sharp_.has_value(); })) {
      return false;
    }
    sharp = milliseconds(*sharp_ - begin);
    return true;
  }

  Photo photo() const { return *workspace_->current(); }

private:
  std::optional<Clock::time_point> sharp_;
  std::optional<Clock::time_point> standIn_;
};

void zoom(benchmark::State& state, const std::filesystem::path& original) {
  Desk desk(original);
  if (!desk.ready()) {
    state.SkipWithError("the photo was not rendered");
    return;
  }
  std::vector<double> zooms;
  std::vector<double> standIns;
  std::vector<double> pans;
  std::vector<double> fits;
  std::vector<double> wholes;
  for (auto _ : state) {
    state.PauseTiming();
    if (!desk.fit()) {
      state.SkipWithError("the fitted view did not come back");
      return;
    }
    fits.push_back(desk.fittedRender());
    state.ResumeTiming();
    double standIn = 0;
    double sharp = 0;
    double panned = 0;
    if (!desk.zoom(standIn, sharp) || !desk.pan(panned)) {
      state.SkipWithError("the 100 % view did not become sharp");
      return;
    }
    state.PauseTiming();
    zooms.push_back(sharp);
    standIns.push_back(standIn);
    pans.push_back(panned);
    const Clock::time_point begin = Clock::now();
    benchmark::DoNotOptimize(ostrel::Renderer::renderPreview(desk.photo(), std::nullopt));
    wholes.push_back(milliseconds(Clock::now() - begin));
    state.ResumeTiming();
  }
  state.counters["zoom_p50"] = bench::median(zooms);
  state.counters["standin_p50"] = bench::median(standIns);
  state.counters["pan_p50"] = bench::median(pans);
  state.counters["fit_p50"] = bench::median(fits);
  state.counters["ratio_p50"] = bench::median(zooms) / bench::median(fits);
  state.counters["whole_p50"] = bench::median(wholes);
}

void jpegZoom(benchmark::State& state) {
  zoom(state, bench::PhotoLikeOriginals::shared().jpeg());
}
void rawZoom(benchmark::State& state) {
  zoom(state, bench::PhotoLikeOriginals::shared().raw());
}

BENCHMARK(jpegZoom)->Name("Zoom/jpeg")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rawZoom)->Name("Zoom/raw")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  return bench::runWithQt<QApplication>(argc, argv);
}
