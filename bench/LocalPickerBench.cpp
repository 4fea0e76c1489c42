// The local memory picker over a catalog of 100,000 photos, offscreen, each figure taken in
// alternating pairs against its yardstick in the same run (bench/support/Paired.hpp):
//   - Keystroke: one keystroke's listing (the search text set, its key made, every photo's path
//     key tested) against a plain containsKey loop over the same precomputed keys that collects
//     the same positions. Goal ratio <= 1.2;
//   - FirstPaint: the sheet made and its first frame painted, against the library grid made and
//     its first frame painted at the same size over the same catalog. Goal ratio <= 1.2;
//   - GridOnly: the picker's grid alone against the library grid, both 694 × 420: what the
//     sheet's header, search field and buttons leave out (the picker shows about twice the
//     cells, 118 wide against 176).
//   LocalPickerBench --benchmark_repetitions=5

#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"
#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/memories/LocalMemoryPicker.hpp"
#include "pelorin/memories/LocalMemoryPickerSheet.hpp"
#include "pelorin/memories/LocalPickerGridView.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int catalogSize = 100'000;

class Desk {
public:
  Desk() {
    std::vector<ostrel::Photo> photos;
    photos.reserve(catalogSize);
    for (int index = 0; index < catalogSize; ++index) {
      ostrel::Photo photo = fixtures::samplePhoto(index);
      photo.recipe = ostrel::Recipe();
      // Folders of a few hundred photos each, some with accents, as a real catalog has.
      photo.path = "/Volumes/Archiv/" + std::to_string(2000 + index % 25) +
                   (index % 3 == 0 ? "/Été/" : "/Reise/") + "Ordner " +
                   std::to_string(index / 400) + "/IMG_" + std::to_string(index) + ".CR3";
      photos.push_back(std::move(photo));
    }
    const std::filesystem::path url = dir_ / "Library.sqlite";
    ostrel::Library(url).save(photos);
    workspace_ = std::make_unique<pelorin::Workspace>(url);
    fixtures::await(workspace_->start());
  }

  pelorin::Workspace& workspace() { return *workspace_; }
  pelorin::PreviewCache& cache() { return cache_; }
  pelorin::PreviewMemory<QImage>& memory() { return memory_; }

private:
  fixtures::TempDir dir_;
  std::unique_ptr<pelorin::Workspace> workspace_;
  pelorin::PreviewMemory<QImage> memory_{pelorin::thumbnailLimits};
  pelorin::PreviewCache cache_{dir_ / "Previews", memory_};
};

std::unique_ptr<Desk>& desk() {
  static std::unique_ptr<Desk> made;
  if (!made) {
    made = std::make_unique<Desk>();
  }
  return made;
}

void Keystroke(benchmark::State& state) {
  Desk& made = *desk();
  pelorin::LocalMemoryPicker picker(made.workspace());
  const std::vector<std::string>& keys = picker.keys();
  const QString typed = QStringLiteral("ete/ordner 1");
  std::vector<std::size_t> found;
  std::size_t listed = 0;
  const bench::Step subject{[&] { picker.setFilter(QString()); },
                            [&] {
                              picker.setFilter(typed);
                              listed = picker.count();
                            }};
  const bench::Step yardstick{[&] { found.clear(); },
                              [&] {
                                const std::string needle =
                                    ostrel::Text::searchKey(typed.toStdString());
                                for (std::size_t i = 0; i < keys.size(); ++i) {
                                  if (ostrel::Text::containsKey(keys[i], needle)) {
                                    found.push_back(i);
                                  }
                                }
                              }};
  bench::paired(state, subject, yardstick);
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["found"] = static_cast<double>(found.size());
}

// A view made by `make`, sized and painted once into `target`; the one before it goes untimed.
template <class View, class Make>
bench::Step firstPaint(std::unique_ptr<View>& view, QImage& target, Make make) {
  return {[&view] { view.reset(); },
          [&view, &target, make] {
            view = make();
            view->resize(target.size());
            QPainter painter(&target);
            view->render(&painter);
          }};
}

// The library grid's first frame over the same catalog, the yardstick of both figures below.
bench::Step libraryGrid(Desk& made, std::unique_ptr<pelorin::PhotoGrid>& grid, QImage& target) {
  return firstPaint(grid, target, [&made] {
    return std::make_unique<pelorin::PhotoGrid>(made.workspace(), made.cache(), made.memory(),
                                                nullptr);
  });
}

void FirstPaint(benchmark::State& state) {
  Desk& made = *desk();
  QImage target(QSize(pelorin::LocalMemoryPickerSheet::sheetWidth,
                      pelorin::LocalMemoryPickerSheet::sheetHeight),
                QImage::Format_ARGB32_Premultiplied);
  std::unique_ptr<pelorin::LocalMemoryPickerSheet> sheet;
  std::unique_ptr<pelorin::PhotoGrid> grid;
  bench::paired(state, firstPaint(sheet, target,
                                  [&made] {
                                    return std::make_unique<pelorin::LocalMemoryPickerSheet>(
                                        made.workspace(), QStringLiteral("夏天"),
                                        [](std::vector<ostrel::Photo>) {}, made.cache(),
                                        made.memory());
                                  }),
                libraryGrid(made, grid, target));
}

void GridOnly(benchmark::State& state) {
  Desk& made = *desk();
  QImage target(QSize(694, 420), QImage::Format_ARGB32_Premultiplied);
  pelorin::LocalMemoryPicker picker(made.workspace());
  std::unique_ptr<pelorin::LocalPickerGridView> view;
  std::unique_ptr<pelorin::PhotoGrid> grid;
  bench::paired(state, firstPaint(view, target,
                                  [&made, &picker] {
                                    return std::make_unique<pelorin::LocalPickerGridView>(
                                        picker, made.cache(), made.memory());
                                  }),
                libraryGrid(made, grid, target));
}

BENCHMARK(GridOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] { desk().reset(); });
}
