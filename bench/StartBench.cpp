// Start-up of the whole application on a catalog of 100,000 photos (and, in Start/photos:1000000,
// 1,000,000) whose thumbnails are on disk (the thumbnail files of the first screens of the grid,
// in the cache folder), measured in a fresh process each time, from the moment the parent starts
// the process:
//   - grid_ms: until the photo grid first paints photo cells, of the first screen shown while
//     the catalog loads or of the loaded catalog;
//   - full_ms: until the grid first paints with the whole catalog loaded; grid/full, their ratio;
//   - thumbs_ms: until the grid of the loaded catalog paints with every thumbnail it shows
//     loaded from disk;
//   - all_ms: `Library::all()` of the same catalog in the same process, afterwards (the catalog
//     store's own load, the floor of the start);
//   - grid/all: the ratio of the two, goal <= 2, and grid_ms under 1 s on 8 cores at 100,000;
//     at 1,000,000, grid_ms <= 2 s and grid/full <= 0.4, the first screen shown from the
//     catalog's first records while the rest loads;
//   - cold_all_ms, grid/cold_all: a fresh process that only loads the catalog with the store,
//     from its start to the loaded records, and the start's ratio to it (turns alternate);
//   - rss_MB / peak_MB: resident memory when the grid first painted the whole catalog, and the
//     peak until then.
// Start_CloudParts starts the window the application's way over the same catalog, once with the
// application's own parts (windowParts: the square, the cloud photos and the upload action
// installed) and once with those cloud parts left at the library's plain defaults, which of the
// two starts first alternating, and reports the grid's first paint of each (cloud_grid_ms,
// bare_grid_ms) and the median of their ratios (cloud/bare, goal <= 1.05: the cloud pages cost
// nothing until they are shown).
// The photos are unedited (an edited photo's thumbnail waits 0.18 s for its recipe to settle);
// their originals are not on this machine, so thumbnails come from the files only.

#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/app/MainWindow.hpp"
#include "pelorin/app/PelorinApp.hpp"
#include "pelorin/app/WindowParts.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/LibraryToolbar.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/library/sheets/ActionSheets.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/previews/ImageKey.hpp"
#include "pelorin/previews/ThumbnailFile.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/kit/Locations.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/FreshProcess.hpp"
#include "support/Median.hpp"
#include "support/ProcessUsage.hpp"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int catalogSize = 100'000;
constexpr int largeCatalogSize = 1'000'000;
// Thumbnail files for the first photos in display order: several screens of the grid.
constexpr int filedThumbnails = 600;

using Clock = std::chrono::steady_clock;

double since(std::int64_t startNs) {
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  return static_cast<double>(now - startNs) * 1e-9;
}

QImage thumbnailImage(int index) {
  QImage image(520, 347, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 520, 347);
  gradient.setColorAt(0, QColor::fromHsv(index * 37 % 360, 120, 160));
  gradient.setColorAt(1, QColor::fromHsv(index * 53 % 360, 200, 60));
  painter.fillRect(image.rect(), gradient);
  return image;
}

// A PELORIN_HOME with the catalog in "Library" and thumbnail files in "Caches/Previews".
struct Home {
  explicit Home(int size) {
    // Saved in parts, so that a large catalog is never all in memory at once. The first part
    // holds the first screens: in the default order (of adding) they are its first photos.
    constexpr int part = 100'000;
    ostrel::Library library(dir / "Library" / "Library.sqlite");
    std::vector<ostrel::Photo> photos, later;
    for (int first = 0; first < size; first += part) {
      std::vector<ostrel::Photo>& batch = first == 0 ? photos : later;
      batch.clear();
      for (int index = first; index < std::min(size, first + part); ++index) {
        ostrel::Photo photo = fixtures::samplePhoto(index);
        photo.recipe = ostrel::Recipe();
        batch.push_back(std::move(photo));
      }
      library.save(batch);
    }

    ostrel::Selection selection;
    selection.rebuild(photos, std::nullopt);
    const std::filesystem::path previews = dir / "Caches" / "Previews";
    std::filesystem::create_directories(previews);
    const auto& visible = selection.visible();
    for (std::size_t position = 0; position < visible.size() && position < filedThumbnails;
         ++position) {
      const ostrel::Photo& photo = photos[visible[position]];
      pelorin::ThumbnailFile::write(previews / pelorin::previewFileName(photo),
                                    thumbnailImage(static_cast<int>(position)));
    }
  }

