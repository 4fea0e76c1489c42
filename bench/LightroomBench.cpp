// Reading a large Lightroom Classic catalog into an import batch: 100,000 master images in 200
// folders, with ratings, flags, labels, keywords and collections, every original present on
// disk, so each image costs its canonical path, its stamp and the catalog rows.

#include "fixtures/LightroomCatalogs.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/intake/Lightroom.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Must stay a multiple of folderCount: each folder gets 100,000 / 200 = 500 images by integer
// division, and a remainder would leave the catalog short of imageCount, which readLargeCatalog
// reports as an error.
constexpr int imageCount = 100'000;
constexpr int folderCount = 200;

void touch(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, "x", 1) != 1 || ::close(fd) != 0) {
    throw std::runtime_error("cannot make " + path.string());
  }
}

struct LargeCatalog {
  // Declared before file, whose initializer calls dir.path(): members are initialized in
  // declaration order.
  fixtures::TempDir dir;
  fs::path file = dir.path() / "Large.lrcat";

  LargeCatalog() {
    fixtures::LightroomCatalog catalog(file);
    // One transaction holds all the inserts; without it SQLite would commit each statement by
    // itself, making the setup far slower.
    catalog.execute("BEGIN");
    const auto root = catalog.addRoot((dir.path() / "Photos").string() + "/");
    std::vector<long long> keywords;
    for (int k = 0; k < 50; ++k) {
      keywords.push_back(catalog.addKeyword("keyword " + std::to_string(k)));
    }
    const auto best = catalog.addCollection("Best");
    for (int f = 0; f < folderCount; ++f) {
      // Years run from 2010 to 2023 and then repeat, while the shoot number keeps each path
      // distinct: folder 15 becomes "2011/Shoot 15/".
      const std::string relative =
          "20" + std::to_string(10 + f % 14) + "/Shoot " + std::to_string(f) + "/";
      fs::create_directories(dir.path() / "Photos" / relative);
      const auto folder = catalog.addFolder(root, relative);
      for (int i = 0; i < imageCount / folderCount; ++i) {
        // Numbers run on across folders, so no two images share a name: folder 2, image 3 is 1003.
        const int n = f * (imageCount / folderCount) + i;
        const std::string name = "IMG_" + std::to_string(n) + (n % 5 == 0 ? ".CR2" : ".jpg");
        touch(dir.path() / "Photos" / relative / name);
        fixtures::LightroomImage marks;
        marks.rating = std::to_string(n % 6);
        // Cycles through -1, 0 and 1.
        marks.pick = std::to_string(n % 3 - 1);
        marks.colorLabels = n % 4 == 0 ? "Red" : "";
        const auto image = catalog.addPhoto(folder, name, marks);
        catalog.tag(image, keywords[static_cast<std::size_t>(n) % keywords.size()]);
        // Image 1 gets keywords 1 and 7, but for multiples of 25 both picks coincide: image 25
        // gives 175 % 50 = 25, the same keyword twice.
        catalog.tag(image, keywords[static_cast<std::size_t>(n * 7) % keywords.size()]);
        if (n % 10 == 0) {
          catalog.collect(image, best);
        }
      }
    }
    catalog.execute("COMMIT");
  }
};

const LargeCatalog& largeCatalog() {
  // Built on the first call and then shared by both benchmarks, which call this before their loops
  // so that the setup is not timed.
  static const LargeCatalog catalog;
  return catalog;
}

void readLargeCatalog(benchmark::State& state) {
  const LargeCatalog& catalog = largeCatalog();
  for (auto _ : state) {
    const auto batch = ostrel::Lightroom::read(catalog.file, {});
    if (batch.photos.size() != static_cast<std::size_t>(imageCount)) {
      state.SkipWithError("not every image was read");
    }
    benchmark::DoNotOptimize(batch);
  }
  state.SetItemsProcessed(state.iterations() * imageCount);
}
BENCHMARK(readLargeCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);

// The share of the read that is making the photo records themselves (canonical path, stamp and
// id of each original), for comparison.
void makeRecordsOnly(benchmark::State& state) {
  const LargeCatalog& catalog = largeCatalog();
  // Read once outside the timed loop, which then only rebuilds each record from its path and
  // source.
  const auto batch = ostrel::Lightroom::read(catalog.file, {});
  for (auto _ : state) {
    for (const auto& photo : batch.photos) {
      benchmark::DoNotOptimize(ostrel::Photo(photo.path, photo.source));
    }
  }
  state.SetItemsProcessed(state.iterations() * imageCount);
}
BENCHMARK(makeRecordsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
