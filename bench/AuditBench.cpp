// How fast the file audit reads originals, against well-known tools on the same files:
// - visual signatures of 6000 × 4000 JPEGs per second on all cores, next to libvips'
//   vips_thumbnail to 96 pixels (shrink-on-load as well), also run on all cores, one file per
//   thread. The files carry no embedded thumbnail, so both decode the picture itself;
// - grouping of 100,000 signatures;
// - exact-duplicate hashing throughput (bytes per second), next to the `sha256sum` command on the
//   same files.
// The files are made once per run in a temporary folder, before any benchmark starts, and are
// read from the page cache by every contender.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/audit/FileAudit.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <tbb/parallel_for.h>
#include <vector>

#ifdef PELORIN_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

namespace fs = std::filesystem;
using ostrel::Photo;

constexpr int pictureCount = 16;
constexpr int hashFileCount = 8;
constexpr std::size_t hashFileBytes = std::size_t{64} << 20;

struct BenchFiles {
  fixtures::TempDir folder;
  std::vector<Photo> plain;
  std::vector<Photo> hashed;
  std::int64_t plainBytes = 0;

  BenchFiles() {
    for (int i = 0; i < pictureCount; ++i) {
      const auto image = fixtures::photoLike(6000, 4000, static_cast<std::uint32_t>(i));
      fixtures::JpegOptions options;
      options.quality = 92;
      const auto plainPath = folder / ("plain" + std::to_string(i) + ".jpg");
      fixtures::writeJpeg(plainPath, image, options);
      plain.emplace_back(plainPath);
      plainBytes += static_cast<std::int64_t>(fs::file_size(plainPath));
    }
    std::mt19937_64 random(1);
    std::string bytes(hashFileBytes, '\0');
    for (int i = 0; i < hashFileCount; ++i) {
      for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        const auto word = random();
        std::memcpy(&bytes[at], &word, 8);
      }
      hashed.emplace_back(folder.write("hash" + std::to_string(i) + ".cr3", bytes));
    }
  }
};

BenchFiles& files() {
  static BenchFiles made;
  return made;
}

void signatures(benchmark::State& state, const std::vector<Photo>& photos) {
  for (auto _ : state) {
    tbb::parallel_for(std::size_t{0}, photos.size(), [&](std::size_t i) {
      const auto signature = ostrel::FileAudit::Signature::read(photos[i].path);
      if (!signature) {
        state.SkipWithError("no signature");
      }
      benchmark::DoNotOptimize(signature);
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()));
}

void signaturesPlain(benchmark::State& state) {
  signatures(state, files().plain);
  state.counters["MB per file"] = static_cast<double>(files().plainBytes) / pictureCount / 1e6;
}

// One file after another on one thread: the cost of one signature.
void signaturesOneThread(benchmark::State& state) {
  const auto& photos = files().plain;
  for (auto _ : state) {
    for (const auto& photo : photos) {
      benchmark::DoNotOptimize(ostrel::FileAudit::Signature::read(photo.path));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()));
}

// The whole visual mode: signatures in parallel, then grouping.
void visualGrouping(benchmark::State& state) {
  const auto& photos = files().plain;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ostrel::FileAudit::group(photos, ostrel::FileAudit::Match::visual));
  }
  state.SetItemsProcessed(state.iterations() * pictureCount);
}

// Grouping 100,000 signatures of a catalog of mostly distinct pictures (every tenth one a near
// copy of an earlier one): each is compared only with the references that share a bit field.
void groupSignatures(benchmark::State& state) {
  std::mt19937_64 random(3);
  std::vector<std::optional<ostrel::FileAudit::Signature>> signatures;
  for (int i = 0; i < 100'000; ++i) {
    auto bits = random();
    if (i % 10 == 9) {
      bits = signatures[random() % signatures.size()]->bits ^ (std::uint64_t{1} << (random() % 64));
    }
    signatures.push_back(
        ostrel::FileAudit::Signature{bits, static_cast<int>(random() % 256), random() % 3 != 0});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ostrel::FileAudit::similarGroups(signatures));
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}

#ifdef PELORIN_HAVE_VIPS
void startVips() {
  static const bool started = [] {
    VIPS_INIT("AuditBench");
    vips_cache_set_max(0);   // no reuse of a result between iterations
    vips_concurrency_set(1); // one file per thread, parallel over files like ours
    return true;
  }();
  benchmark::DoNotOptimize(started);
}

// A 96-pixel thumbnail of one file, evaluated into memory.
bool vipsThumbnail(const std::string& path) {
  VipsImage* thumbnail = nullptr;
  if (vips_thumbnail(path.c_str(), &thumbnail, 96, nullptr) != 0) {
    return false;
  }
  std::size_t size = 0;
  void* pixels = vips_image_write_to_memory(thumbnail, &size);
  benchmark::DoNotOptimize(pixels);
  g_free(pixels);
  g_object_unref(thumbnail);
  return pixels != nullptr;
}

void vipsThumbnails(benchmark::State& state) {
  startVips();
  const auto& photos = files().plain;
  for (auto _ : state) {
    tbb::parallel_for(std::size_t{0}, photos.size(), [&](std::size_t i) {
      if (!vipsThumbnail(photos[i].path)) {
        state.SkipWithError("vips_thumbnail failed");
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()));
}

void vipsThumbnailsOneThread(benchmark::State& state) {
  startVips();
  const auto& photos = files().plain;
  for (auto _ : state) {
    for (const auto& photo : photos) {
      if (!vipsThumbnail(photo.path)) {
        state.SkipWithError("vips_thumbnail failed");
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()));
}
#endif

std::int64_t hashedBytes() {
  return static_cast<std::int64_t>(hashFileCount * hashFileBytes);
}

// The exact mode over equal-sized files: every file is hashed, in parallel.
void exactDuplicates(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ostrel::FileAudit::duplicates(files().hashed));
  }
  state.SetBytesProcessed(state.iterations() * hashedBytes());
}

// One file after another on one thread, as `sha256sum` does.
void hashOneThread(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& photo : files().hashed) {
      benchmark::DoNotOptimize(ostrel::FileAudit::hash(photo));
    }
  }
  state.SetBytesProcessed(state.iterations() * hashedBytes());
}

// The coreutils command on the same files (fixed command on our own temporary file names).
void sha256sumCommand(benchmark::State& state) {
  std::string command = "sha256sum";
  for (const auto& photo : files().hashed) {
    command += " '" + photo.path + "'";
  }
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot run sha256sum");
      return;
    }
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    if (::pclose(pipe) != 0) {
      state.SkipWithError("sha256sum failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * hashedBytes());
}

} // namespace

BENCHMARK(signaturesPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(signaturesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(visualGrouping)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(groupSignatures)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef PELORIN_HAVE_VIPS
BENCHMARK(vipsThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vipsThumbnailsOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(exactDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(hashOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sha256sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Making the files takes far longer than any measurement; none of it may land in one.
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