  fixtures::TempDir dir;
};

// One home per catalog size for every benchmark of the run.
Home& sharedHome(int size = catalogSize) {
  static std::map<int, std::unique_ptr<Home>> homes;
  auto& home = homes[size];
  if (!home) {
    home = std::make_unique<Home>(size);
  }
  return *home;
}

// Watches the grid's paints.
class FirstPaint : public QObject {
public:
  double grid = 0;
  double full = 0;
  double thumbnails = 0;
  std::size_t resident = 0;
  std::size_t peak = 0;

  explicit FirstPaint(std::int64_t launchNs) : launch_(launchNs) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Paint || thumbnails > 0) {
      return false;
    }
    auto* grid = qobject_cast<pelorin::PhotoGrid*>(object->parent());
    if (grid == nullptr || object != grid->viewport() ||
        grid->workspace().selection().visible().empty()) {
      return false;
    }
    // Measured after the paint, so the paint itself counts.
    QTimer::singleShot(0, this, [this, grid] { painted(*grid); });
    return false;
  }

private:
  void painted(const pelorin::PhotoGrid& view) {
    if (grid == 0) {
      grid = since(launch_);
    }
    if (!view.workspace().loaded()) {
      return;
    }
    if (full == 0) {
      full = since(launch_);
      resident = bench::residentBytes();
      peak = bench::peakResidentBytes();
    }
    if (view.thumbnails().size() > 0 && view.thumbnails().loading() == 0 && thumbnails == 0) {
      thumbnails = since(launch_);
      QCoreApplication::quit();
    }
  }

  std::int64_t launch_;
};

// What the grid's first paints measured.
struct Painted {
  double grid = 0;
  double full = 0;
  double thumbnails = 0;
  std::size_t resident = 0;
  std::size_t peak = 0;
};

// Starts the toolkit as the application's own start does, in this fresh process (its home in
// `arguments[0]`, launched at `arguments[1]`), and hands the catalog read ahead to `run`, which
// builds the window, shows it and turns the event loop until the grid quits it.
Painted startWindow(const std::vector<std::string>& arguments,
                    const std::function<void(std::unique_ptr<pelorin::CatalogWriter>)>& run) {
  const std::int64_t launch = std::stoll(arguments.at(1));
  ::setenv("PELORIN_HOME", arguments.at(0).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "StartBench";
  char* argv[] = {name, nullptr};
  auto catalog = pelorin::PelorinApp::readAhead(pelorin::Locations::database());
  QApplication application(argc, argv);
  FirstPaint watch(launch);
  pelorin::PelorinApp::configure(application);
  application.installEventFilter(&watch);
  run(std::move(catalog));
  application.removeEventFilter(&watch);
  return {watch.grid, watch.full, watch.thumbnails, watch.resident, watch.peak};
}

const bench::FreshProcess start("start", [](const std::vector<std::string>& arguments) {
  const Painted painted =
      startWindow(arguments, [](std::unique_ptr<pelorin::CatalogWriter> catalog) {
        pelorin::PelorinApp pelorin(std::move(catalog));
        pelorin.show();
        QApplication::exec();
      });
  double all = 0;
  {
    ostrel::Library library(pelorin::Locations::database());
    const auto begin = Clock::now();
    auto photos = library.all();
    all = std::chrono::duration<double>(Clock::now() - begin).count();
    benchmark::DoNotOptimize(photos.data());
  }
  return bench::Figures{{"grid", painted.grid},
                        {"full", painted.full},
                        {"thumbnails", painted.thumbnails},
                        {"all", all},
                        {"resident", static_cast<double>(painted.resident)},
                        {"peak", static_cast<double>(painted.peak)}};
});

// The window alone, as the application builds it, with its cloud parts ("cloud") or without them
// ("bare"): the grid's first paint from the process's start.
const bench::FreshProcess parts("parts", [](const std::vector<std::string>& arguments) {
  const bool cloud = arguments.at(2) == "cloud";
  const Painted painted =
      startWindow(arguments, [cloud](std::unique_ptr<pelorin::CatalogWriter> catalog) {
        pelorin::Workspace workspace(std::move(catalog));
        pelorin::VolumeMonitor volumes;
        pelorin::LibraryParts windowParts = pelorin::windowParts(&volumes).parts;
        if (!cloud) {
          const pelorin::LibraryParts plain;
          windowParts.community = plain.community;
          windowParts.timeline = plain.timeline;
          windowParts.action = plain.action;
          pelorin::useActionSheets(windowParts);
        }
        pelorin::MainWindow window;
        auto* content = new pelorin::LibraryView(workspace, std::move(windowParts));
        window.setCentralWidget(content);
        window.addToolBar(Qt::TopToolBarArea, content->toolbar());
        QObject::connect(&window, &pelorin::MainWindow::firstShown, &workspace,
                         [&workspace] { workspace.start(); });
        window.show();
        QApplication::exec();
      });
  return bench::Figures{{"grid", painted.grid}};
});

// The floor: a fresh process that only loads the catalog with the store.
const bench::FreshProcess load("load", [](const std::vector<std::string>& arguments) {
  const std::int64_t launch = std::stoll(arguments.at(1));
  ostrel::Library library(std::filesystem::path(arguments.at(0)) / "Library" / "Library.sqlite");
  const auto begin = Clock::now();
  auto photos = library.all();
  const double all = std::chrono::duration<double>(Clock::now() - begin).count();
  benchmark::DoNotOptimize(photos.data());
  return bench::Figures{{"loaded", since(launch)}, {"all", all}};
});

std::string nowNs() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
          .count());
}

