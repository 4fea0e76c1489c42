// Catalog store figures on a 100,000-photo catalog of realistic records (capture metadata,
// keywords, collections, edited recipes with effects):
//   - LoadAll: Library::all(), every record decoded and validated;
//   - BareStep: a plain sqlite3_step loop over the same three columns in the same file, the floor
//     a load cannot go below (the goal is LoadAll / BareStep <= 3);
//   - SaveOne: saving one edited record (one transaction, committed to disk);
//   - Backup: a verified backup of the whole catalog.

#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/Library.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int catalogSize = 100'000;

// One catalog shared by every benchmark of the run.
struct Catalog {
  Catalog() : url(dir / "Library.sqlite"), library(url) {
    std::vector<ostrel::Photo> photos;
    photos.reserve(catalogSize);
    for (int i = 0; i < catalogSize; ++i) {
      photos.push_back(fixtures::samplePhoto(i));
    }
    library.save(photos);
  }

  fixtures::TempDir dir;
  std::filesystem::path url;
  ostrel::Library library;
};

Catalog& catalog() {
  static Catalog shared;
  return shared;
}

void LoadAll(benchmark::State& state) {
  auto& library = catalog().library;
  for (auto _ : state) {
    auto photos = library.all();
    benchmark::DoNotOptimize(photos.data());
  }
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

void BareStep(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(catalog().url.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id,path,data FROM photos ORDER BY rowid", -1, &statement,
                       nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int column = 0; column < 3; ++column) {
        benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      }
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

void SaveOne(benchmark::State& state) {
  auto& library = catalog().library;
  ostrel::Photo photo = fixtures::samplePhoto(catalogSize / 2);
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

BENCHMARK(LoadAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BareStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SaveOne)->Unit(benchmark::kMillisecond);
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
