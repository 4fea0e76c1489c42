// Catalog store figures on a 100,000-photo catalog of realistic records (capture metadata,
// keywords, collections, edited recipes with effects):
//   - LoadAll/0: Library::all(), every record decoded and validated, on all cores; LoadAll/1 the
//     same on one thread;
//   - BareStep: a plain sqlite3_step loop over the same three columns in the same file, the floor
//     a load cannot go below (the goal is LoadAll / BareStep <= 3);
//   - SaveOne: saving one edited record (one transaction, committed to disk);
//   - Backup: a verified backup of the whole catalog.
// A load builds about 100 MB of fresh records. In virtual machines where a page fault is costly
// that dominates; compare a run with GLIBC_TUNABLES=glibc.malloc.hugetlb=1, which lets malloc
// use transparent huge pages.

#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/catalog/Library.hpp"

#include <benchmark/benchmark.h>
#include <optional>
#include <sqlite3.h>
#include <tbb/global_control.h>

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

// The argument limits the threads that decode (0: as many as the machine has).
void LoadAll(benchmark::State& state) {
  auto& library = catalog().library;
  std::optional<tbb::global_control> limit;
  if (state.range(0) > 0) {
    limit.emplace(tbb::global_control::max_allowed_parallelism,
                  static_cast<std::size_t>(state.range(0)));
  }
  for (auto _ : state) {
    auto photos = library.all();
    benchmark::DoNotOptimize(photos.data());
    // Freeing the records is not part of loading them.
    state.PauseTiming();
    photos = {};
    state.ResumeTiming();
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

// The parts of a load, for finding where its time goes: the Database row loop alone, and the
// JSON decoding of the same records from memory.
void RowsOnly(benchmark::State& state) {
  ostrel::Database db(catalog().url, true);
  for (auto _ : state) {
    std::size_t bytes = 0;
    db.rows("SELECT id,path,data FROM photos ORDER BY rowid", {},
            [&](const ostrel::Row& row) { bytes += row.text("data").size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * catalogSize);
}

void DecodeOnly(benchmark::State& state) {
  std::vector<std::string> texts;
  texts.reserve(catalogSize);
  for (int i = 0; i < catalogSize; ++i) {
    texts.push_back(ostrel::toJson(fixtures::samplePhoto(i)));
  }
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto photo = ostrel::fromJson<ostrel::Photo>(text);
      benchmark::DoNotOptimize(photo.rating);
    }
  }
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

BENCHMARK(LoadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStep)->Unit(benchmark::kMillisecond);
BENCHMARK(RowsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOne)->Unit(benchmark::kMillisecond);
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
