// Decoding speed of the codecs against libvips on the same files in the same run:
//  - a 520-pixel thumbnail of a 6000 × 4000 JPEG with EXIF orientation 6 (reduced decode with
//    DCT scaling, resampling and turning) against vips_thumbnail (shrink-on-load, auto-rotate);
//  - a 2048-pixel preview of a 24-megapixel DNG (half-size raw decode + resampling) against the
//    same DNG decoded at full size (the goal is at most 40 % of the full decode).

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/RawDecoder.hpp"

#include <benchmark/benchmark.h>
#include <memory>

#ifdef PELORIN_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

struct Files {
  fixtures::TempDir dir;
  std::filesystem::path jpeg = dir / "big.jpg";
  std::filesystem::path dng = dir / "big.dng";
  Files() {
    fixtures::JpegOptions options;
    options.quality = 90;
    options.exif.orientation = 6;
    fixtures::writeJpeg(jpeg, fixtures::gradient(6000, 4000), options);
    const fixtures::RgbImage scene = fixtures::gradient(6000, 4000);
    std::vector<float> linear(scene.pixels.size());
    for (std::size_t i = 0; i < linear.size(); ++i)
      linear[i] = scene.pixels[i] / 255.0f * 0.8f;
    fixtures::writeDng(dng, 6000, 4000, linear);
  }
};

const Files& files() {
  static const Files f;
  return f;
}

void JpegThumbnail520(benchmark::State& state) {
  const auto& path = files().jpeg;
  for (auto _ : state) {
    imaging::Bitmap b = imaging::decodeImage(path, 520);
    benchmark::DoNotOptimize(b.data.data());
  }
}
BENCHMARK(JpegThumbnail520)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef PELORIN_HAVE_VIPS
void VipsThumbnail520(benchmark::State& state) {
  const std::string path = files().jpeg.string();
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (vips_thumbnail(path.c_str(), &out, 520, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
  }
}
BENCHMARK(VipsThumbnail520)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void RawPreview2048(benchmark::State& state) {
  const auto& path = files().dng;
  for (auto _ : state) {
    imaging::Bitmap b = imaging::decodeImage(path, 2048);
    benchmark::DoNotOptimize(b.data.data());
  }
}
BENCHMARK(RawPreview2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void RawFullSize(benchmark::State& state) {
  const auto& path = files().dng;
  for (auto _ : state) {
    imaging::Bitmap b = imaging::decodeImage(path);
    benchmark::DoNotOptimize(b.data.data());
  }
}
BENCHMARK(RawFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of a raw decode every size shares: opening and unpacking the file.
void RawOpenAndUnpack(benchmark::State& state) {
  for (auto _ : state) {
    imaging::RawDecoder source(files().dng);
    benchmark::DoNotOptimize(source.nativeWidth());
  }
}
BENCHMARK(RawOpenAndUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

// Re-rendering an unpacked source (the interactive preview's case): no file read, no unpack.
void RawDecoderRerender2048(benchmark::State& state) {
  imaging::RawDecoder source(files().dng);
  imaging::RawControls controls;
  controls.scaleFactor = 2048.0 / 6000.0;
  for (auto _ : state) {
    imaging::Bitmap b = source.render(controls);
    benchmark::DoNotOptimize(b.data.data());
  }
}
BENCHMARK(RawDecoderRerender2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
#ifdef PELORIN_HAVE_VIPS
  if (VIPS_INIT(argv[0]) != 0)
    return 1;
  vips_cache_set_max(0);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
