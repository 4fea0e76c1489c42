// The sidebar's source list over a catalog of 100,000 photos in 4,000 folders, five levels deep
// (/data/shoots/YEAR/MONTH/DAY), offscreen in a 206 × 860 column.
//   - Toggle/0: expanding and collapsing one folder while only a screenful is expanded (about
//     60 rows); Toggle/1: the same with every folder expanded (about 4,400 rows). The rows are
//     rebuilt from the expanded branches only, so Toggle/0 should cost a small fraction of
//     Toggle/1, and neither should touch the photos.
//   - Frame/1: one paint of the list with every folder expanded, scrolled to the middle: only
//     the rows in view are painted, so it should cost what Frame/0 (a screenful) costs.
// On a shared machine compare medians of interleaved repetitions:
//   SidebarBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/library/sidebar/Sidebar.hpp"
#include "pelorin/library/sidebar/SourceList.hpp"
#include "pelorin/library/sidebar/SourceListModel.hpp"
#include "pelorin/workspace/Workspace.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr int photoCount = 100'000;
constexpr int folderCount = 4'000;

std::string folderOf(int index) {
  const int day = index % folderCount;
  return "/data/shoots/" + std::to_string(2000 + day / 360) + "/" +
         std::to_string(1 + day / 30 % 12) + "/" + std::to_string(1 + day % 30);
}

class Harness {
public:
  Harness() {
    std::vector<ostrel::Photo> photos;
    photos.reserve(photoCount);
    for (int index = 0; index < photoCount; ++index) {
      ostrel::Photo photo = fixtures::samplePhoto(index);
      photo.path = folderOf(index) + "/IMG_" + std::to_string(index) + ".jpg";
      photo.source = folderOf(index);
      photos.push_back(std::move(photo));
    }
    const std::filesystem::path url = dir_ / "Library.sqlite";
    ostrel::Library(url).save(photos);
    workspace_ = std::make_unique<pelorin::Workspace>(url);
    fixtures::await(workspace_->start());
    for (int index = 0; index < folderCount; ++index) {
      for (std::string folder = folderOf(index); folder.size() > 1;
           folder = folder.substr(0, folder.rfind('/'))) {
        everything_.insert(folder);
      }
    }
    everything_.insert("/");
    sidebar_ = std::make_unique<pelorin::Sidebar>(*workspace_, nullptr, pelorin::SidebarServices{});
    sidebar_->resize(pelorin::Sidebar::columnWidth, 860);
  }

  // Every folder, or just enough for a screenful (one year's first month open).
  void expandAll(bool all) {
    workspace_->setExpandedFolders(all ? everything_
                                       : std::set<std::string>{"/", "/data", "/data/shoots",
                                                               "/data/shoots/2000",
                                                               "/data/shoots/2000/1"});
    QCoreApplication::processEvents();
  }
  pelorin::Workspace& workspace() { return *workspace_; }
  pelorin::SourceList& list() { return *sidebar_->sources(); }

private:
  fixtures::TempDir dir_;
  std::unique_ptr<pelorin::Workspace> workspace_;
  std::set<std::string> everything_;
  std::unique_ptr<pelorin::Sidebar> sidebar_;
};

std::unique_ptr<Harness>& desk() {
  static std::unique_ptr<Harness> made;
  if (!made) {
    made = std::make_unique<Harness>();
  }
  return made;
}

void Toggle(benchmark::State& state) {
  Harness& made = *desk();
  made.expandAll(state.range(0) != 0);
  const std::string folder = "/data/shoots/2005";
  std::set<std::string> expanded = made.workspace().expandedFolders();
  expanded.erase(folder);
  std::set<std::string> opened = expanded;
  opened.insert(folder);
  bool open = false;
  for (auto _ : state) {
    made.workspace().setExpandedFolders(open ? expanded : opened);
    QCoreApplication::processEvents();
    open = !open;
  }
  state.counters["rows"] = static_cast<double>(made.list().sources().rowCount());
}

void Frame(benchmark::State& state) {
  Harness& made = *desk();
  made.expandAll(state.range(0) != 0);
  QScrollBar* bar = made.list().verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  QImage image(made.list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    made.list().viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows"] = static_cast<double>(made.list().sources().rowCount());
}

BENCHMARK(Toggle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] { desk().reset(); });
}
