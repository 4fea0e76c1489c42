// Catalog store figures on catalogs of realistic records (capture metadata, keywords,
// collections, edited recipes with effects), 100,000 photos and, for the load figures,
// 1,000,000:
//   - LoadAll/N/T: Library::all() of N records, every record decoded and validated, with T
//     threads (0: as many as the machine has);
//   - BareStep/N: a plain sqlite3_step loop over the same three columns in the same file, the
//     floor a load cannot go below;
//   - LoadVsBare/N/T/busy: the two above in turns within one benchmark, so that both see the
//     same machine; `busy` 1 keeps every core loaded by other processes meanwhile. Counters:
//     the median of the turns' wall-time ratios load / bare, the ratio of the CPU time they
//     took, the system time of the load as a share of its user time, and the system time of
//     each per turn;
//   - ColdLoad/N: the first load in a fresh process against later loads in that process;
//   - ReloadMemory/N: in a fresh process, the peak memory of the first load and of a reload
//     after the first records were let go as the application lets go of a replaced catalog,
//     and the heap bytes each loaded photo holds;
//   - SaveOne: saving one edited record (one transaction, committed to disk);
//   - Backup: a verified backup of the whole catalog.
// The catalogs are built in the benchmark process (the larger one only when a benchmark asks
// for it) into a temporary folder that the fresh processes open as well.

#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/system/HeapSettings.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/catalog/Library.hpp"
#include "support/BusyCores.hpp"
#include "support/FreshProcess.hpp"
#include "support/Median.hpp"
#include "support/ProcessUsage.hpp"
#include "support/ThreadLimit.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <tbb/global_control.h>

namespace {

constexpr int smallCatalog = 100'000;
constexpr int largeCatalog = 1'000'000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One catalog per size, shared by every benchmark of the run.
struct Catalog {
  explicit Catalog(int size) : url(dir / "Library.sqlite"), library(url), size(size) {
    constexpr int chunk = 50'000;
    for (int first = 0; first < size; first += chunk) {
      std::vector<ostrel::Photo> photos;
      photos.reserve(chunk);
      for (int i = first; i < std::min(size, first + chunk); ++i) {
        photos.push_back(fixtures::samplePhoto(i));
      }
      library.save(photos);
    }
  }

  fixtures::TempDir dir;
  std::filesystem::path url;
  ostrel::Library library;
  int size;
};

Catalog& catalog(std::int64_t size = smallCatalog) {
  static std::map<std::int64_t, std::unique_ptr<Catalog>> made;
  auto& slot = made[size];
  if (!slot) {
    slot = std::make_unique<Catalog>(static_cast<int>(size));
  }
  return *slot;
}

void LoadAll(benchmark::State& state) {
  Catalog& shared = catalog(state.range(0));
  const auto limit = bench::threadLimit(state.range(1));
  for (auto _ : state) {
    auto photos = shared.library.all();
    benchmark::DoNotOptimize(photos.data());
    // Freeing the records is not part of loading them.
    state.PauseTiming();
    photos = std::vector<ostrel::Photo>();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * shared.size);
}

// Steps through every row of the file, touching each column's text; returns the bytes seen.
std::size_t bareStep(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT id,path,data FROM photos ORDER BY rowid", -1, &statement, nullptr);
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < 3; ++column) {
      benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    }
  }
  sqlite3_finalize(statement);
  return bytes;
}

sqlite3* openBare(const std::filesystem::path& url) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(url.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  return db;
}

void BareStep(benchmark::State& state) {
  Catalog& shared = catalog(state.range(0));
  sqlite3* db = openBare(shared.url);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bareStep(db));
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * shared.size);
}

