// The filter panel, offscreen, over catalogs of sample photos (each with a camera, a lens and a
// capture time):
//   - Open: GUI-thread time (the thread's CPU time) from pressing "筛选" to the first paint of
//     the open popover (the panel made, the popover placed and shown, then painted), at 100,000
//     photos against the same at 100, timed in alternating pairs; wall times beside. Goal:
//     cpu_ratio <= 1.2. The choices are built off the GUI thread and are not part of it: each
//     popover is closed, and its build drained, untimed.
//   - Choices/<photos>: the build of the capture-date, camera and lens choices of a scope from the
//     workspace's shared snapshot, as the pool thread runs it.
//   - Shown/<photos>: wall time from pressing "筛选" until the built choices are shown.
// On a shared machine compare medians of interleaved repetitions:
//   FilterPanelBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/library/filters/FilterBar.hpp"
#include "pelorin/library/filters/FilterPopover.hpp"
#include "pelorin/library/filters/PhotoFilterPanel.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/Median.hpp"
#include "support/ProcessUsage.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QThreadPool>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>

namespace {

class Harness {
public:
  explicit Harness(int size) {
    std::vector<ostrel::Photo> photos;
    photos.reserve(static_cast<std::size_t>(size));
    for (int index = 0; index < size; ++index) {
      photos.push_back(fixtures::samplePhoto(index));
    }
    const std::filesystem::path url = dir_ / "Library.sqlite";
    ostrel::Library(url).save(photos);
    workspace_ = std::make_unique<pelorin::Workspace>(url);
    fixtures::await(workspace_->start());
    bar_ = std::make_unique<pelorin::FilterBar>(*workspace_);
    bar_->resize(1340, 52);
    bar_->show();
    QApplication::processEvents();
  }

  pelorin::Workspace& workspace() { return *workspace_; }

  // Presses "筛选" and paints the popover once it is on screen.
  void open() {
    bar_->filterButton()->click();
    pelorin::FilterPopover* popover = bar_->popover();
    popover->render(&target_);
  }
  // Closes the popover and lets its build, now dropped, finish.
  void close() {
    bar_->setShowingFilters(false);
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Presses "筛选" and turns the event loop until the choices are shown.
  void openUntilShown() {
    bar_->filterButton()->click();
    auto* panel = bar_->popover()->findChild<pelorin::PhotoFilterPanel*>();
    bool shown = false;
    QObject::connect(panel, &pelorin::PhotoFilterPanel::choicesChanged, [&] { shown = true; });
    while (!shown) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

private:
  fixtures::TempDir dir_;
  std::unique_ptr<pelorin::Workspace> workspace_;
  std::unique_ptr<pelorin::FilterBar> bar_;
  QImage target_{QSize(420, 520), QImage::Format_ARGB32_Premultiplied};
};

std::map<int, std::unique_ptr<Harness>>& desks() {
  static std::map<int, std::unique_ptr<Harness>> made;
  return made;
}

Harness& desk(int size) {
  auto& slot = desks()[size];
  if (!slot) {
    slot = std::make_unique<Harness>(size);
  }
  return *slot;
}

// CPU time of the calling thread, in milliseconds.
// The GUI thread's CPU time and the wall time of one opening.
std::pair<double, double> timedOpen(Harness& made) {
  made.close();
  const double cpu = bench::threadCpuMilliseconds();
  const auto wall = std::chrono::steady_clock::now();
  made.open();
  return {
      bench::threadCpuMilliseconds() - cpu,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count()};
}

void Open(benchmark::State& state) {
  Harness& large = desk(100'000);
  Harness& small = desk(100);
  // One untimed round each: fonts, icons and styles are made on first use.
  for (Harness* each : {&large, &small}) {
    each->open();
    each->close();
  }
  // The GUI thread's own time is the figure: the build runs meanwhile on the pool and, on a
  // busy machine, takes cores from it, which wall time would count.
  std::vector<double> cpuLarge, cpuSmall, cpuRatios, wallLarge, wallSmall, wallRatios;
  bool largeFirst = true;
  for (auto _ : state) {
    std::pair<double, double> a;
    std::pair<double, double> b;
    if (largeFirst) {
      a = timedOpen(large);
      b = timedOpen(small);
    } else {
      b = timedOpen(small);
      a = timedOpen(large);
    }
    largeFirst = !largeFirst;
    cpuLarge.push_back(a.first);
    cpuSmall.push_back(b.first);
    cpuRatios.push_back(a.first / b.first);
    wallLarge.push_back(a.second);
    wallSmall.push_back(b.second);
    wallRatios.push_back(a.second / b.second);
  }
  state.counters["cpu_ms_100000"] = bench::median(cpuLarge);
  state.counters["cpu_ms_100"] = bench::median(cpuSmall);
  state.counters["cpu_ratio"] = bench::median(cpuRatios);
  state.counters["wall_ms_100000"] = bench::median(wallLarge);
  state.counters["wall_ms_100"] = bench::median(wallSmall);
  state.counters["wall_ratio"] = bench::median(wallRatios);
  large.close();
  small.close();
}

void Choices(benchmark::State& state) {
  Harness& made = desk(static_cast<int>(state.range(0)));
  const auto snapshot = made.workspace().photoSnapshot();
  const ostrel::Scope scope = made.workspace().selection().scope;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pelorin::CaptureChoices(snapshot, scope));
  }
}

void Shown(benchmark::State& state) {
  Harness& made = desk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    made.openUntilShown();
    state.PauseTiming();
    made.close();
    state.ResumeTiming();
  }
}

BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(Choices)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Shown)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] { desks().clear(); });
}
