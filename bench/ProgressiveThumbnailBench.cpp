// Thumbnails of progressive JPEGs: the 256-pixel thumbnail of a 6000 × 4000 progressive file
// (4:2:0 colour, and Adobe CMYK), made from the DC coefficients alone, paired in one run against
// libjpeg's own decode of the same file at scale 1/8 (which reads every scan and holds every
// coefficient; its figure leaves out the colour conversion and resampling the thumbnail also
// does, so the yardstick is if anything too kind). "ratio" is the median of the per-pair ratios
// thumbnail / libjpeg 1/8; below 1 means the DC path is faster. Also the 256-pixel thumbnail of a
// 697-byte file claiming 14000 × 14000 (refused before; now read from its DC coefficients).

#include "fixtures/HostileImages.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "support/Paired.hpp"

#include <benchmark/benchmark.h>

namespace {

struct Files {
  fixtures::TempDir dir;
  std::filesystem::path colour = dir / "colour.jpg";
  std::filesystem::path cmyk = dir / "cmyk.jpg";
  std::filesystem::path claiming = dir / "claiming.jpg";
  Files() {
    fixtures::JpegOptions options;
    options.quality = 90;
    options.progressive = true;
    const fixtures::RgbImage picture = fixtures::gradient(6000, 4000);
    fixtures::writeJpeg(colour, picture, options);
    options.cmyk = true;
    fixtures::writeJpeg(cmyk, picture, options);
    fixtures::writeProgressiveCmykJpegClaiming(claiming, 14000, 14000);
  }
};

const Files& files() {
  static const Files f;
  return f;
}

void pairedAgainstLibjpeg(benchmark::State& state, const std::filesystem::path& path) {
  const auto nothing = [] {};
  bench::paired(state,
                {nothing,
                 [&] {
                   const imaging::Bitmap thumbnail = imaging::decodeImage(path, 256);
                   benchmark::DoNotOptimize(thumbnail.data.data());
                 }},
                {nothing, [&] {
                   const fixtures::JpegSamples eighth = fixtures::decodeJpegEighthWithLibjpeg(path);
                   benchmark::DoNotOptimize(eighth.samples.data());
                 }});
}

void ProgressiveColourThumbnail256(benchmark::State& state) {
  pairedAgainstLibjpeg(state, files().colour);
}
BENCHMARK(ProgressiveColourThumbnail256)->Unit(benchmark::kMillisecond)->Iterations(6);

void ProgressiveCmykThumbnail256(benchmark::State& state) {
  pairedAgainstLibjpeg(state, files().cmyk);
}
BENCHMARK(ProgressiveCmykThumbnail256)->Unit(benchmark::kMillisecond)->Iterations(6);

void ClaimingFileThumbnail256(benchmark::State& state) {
  for (auto _ : state) {
    const imaging::Bitmap thumbnail = imaging::decodeImage(files().claiming, 256);
    benchmark::DoNotOptimize(thumbnail.data.data());
  }
}
BENCHMARK(ClaimingFileThumbnail256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