// A load and a bare loop in turns, each timed in wall time and in the CPU time of the whole
// process.
void LoadVsBare(benchmark::State& state) {
  Catalog& shared = catalog(state.range(0));
  const auto limit = bench::threadLimit(state.range(1));
  std::optional<bench::BusyCores> load;
  if (state.range(2) != 0) {
    load.emplace();
  }
  sqlite3* db = openBare(shared.url);
  std::vector<double> ratios;
  double bareWall = 0;
  bench::CpuTimes bareCpu, loadCpu;
  for (auto _ : state) {
    const bench::CpuTimes beforeBare = bench::processCpuTimes();
    const auto bareStart = Clock::now();
    benchmark::DoNotOptimize(bareStep(db));
    const double bare = secondsSince(bareStart);
    const bench::CpuTimes beforeLoad = bench::processCpuTimes();
    const auto loadStart = Clock::now();
    auto photos = shared.library.all();
    const double loaded = secondsSince(loadStart);
    const bench::CpuTimes afterLoad = bench::processCpuTimes();
    benchmark::DoNotOptimize(photos.data());
    photos = std::vector<ostrel::Photo>();

    state.SetIterationTime(loaded);
    bareWall += bare;
    ratios.push_back(loaded / bare);
    bareCpu = bareCpu + (beforeLoad - beforeBare);
    loadCpu = loadCpu + (afterLoad - beforeLoad);
  }
  sqlite3_close(db);
  state.counters["bare_ms"] = bareWall * 1e3 / static_cast<double>(state.iterations());
  // The median of the turns' ratios: each load is compared with the bare loop just before it.
  state.counters["load/bare"] = bench::median(ratios);
  state.counters["cpu/bare"] = loadCpu.total() / bareCpu.total();
  state.counters["sys/user"] = loadCpu.system / loadCpu.user;
  // System time per turn in milliseconds, of the load and of the bare loop: reading the file
  // from the page cache costs kernel time that no decoding can save.
  const auto perTurn = 1e3 / static_cast<double>(state.iterations());
  state.counters["sys_ms"] = loadCpu.system * perTurn;
  state.counters["bare_sys_ms"] = bareCpu.system * perTurn;
  state.SetItemsProcessed(state.iterations() * shared.size);
}

// In a fresh process: the first load, then the fastest of three more.
const bench::FreshProcess coldLoad("load", [](const std::vector<std::string>& arguments) {
  ostrel::Library library(arguments.at(0));
  auto start = Clock::now();
  auto photos = library.all();
  const double cold = secondsSince(start);
  double warm = 1e9;
  for (int i = 0; i < 3; ++i) {
    photos = std::vector<ostrel::Photo>();
    start = Clock::now();
    photos = library.all();
    warm = std::min(warm, secondsSince(start));
  }
  return bench::Figures{{"cold", cold}, {"warm", warm}};
});

void ColdLoad(benchmark::State& state) {
  Catalog& shared = catalog(state.range(0));
  double cold = 0, warm = 0;
  for (auto _ : state) {
    const bench::Figures figures = bench::inFreshProcess("load", {shared.url.string()});
    state.SetIterationTime(figures.at("cold"));
    cold += figures.at("cold");
    warm += figures.at("warm");
  }
  state.counters["warm_ms"] = warm * 1e3 / static_cast<double>(state.iterations());
  state.counters["cold/warm"] = cold / warm;
}

// In a fresh process: the peak memory of the first load and of a second load after the first
// records were let go (a reload after a restore), both above the memory in use before, the
// memory still resident afterwards, and the heap bytes each loaded photo holds (its record and
// what the record points to).
const bench::FreshProcess reloadMemory("reload", [](const std::vector<std::string>& arguments) {
  ostrel::Library library(arguments.at(0));
  const std::size_t heapBefore = bench::heapBytesInUse();
  const std::size_t residentBefore = bench::residentBytes();
  bench::resetPeakResident();
  auto photos = library.all();
  const std::size_t firstPeak = bench::peakResidentBytes();
  const std::size_t held = bench::heapBytesInUse() - heapBefore;
  const auto count = static_cast<double>(photos.size());
  // Let go as the application lets go of a replaced catalog.
  photos = std::vector<ostrel::Photo>();
  imaging::returnFreeMemory();
  bench::resetPeakResident();
  photos = library.all();
  const std::size_t reloadPeak = bench::peakResidentBytes();
  return bench::Figures{{"first", static_cast<double>(firstPeak - residentBefore)},
                        {"reload", static_cast<double>(reloadPeak - residentBefore)},
                        {"settled", static_cast<double>(bench::residentBytes() - residentBefore)},
                        {"perPhoto", static_cast<double>(held) / count}};
});

