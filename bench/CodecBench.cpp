// Decoding speed of the codecs against libvips on the same files in the same run, on a
// photo-like picture (fine noise over a ramp: the entropy decoding of a real photo) and, as
// "smooth", on the bare ramp, which decodes several times faster and flatters everyone:
//  - a 520-pixel thumbnail of a 6000 × 4000 JPEG with EXIF orientation 6 (reduced decode with
//    DCT scaling, resampling and turning) against vips_thumbnail (shrink-on-load, auto-rotate);
//  - the same thumbnail on one thread and on all cores, next to vips_thumbnail, in turns within
//    one benchmark so that all three see the same machine; `busy` 1 keeps every core loaded by
//    other processes meanwhile (a thumbnail job must not be slower on all cores than on one);
//  - a 2048-pixel preview of a 24-megapixel DNG (half-size raw decode + resampling) against the
//    same DNG decoded at full size (the goal is at most 40 % of the full decode).

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "support/BusyCores.hpp"
#include "support/Median.hpp"
#include "support/ThreadLimit.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <optional>
#include <tbb/global_control.h>

#ifdef PELORIN_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

struct Files {
  fixtures::TempDir dir;
  std::filesystem::path jpeg = dir / "big.jpg";
  std::filesystem::path smoothJpeg = dir / "smooth.jpg";
  std::filesystem::path dng = dir / "big.dng";
  Files() {
    fixtures::JpegOptions options;
    options.quality = 92;
    options.exif.orientation = 6;
    const fixtures::RgbImage scene = fixtures::photoLike(6000, 4000);
    fixtures::writeJpeg(jpeg, scene, options);
    fixtures::writeJpeg(smoothJpeg, fixtures::gradient(6000, 4000), options);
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

// The JPEG a benchmark's "smooth" argument picks.
const std::filesystem::path& jpegOf(const benchmark::State& state, int index) {
  return state.range(index) != 0 ? files().smoothJpeg : files().jpeg;
}

void JpegThumbnail520(benchmark::State& state) {
  const auto& path = jpegOf(state, 0);
  for (auto _ : state) {
    imaging::Bitmap b = imaging::decodeImage(path, 520);
    benchmark::DoNotOptimize(b.data.data());
  }
}
BENCHMARK(JpegThumbnail520)
    ->ArgName("smooth")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef PELORIN_HAVE_VIPS
// vips_thumbnail to 520 pixels, evaluated into memory; false when libvips fails.
bool vipsThumbnail(const std::string& path) {
  VipsImage* out = nullptr;
  if (vips_thumbnail(path.c_str(), &out, 520, nullptr) != 0) {
    return false;
  }
  std::size_t size = 0;
  void* pixels = vips_image_write_to_memory(out, &size);
  benchmark::DoNotOptimize(pixels);
  g_free(pixels);
  g_object_unref(out);
  return true;
}

void VipsThumbnail520(benchmark::State& state) {
  const std::string path = jpegOf(state, 0).string();
  for (auto _ : state) {
    if (!vipsThumbnail(path)) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
  }
}
BENCHMARK(VipsThumbnail520)
    ->ArgName("smooth")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// Seconds `job` takes, with at most `threads` threads when that is above 0.
template <class Job> double timed(int threads, Job&& job) {
  const auto limit = bench::threadLimit(threads);
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ThumbnailThreads(benchmark::State& state) {
  const auto& path = jpegOf(state, 1);
  std::optional<bench::BusyCores> load;
  if (state.range(0) != 0) {
    load.emplace();
  }
  const auto ours = [&] {
    imaging::Bitmap b = imaging::decodeImage(path, 520);
    benchmark::DoNotOptimize(b.data.data());
  };
  std::vector<double> one, all, vips;
  bool oneFirst = true;
  for (auto _ : state) {
    // In alternating order, so that neither pays more often for what the other left behind.
    if (oneFirst) {
      one.push_back(timed(1, ours));
      all.push_back(timed(0, ours));
    } else {
      all.push_back(timed(0, ours));
      one.push_back(timed(1, ours));
    }
    oneFirst = !oneFirst;
#ifdef PELORIN_HAVE_VIPS
    vips.push_back(timed(0, [&] { vipsThumbnail(path); }));
#endif
    state.SetIterationTime(one.back());
  }
  // Medians: single runs on a shared machine are slowed now and then by far more than this.
  const double oneMedian = bench::median(one), allMedian = bench::median(all);
  state.counters["one_ms"] = oneMedian * 1e3;
  state.counters["all_ms"] = allMedian * 1e3;
  state.counters["all/one"] = allMedian / oneMedian;
  if (!vips.empty()) {
    const double vipsMedian = bench::median(vips);
    state.counters["vips_ms"] = vipsMedian * 1e3;
    state.counters["one/vips"] = oneMedian / vipsMedian;
    state.counters["all/vips"] = allMedian / vipsMedian;
  }
}
BENCHMARK(ThumbnailThreads)
    ->ArgNames({"busy", "smooth"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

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
