// Browsing on a large catalog: rebuilding the visible list with a search query and the name
// order (what every keystroke in the search field costs), building the sidebar's folder tree,
// and scanning a large folder tree for an import. The first rebuild of a selection makes every
// photo's keys; ColdFirstRebuild measures it in a fresh process (what a start-up pays) against
// the same rebuild of a new selection later in that process, and once more in a fresh process
// whose heap already holds free memory that was faulted in: the part of the first rebuild's
// extra cost that is the machine faulting in new memory.

#include "fixtures/TempDir.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/browse/Storage.hpp"
#include "ostrel/intake/Scan.hpp"
#include "ostrel/model/Models.hpp"
#include "support/FreshProcess.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>

namespace {

using ostrel::Photo;
using ostrel::Selection;

constexpr int catalogSize = 100'000;
constexpr int folderCount = 5'000;

const std::vector<std::string>& places() {
  static const std::vector<std::string> names{
      "Zürich", "Québec", "São Paulo", "Kraków", "Reykjavík", "北京", "上海", "广州", "成都",
      "Berlin", "Paris",  "Øresund",   "İzmir",  "Málaga",    "杭州", "Lyon", "Oslo", "Tokyo"};
  return names;
}

// A catalog of `size` photos in 5,000 folders below a home folder and two volumes, with
// keywords, collections and capture data on some of them. Fixed seed.
std::vector<Photo> makeCatalog(int size) {
  std::mt19937 random(7);
  std::vector<Photo> result;
  result.reserve(static_cast<std::size_t>(size));
  const auto& names = places();
  for (int i = 0; i < size; ++i) {
    const int folder = i % folderCount;
    const std::string& place = names[static_cast<std::size_t>(folder) % names.size()];
    std::string root = folder % 10 == 0   ? "/media/me/Card"
                       : folder % 10 == 1 ? "/mnt/Archive"
                                          : "/home/me/Pictures";
    Photo photo;
    photo.id = ostrel::Uuid::random();
    photo.source = root + "/" + std::to_string(2000 + folder % 25);
    photo.path = photo.source + "/" + std::to_string(folder) + " " + place + "/IMG_" +
                 std::to_string(random() % 100'000) + (i % 7 == 0 ? ".NEF" : ".jpg");
    photo.rating = static_cast<int>(random() % 6);
    if (i % 3 == 0) {
      photo.keywords = {"旅行", names[random() % names.size()], "Family"};
    }
    if (i % 11 == 0) {
      photo.collections = {"Best of " + std::to_string(2000 + folder % 25)};
    }
    if (i % 2 == 0) {
      photo.capture = ostrel::CaptureMetadata("Acme Z" + std::to_string(i % 9), "50mm f/1.8",
                                              "2023-05-01 10:00:00");
    }
    result.push_back(std::move(photo));
  }
  return result;
}

const std::vector<Photo>& catalog() {
  static const std::vector<Photo> photos = makeCatalog(catalogSize);
  return photos;
}

void rebuild(benchmark::State& state, const std::string& query) {
  const auto& photos = catalog();
  Selection selection;
  selection.order = ostrel::PhotoOrder::name;
  selection.query = query;
  selection.rebuild(photos, std::nullopt); // makes the per-photo keys once
  for (auto _ : state) {
    selection.rebuild(photos, std::nullopt);
    benchmark::DoNotOptimize(selection.visible().data());
  }
  state.counters["shown"] = static_cast<double>(selection.visible().size());
}

void BM_RebuildSearchLatin(benchmark::State& state) {
  rebuild(state, "zurich");
}
void BM_RebuildSearchChinese(benchmark::State& state) {
  rebuild(state, "北京");
}
void BM_RebuildSearchRare(benchmark::State& state) {
  rebuild(state, "krakow best");
}
void BM_RebuildNameOrderNoQuery(benchmark::State& state) {
  rebuild(state, "");
}

// The first rebuild after the catalog loaded: every search key and name key is made.
void BM_RebuildFirstTime(benchmark::State& state) {
  const auto& photos = catalog();
  for (auto _ : state) {
    Selection selection;
    selection.order = ostrel::PhotoOrder::name;
    selection.query = "zürich";
    selection.rebuild(photos, std::nullopt);
    benchmark::DoNotOptimize(selection.visible().data());
  }
}

// The first rebuild with a query and the name order of a new selection over `photos`.
double firstRebuildSeconds(const std::vector<Photo>& photos) {
  const auto start = std::chrono::steady_clock::now();
  Selection selection;
  selection.order = ostrel::PhotoOrder::name;
  selection.query = "zürich";
  selection.rebuild(photos, std::nullopt);
  benchmark::DoNotOptimize(selection.visible().data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Grows this thread's heap by `megabytes`, writes every page and frees it again; the heap
// keeps the memory for reuse (up to its configured limit), as a process that has been running
// a while holds it.
void faultInFreeHeap(std::size_t megabytes) {
  constexpr std::size_t blockBytes = std::size_t{4} << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
  for (std::size_t made = 0; made < megabytes; made += blockBytes >> 20) {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(blockBytes));
    std::fill_n(blocks.back().get(), blockBytes, char{1});
  }
  benchmark::ClobberMemory();
}

// In a fresh process: the first rebuild after start, then the fastest of two later first
// rebuilds of new selections. A second argument of "reused" first leaves 240 MB of faulted-in
// free memory in the heap of the thread that rebuilds.
const bench::FreshProcess coldRebuild("rebuild", [](const std::vector<std::string>& arguments) {
  const std::vector<Photo> photos = makeCatalog(std::stoi(arguments.at(0)));
  if (arguments.size() > 1 && arguments[1] == "reused") {
    faultInFreeHeap(240);
  }
  const double cold = firstRebuildSeconds(photos);
  const double warm = std::min(firstRebuildSeconds(photos), firstRebuildSeconds(photos));
  return bench::Figures{{"cold", cold}, {"warm", warm}};
});

// Counters: cold/warm in a plain fresh process, and reused/warm where the first rebuild found
// faulted-in free memory in the heap.
void BM_ColdFirstRebuild(benchmark::State& state) {
  const std::string photos = std::to_string(state.range(0));
  double cold = 0, warm = 0, reused = 0, reusedWarm = 0;
  for (auto _ : state) {
    const bench::Figures figures = bench::inFreshProcess("rebuild", {photos});
    const bench::Figures control = bench::inFreshProcess("rebuild", {photos, "reused"});
    state.SetIterationTime(figures.at("cold"));
    cold += figures.at("cold");
    warm += figures.at("warm");
    reused += control.at("cold");
    reusedWarm += control.at("warm");
  }
  state.counters["warm_ms"] = warm * 1e3 / static_cast<double>(state.iterations());
  state.counters["cold/warm"] = cold / warm;
  state.counters["reused/warm"] = reused / reusedWarm;
}

void BM_FolderTree(benchmark::State& state) {
  const auto& photos = catalog();
  std::size_t roots = 0;
  for (auto _ : state) {
    const auto tree = ostrel::StorageNode::tree(photos, "/home/me", std::nullopt);
    roots = tree.size();
    benchmark::DoNotOptimize(tree.data());
  }
  state.counters["roots"] = static_cast<double>(roots);
}

// 100,000 entries: 80,000 photos and 20,000 other files in 500 folders.
void BM_ScanFolderTree(benchmark::State& state) {
  fixtures::TempDir dir;
  for (int folder = 0; folder < 500; ++folder) {
    const auto path = dir / ("roll " + std::to_string(folder));
    std::filesystem::create_directories(path);
    for (int i = 0; i < 200; ++i) {
      const char* type = i % 5 == 0 ? ".xmp" : (i % 5 == 1 ? ".NEF" : ".jpg");
      std::ofstream(path / ("IMG_" + std::to_string(i) + type)) << 'x';
    }
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const auto batch = ostrel::Scan::files(std::vector{dir.path()});
    found = batch.photos.size();
  }
  state.counters["photos"] = static_cast<double>(found);
}

BENCHMARK(BM_RebuildSearchLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildSearchChinese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildSearchRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildNameOrderNoQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildFirstTime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColdFirstRebuild)
    ->ArgName("photos")
    ->Arg(catalogSize)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FolderTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderTree)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

PELORIN_BENCHMARK_MAIN();
