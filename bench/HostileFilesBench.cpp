// Hostile image files: the time and peak memory of each call on them, each in a fresh process.
//  - "items": a HEIC grid of 141 × 141 tiles, each an item of its own (875 KB). libheif parses a
//    file of that many items for 15 to 20 s before any check of ours; the goal is every call
//    (properties, original size, embedded thumbnail, 256-px and full decode) refused within
//    0.1 s.
//  - "jpeg": a 697-byte progressive CMYK JPEG whose header claims 14000² (libjpeg's coefficient
//    arrays alone would take 1.57 GB);
//  - "one": a HEIC grid claiming 14000² whose single 64 × 64 tile covers a corner;
//  - "many": a HEIC grid of 141 × 141 tiles that all name one coded picture;
//  - "png": a PNG of 14000² black pixels in 572 KB (refused unread: its data could not hold a
//    photograph of that size).
//  Each decoded to 256, 1024 and 2048 pixels (the offline previews' size); the goal is each
//  refused or finished within 1 s and 300 MB (peak_MB) at every size.
// Counters: peak_MB, the peak resident memory above the process's size before the call; refused,
// 1 when the call was refused with the decoders' error.

#include "fixtures/HostileImages.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "support/TimedCall.hpp"

#include <benchmark/benchmark.h>
#include <charconv>
#include <stdexcept>

namespace {

struct Files {
  fixtures::TempDir dir;
  Files() {
    if (!fixtures::writeHeicGridOfItems(dir / "items.heic", 100, 100, 141, 141, 14000, 14000) ||
        !fixtures::writeHeicGrid(dir / "one.heic", 64, 64, 1, 1, 14000, 14000) ||
        !fixtures::writeHeicGrid(dir / "many.heic", 100, 100, 141, 141, 14000, 14000))
      throw std::runtime_error("libheif has no HEVC encoder here");
    fixtures::writeProgressiveCmykJpegClaiming(dir / "jpeg.jpg", 14000, 14000);
    fixtures::writeZeroPng(dir / "png.png", 14000);
  }
};

std::filesystem::path file(const std::string& name) {
  static const Files files;
  const std::filesystem::path path = files.dir / (name + (name == "jpeg"  ? ".jpg"
                                                          : name == "png" ? ".png"
                                                                          : ".heic"));
  return path;
}

// One call on the file: "properties", "size", "thumbnail", or a decode reduced to the given
// number of pixels ("0" for full size).
void call(const std::filesystem::path& path, const std::string& what) {
  if (what == "properties") {
    imaging::readImageProperties(path);
  } else if (what == "size") {
    imaging::originalSize(path);
  } else if (what == "thumbnail") {
    imaging::decodeEmbeddedThumbnail(path);
  } else {
    int size = 0;
    std::from_chars(what.data(), what.data() + what.size(), size);
    const imaging::Bitmap out = imaging::decodeImage(path, size);
    benchmark::DoNotOptimize(out.data.data());
  }
}

const bench::FreshProcess once("call", [](const std::vector<std::string>& arguments) {
  return bench::timedCall([&] { call(arguments.at(0), arguments.at(1)); });
});

void Hostile(benchmark::State& state, const char* name, const char* what) {
  bench::reportFreshCalls(state, "call", {file(name).string(), what});
}

void registerAll() {
  const auto add = [](const char* name, const char* what) {
    benchmark::RegisterBenchmark((std::string("Hostile/") + name + "/" + what).c_str(), Hostile,
                                 name, what)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (const char* what : {"properties", "size", "thumbnail", "256", "0"})
    add("items", what);
  for (const char* name : {"jpeg", "one", "many", "png"})
    for (const char* size : {"256", "1024", "2048"})
      add(name, size);
}

[[maybe_unused]] const int registered = (registerAll(), 0);

} // namespace

PELORIN_BENCHMARK_MAIN();