void Start(benchmark::State& state) {
  Home& home = sharedHome(static_cast<int>(state.range(0)));
  std::vector<double> grid, full, fullRatios, thumbnails, all, ratios, cold, coldAll, coldRatios,
      resident, peak;
  for (auto _ : state) {
    const bench::Figures floor = bench::inFreshProcess("load", {home.dir.path().string(), nowNs()});
    const bench::Figures figures =
        bench::inFreshProcess("start", {home.dir.path().string(), nowNs()});
    state.SetIterationTime(figures.at("grid"));
    grid.push_back(figures.at("grid"));
    full.push_back(figures.at("full"));
    fullRatios.push_back(figures.at("grid") / figures.at("full"));
    thumbnails.push_back(figures.at("thumbnails"));
    all.push_back(figures.at("all"));
    ratios.push_back(figures.at("grid") / figures.at("all"));
    cold.push_back(floor.at("loaded"));
    coldAll.push_back(floor.at("all"));
    coldRatios.push_back(figures.at("grid") / floor.at("loaded"));
    resident.push_back(figures.at("resident"));
    peak.push_back(figures.at("peak"));
  }
  state.counters["grid_ms"] = bench::median(grid) * 1e3;
  state.counters["full_ms"] = bench::median(full) * 1e3;
  state.counters["grid/full"] = bench::median(fullRatios);
  state.counters["thumbs_ms"] = bench::median(thumbnails) * 1e3;
  state.counters["all_ms"] = bench::median(all) * 1e3;
  state.counters["grid/all"] = bench::median(ratios);
  state.counters["cold_all_ms"] = bench::median(cold) * 1e3;
  state.counters["cold_load_ms"] = bench::median(coldAll) * 1e3;
  state.counters["grid/cold_all"] = bench::median(coldRatios);
  state.counters["rss_MB"] = bench::median(resident) / 1e6;
  state.counters["peak_MB"] = bench::median(peak) / 1e6;
}
BENCHMARK(Start)
    ->ArgName("photos")
    ->Arg(catalogSize)
    ->Arg(largeCatalogSize)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void Start_CloudParts(benchmark::State& state) {
  Home& home = sharedHome();
  std::vector<double> cloud, bare, ratios;
  bool cloudFirst = false;
  for (auto _ : state) {
    // Turns alternate which of the two starts first.
    const auto run = [&](const char* variant) {
      return bench::inFreshProcess("parts", {home.dir.path().string(), nowNs(), variant});
    };
    bench::Figures with, without;
    if (cloudFirst) {
      with = run("cloud");
      without = run("bare");
    } else {
      without = run("bare");
      with = run("cloud");
    }
    cloudFirst = !cloudFirst;
    state.SetIterationTime(with.at("grid"));
    cloud.push_back(with.at("grid"));
    bare.push_back(without.at("grid"));
    ratios.push_back(with.at("grid") / without.at("grid"));
  }
  state.counters["cloud_grid_ms"] = bench::median(cloud) * 1e3;
  state.counters["bare_grid_ms"] = bench::median(bare) * 1e3;
  state.counters["cloud/bare"] = bench::median(ratios);
}
BENCHMARK(Start_CloudParts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

} // namespace

PELORIN_BENCHMARK_MAIN()
