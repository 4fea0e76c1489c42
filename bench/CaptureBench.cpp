// The capture index, each figure against its yardstick in the same run, timed in alternating
// pairs; "ratio" is the median of the per-pair ratios, the figure the goals name:
// - ChoicesVsRebuild: the filter panel's camera, lens and date choices of 100,000 photos
//   (`CaptureChoices` of the workspace's snapshot, whose keys were checked by the call before, as
//   on every scope change after the first) against one rebuild of the visible list of the same
//   photos (what every filter change costs anyway), goal at most 1;
// - CheckedChoicesVsRebuild: the same for a plain photo list, every photo's key checked against
//   its texts (as for the first call after an edit), for comparison;
// - ReadHeadersVsBareLoop: reading the capture headers of 500 JPEG originals through
//   `readHeaders` (progress every 32, cancellable) against a bare parallel loop of
//   `CaptureMetadata::read` over the same files, goal at most 1.05. The bare loop reads on all
//   cores too, so this ratio is what the job's grouping costs.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/workspace/CaptureIndex.hpp"
#include "support/FreshProcess.hpp"
#include "support/Paired.hpp"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

using ostrel::Photo;

constexpr int catalogSize = 100'000;
constexpr int headerFiles = 500;

// 100,000 photos in 2,000 folders; most have capture data from 40 cameras, 25 lenses and dates
// spread over ten years, a few wait for their headers. Fixed seed.
std::vector<Photo> makeCatalog() {
  std::mt19937 random(11);
  std::vector<Photo> photos;
  photos.reserve(catalogSize);
  for (int i = 0; i < catalogSize; ++i) {
    Photo photo;
    photo.id = ostrel::Uuid::random();
    photo.source = "/home/me/Pictures/" + std::to_string(2015 + i % 10);
    photo.path = photo.source + "/roll " + std::to_string(i % 2'000) + "/IMG_" +
                 std::to_string(random() % 100'000) + ".jpg";
    photo.stamp = ostrel::Stamp{1'000'000 + i, {}};
    photo.rating = static_cast<int>(random() % 6);
    if (i % 20 != 0) {
      const auto two = [](unsigned value) {
        return std::string(value < 10 ? "0" : "") + std::to_string(value);
      };
      const std::string date = std::to_string(2015 + random() % 10) + "-" + two(1 + random() % 12) +
                               "-" + two(1 + random() % 28) + " 10:" + two(random() % 60) + ":00";
      photo.capture = ostrel::CaptureMetadata("Acme Z" + std::to_string(random() % 40),
                                              "Lens " + std::to_string(random() % 25) + "mm", date);
    }
    photos.push_back(std::move(photo));
  }
  return photos;
}

const std::shared_ptr<const std::vector<Photo>>& catalog() {
  static const auto photos = std::make_shared<const std::vector<Photo>>(makeCatalog());
  return photos;
}

// The yardstick: one rebuild of the visible list in the default order, keys already made.
bench::Step rebuildStep(ostrel::Selection& selection) {
  const auto& photos = *catalog();
  selection.rebuild(photos, std::nullopt);
  return {[] {},
          [&selection, &photos] {
            selection.rebuild(photos, std::nullopt);
            benchmark::DoNotOptimize(selection.visible().data());
          }};
}

template <class List> bench::Step choicesStep(const List& photos, std::size_t& cameras) {
  const pelorin::CaptureChoices first(photos, ostrel::Scope::all());
  cameras = first.cameras.size();
  return {[] {},
          [&photos] {
            const pelorin::CaptureChoices choices(photos, ostrel::Scope::all());
            benchmark::DoNotOptimize(choices.dates.size());
          }};
}

void ChoicesVsRebuild(benchmark::State& state) {
  ostrel::Selection selection;
  std::size_t cameras = 0;
  bench::paired(state, choicesStep(catalog(), cameras), rebuildStep(selection));
  state.counters["cameras"] = static_cast<double>(cameras);
}

void CheckedChoicesVsRebuild(benchmark::State& state) {
  ostrel::Selection selection;
  std::size_t cameras = 0;
  bench::paired(state, choicesStep(*catalog(), cameras), rebuildStep(selection));
  state.counters["cameras"] = static_cast<double>(cameras);
}

// 500 small JPEG originals with camera, lens and capture time, made once per run.
const std::vector<Photo>& originals() {
  static fixtures::TempDir dir;
  static const std::vector<Photo> photos = [] {
    std::vector<Photo> made;
    const fixtures::RgbImage picture = fixtures::gradient(64, 48);
    for (int i = 0; i < headerFiles; ++i) {
      const auto path = dir / ("DSC_" + std::to_string(i) + ".jpg");
      fixtures::JpegOptions options;
      options.exif.make = "Acme";
      options.exif.model = std::string("Z").append(std::to_string(i % 7));
      options.exif.lensModel = "35mm F1.4";
      options.exif.dateTimeOriginal = "2024:03:03 10:20:30";
      options.exif.thumbnail = true;
      fixtures::writeJpeg(path, picture, options);
      made.emplace_back(path);
    }
    return made;
  }();
  return photos;
}

void ReadHeadersVsBareLoop(benchmark::State& state) {
  const auto& photos = originals();
  int reports = 0;
  const bench::Step reading{[] {},
                            [&] {
                              const auto read =
                                  pelorin::readHeaders(photos, {}, {}, [&](int) { ++reports; });
                              benchmark::DoNotOptimize(read.data());
                            }};
  // The yardstick: the same reads in a bare parallel loop, no grouping and no progress.
  const bench::Step bare{
      [] {},
      [&] {
        const auto read = ostrel::parallelMap(photos.size(), {}, [&](std::size_t index) {
          try {
            return std::optional(ostrel::CaptureMetadata::read(photos[index]));
          } catch (...) {
            return std::optional<ostrel::CaptureMetadata>();
          }
        });
        benchmark::DoNotOptimize(read.data());
      }};
  bench::paired(state, reading, bare);
  state.counters["photos"] = static_cast<double>(photos.size());
}

// The yardstick's yardstick: the bare loop on one thread, to show what all cores give.
void BM_BareHeaderLoopOneThread(benchmark::State& state) {
  const auto& photos = originals();
  for (auto _ : state) {
    std::size_t read = 0;
    for (const Photo& photo : photos) {
      try {
        read += ostrel::CaptureMetadata::read(photo).camera ? 1 : 0;
      } catch (...) {
      }
    }
    benchmark::DoNotOptimize(read);
  }
}

BENCHMARK(ChoicesVsRebuild)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(CheckedChoicesVsRebuild)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(ReadHeadersVsBareLoop)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_BareHeaderLoopOneThread)->Unit(benchmark::kMillisecond);

} // namespace

PELORIN_BENCHMARK_MAIN();
