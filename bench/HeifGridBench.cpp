// Thumbnails of HEIF grids: time and peak memory of a 256-pixel thumbnail, each run in a fresh
// process, of
//  - "one": a grid claiming 14000² whose single 64 × 64 tile covers a corner;
//  - "many": a grid of 141 × 141 tiles of 100 × 100 (14000²) that all name one coded picture;
//  - "photo": a 4032 × 3024 photo-sized grid of 8 × 6 distinct 512 × 512 tiles.
// Each is measured through the tile-by-tile reduction ("tiles") and through libheif's whole
// decode resized ("whole", what a thumbnail cost before; libheif works about a minute on the whole
// decode of "many" before its own limit on derived-image decodes refuses it (refused=1), so leave
// it out with --benchmark_filter=-.*many_whole). The goal: "one" and "many"
// within 300 MB (peak_MB) and in a small fraction of the whole decode's time.

#include "fixtures/HostileImages.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/HeifGridThumbnail.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "support/TimedCall.hpp"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

struct Files {
  fixtures::TempDir dir;
  std::filesystem::path one = dir / "one.heic";
  std::filesystem::path many = dir / "many.heic";
  std::filesystem::path photo = dir / "photo.heic";
  Files() {
    if (!fixtures::writeHeicGrid(one, 64, 64, 1, 1, 14000, 14000) ||
        !fixtures::writeHeicGrid(many, 100, 100, 141, 141, 14000, 14000))
      throw std::runtime_error("libheif has no HEVC encoder here");
    const fixtures::RgbImage picture = fixtures::gradient(4096, 3072);
    fixtures::writeHeicTiles(photo, fixtures::encodeHeicTiles(picture.pixels, 4096, 3072, 512, 512),
                             512, 512, 8, 4032, 3024);
  }
  const std::filesystem::path& file(std::int64_t index) const {
    return index == 0 ? one : index == 1 ? many : photo;
  }
};

const Files& files() {
  static const Files f;
  return f;
}

// In a fresh process: one 256-pixel thumbnail of the file by `mode`, its seconds, the peak
// resident bytes above the process's size before it, and whether the decoder refused it.
const bench::FreshProcess thumbnail("thumbnail", [](const std::vector<std::string>& arguments) {
  const std::filesystem::path path = arguments.at(0);
  const std::string& mode = arguments.at(1);
  return bench::timedCall([&] {
    imaging::Bitmap out;
    if (mode == "tiles") {
      const std::vector<std::byte> bytes = imaging::readFileBytes(path, std::int64_t{1} << 30);
      out = imaging::decodeHeifGridThumbnail(bytes, 256).value();
    } else {
      out = imaging::decodeImage(path);
      imaging::reduceToFit(out, 256);
    }
    if (std::max(out.width, out.height) != 256)
      throw std::runtime_error("not a 256-pixel thumbnail");
  });
});

void HeifThumbnail(benchmark::State& state, int file, const char* mode) {
  bench::reportFreshCalls(state, "thumbnail", {files().file(file).string(), mode});
}

} // namespace

BENCHMARK_CAPTURE(HeifThumbnail, one_tiles, 0, "tiles")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifThumbnail, many_tiles, 1, "tiles")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifThumbnail, photo_tiles, 2, "tiles")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifThumbnail, one_whole, 0, "whole")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifThumbnail, many_whole, 1, "whole")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeifThumbnail, photo_whole, 2, "whole")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

PELORIN_BENCHMARK_MAIN();