void ReloadMemory(benchmark::State& state) {
  Catalog& shared = catalog(state.range(0));
  bench::Figures figures;
  for (auto _ : state) {
    figures = bench::inFreshProcess("reload", {shared.url.string()});
  }
  state.counters["first_MB"] = figures.at("first") / 1e6;
  state.counters["reload_MB"] = figures.at("reload") / 1e6;
  state.counters["settled_MB"] = figures.at("settled") / 1e6;
  state.counters["reload/first"] = figures.at("reload") / figures.at("first");
  state.counters["heap_per_photo"] = figures.at("perPhoto");
}

// The parts of a load, for finding where its time goes: the Database row loop alone, and the
// decoding and checking of the same records from memory, at both sizes.
void RowsOnly(benchmark::State& state) {
  Catalog& shared = catalog(state.range(0));
  ostrel::Database db(shared.url, true);
  for (auto _ : state) {
    std::size_t bytes = 0;
    db.rows("SELECT id,path,data FROM photos ORDER BY rowid", {},
            [&](const ostrel::Row& row) { bytes += row.text("data").size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * shared.size);
}

// The stored texts of the catalog's records, as the catalog holds them.
struct StoredRow {
  std::string id, path, data;
};

std::vector<StoredRow> storedRows(int first, int count) {
  std::vector<StoredRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) {
    const ostrel::Photo photo = fixtures::samplePhoto(i);
    rows.push_back({photo.id.text(), photo.path, ostrel::toJson(photo)});
  }
  return rows;
}

// Every record of the catalog decoded once. The texts of a large catalog are made a part at a
// time, outside the timing, so that they need not all be held at once.
void DecodeOnly(benchmark::State& state) {
  const auto size = static_cast<int>(state.range(0));
  constexpr int part = smallCatalog;
  std::vector<StoredRow> rows;
  if (size <= part) {
    rows = storedRows(0, size);
  }
  for (auto _ : state) {
    for (int first = 0; first < size; first += part) {
      if (size > part) {
        state.PauseTiming();
        rows = storedRows(first, std::min(part, size - first));
        state.ResumeTiming();
      }
      for (const auto& row : rows) {
        auto photo = ostrel::Library::decode(row.id, row.path, row.data);
        benchmark::DoNotOptimize(photo.rating);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * size);
}

void SaveOne(benchmark::State& state) {
  auto& library = catalog().library;
  ostrel::Photo photo = fixtures::samplePhoto(smallCatalog / 2);
  int step = 0;
  for (auto _ : state) {
    photo.recipe.exposure = (step++ % 100) * 0.01;
    library.save({photo});
  }
}

void Backup(benchmark::State& state) {
  auto& shared = catalog();
  int index = 0;
  for (auto _ : state) {
    const auto target = shared.dir / ("backup-" + std::to_string(index++) + ".sqlite");
    benchmark::DoNotOptimize(shared.library.backup(target));
    state.PauseTiming();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
}

BENCHMARK(LoadAll)
    ->ArgNames({"photos", "threads"})
    ->Args({smallCatalog, 0})
    ->Args({smallCatalog, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BareStep)->ArgName("photos")->Arg(smallCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadVsBare)
    ->ArgNames({"photos", "threads", "busy"})
    ->ArgsProduct({{smallCatalog}, {0, 1}, {0, 1}})
    ->ArgsProduct({{largeCatalog}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(ColdLoad)
    ->ArgName("photos")
    ->Arg(smallCatalog)
    ->Arg(largeCatalog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(ReloadMemory)
    ->ArgName("photos")
    ->Arg(smallCatalog)
    ->Arg(largeCatalog)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(RowsOnly)
    ->ArgName("photos")
    ->Arg(smallCatalog)
    ->Arg(largeCatalog)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)
    ->ArgName("photos")
    ->Arg(smallCatalog)
    ->Arg(largeCatalog)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOne)->Unit(benchmark::kMillisecond);
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

PELORIN_BENCHMARK_MAIN();
