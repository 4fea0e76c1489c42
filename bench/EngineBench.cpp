// The image engine against libvips on the same large float picture and the same cores:
// high-quality reduction, luminance sharpening (against the same luminance convolution built
// from libvips' operations), and a colour chain ending in 8-bit sRGB; plus the full
// develop-effects chain at preview size (ours only). Every run renders to memory.

#include "fixtures/TestImages.hpp"
#include "imaging/Context.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ColorCube.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/SrgbToneCurves.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/composite/BlendWithMask.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/generator/LinearGradient.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "imaging/ops/resample/Downsample.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <thread>

#if PELORIN_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using namespace imaging;

constexpr int width = 6000;
constexpr int height = 4000;
constexpr int longSide = 2048;
constexpr double scale = static_cast<double>(longSide) / width;
constexpr double ev = 0.5;
constexpr double saturation = 1.2;
constexpr double contrast = 1.1;
constexpr double sharpness = 0.6;
constexpr double radius = 1.69;

const SharedBitmap& largeBitmap() {
  static const SharedBitmap bitmap =
      fixtures::makeTestBitmap(width, height, SampleFormat::F32, Encoding::LinearSRGB);
  return bitmap;
}

Image largeImage() {
  return Image::fromBitmap(largeBitmap());
}

// Wall time (what the user waits for) and the CPU time of all threads (the work done, which
// other load on the machine does not inflate); a warm-up so pools and caches are filled.
void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime()
      ->MinWarmUpTime(1)
      ->MinTime(3);
}

void ours(benchmark::State& state, const Image& image, PixelFormat format, ColorSpace space) {
  const Context context;
  for (auto _ : state) {
    auto buffer = context.render(image, image.extent(), format, space);
    benchmark::DoNotOptimize(buffer.data.data());
  }
}

void BM_OursDownsample(benchmark::State& state) {
  const Image source = largeImage();
  const Extent target = AffineTransform::scale(scale, scale).apply(source.extent());
  const Image image = cropped(downsampled(clampedToExtent(source), scale, scale), target);
  ours(state, image, PixelFormat::RGBAf, ColorSpace::LinearSRGB);
}

void BM_OursSharpen(benchmark::State& state) {
  const Image source = largeImage();
  const Image image =
      cropped(sharpenLuminance(clampedToExtent(source), sharpness, radius), source.extent());
  ours(state, image, PixelFormat::RGBAf, ColorSpace::LinearSRGB);
}

void BM_OursColourChain(benchmark::State& state) {
  const Image image = colorControls(exposureAdjust(largeImage(), ev), saturation, 0, contrast);
  ours(state, image, PixelFormat::RGBA8, ColorSpace::SRGB);
}

std::shared_ptr<const std::vector<float>> testCube() {
  auto cube = std::make_shared<std::vector<float>>();
  constexpr int n = 33;
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        const float red = r / 32.0f, green = g / 32.0f, blue = b / 32.0f;
        cube->insert(cube->end(), {red * 0.9f + blue * 0.1f, green, blue * 0.95f, 1});
      }
    }
  }
  return cube;
}

// The develop effects in their order: graduated mask, curve, mixer cube, detail, vignette.
void BM_OursEffectsAtPreviewSize(benchmark::State& state) {
  auto bitmap = fixtures::makeTestBitmap(longSide, 1365, SampleFormat::F32, Encoding::LinearSRGB);
  Image image = Image::fromBitmap(bitmap);
  const Extent e = image.extent();
  const auto mask =
      cropped(linearGradient({e.midX(), e.maxY() - 0.4 * e.height},
                             {e.midX(), e.maxY() - 0.6 * e.height}, {1, 1, 1, 1}, {0, 0, 0, 1}),
              e);
  image = cropped(blendWithMask(exposureAdjust(image, 0.7), image, mask), e);
  image = toneCurve(image, {{{0, 0}, {0.25, 0.28}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}}});
  image = srgbToLinearToneCurve(colorCube(linearToSrgbToneCurve(image), 33, testCube()));
  image = cropped(
      sharpenLuminance(noiseReduction(clampedToExtent(image), 0.04, 0), sharpness * 1.5, radius),
      e);
  image = vignette(image, 1, 0.5);
  ours(state, image, PixelFormat::RGBA8, ColorSpace::SRGB);
}

#if PELORIN_HAVE_VIPS

struct VipsSetUp {
  VipsSetUp() {
    vips_init("EngineBench");
    vips_cache_set_max(0); // every iteration really computes
    vips_concurrency_set(static_cast<int>(std::thread::hardware_concurrency()));
  }
};

VipsImage* vipsInput() {
  static VipsSetUp setUp;
  const auto& bitmap = largeBitmap();
  VipsImage* raw = vips_image_new_from_memory(bitmap->data.data(), bitmap->data.size(), width,
                                              height, 4, VIPS_FORMAT_FLOAT);
  VipsImage* tagged = nullptr;
  vips_copy(raw, &tagged, "interpretation", VIPS_INTERPRETATION_scRGB, nullptr);
  g_object_unref(raw);
  return tagged;
}

void writeToMemory(benchmark::State& state, VipsImage* out) {
  if (!out) {
    state.SkipWithError(vips_error_buffer());
    return;
  }
  std::size_t size = 0;
  void* pixels = vips_image_write_to_memory(out, &size);
  benchmark::DoNotOptimize(pixels);
  g_free(pixels);
}

void BM_VipsDownsample(benchmark::State& state) {
  VipsImage* in = vipsInput();
  for (auto _ : state) {
    VipsImage* out = nullptr;
    vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    writeToMemory(state, out);
    g_object_unref(out);
  }
  g_object_unref(in);
}

// The same unsharp mask of the luminance as ours, built from libvips' operations: Y by a
// recombination, a separable Gaussian of the same σ truncated at 3σ, the detail Y − blur scaled
// by the sharpness and added to the three colour channels (the alpha gets none). vips_sharpen
// would work in Lab with its own curve and two colour conversions, which is not the same job.
void BM_VipsSharpen(benchmark::State& state) {
  VipsImage* in = vipsInput();
  VipsImage* weights = vips_image_new_matrixv(4, 1, 0.2126, 0.7152, 0.0722, 0.0);
  // The Gaussian's tail is cut where it falls below exp(−4.5), i.e. at 3σ like ours.
  const double minimumAmplitude = std::exp(-4.5);
  for (auto _ : state) {
    double scale[4] = {sharpness, sharpness, sharpness, 0}, offset[4] = {0, 0, 0, 0};
    VipsImage *luminance = nullptr, *blurred = nullptr, *detail = nullptr, *spread = nullptr,
              *out = nullptr;
    vips_recomb(in, &luminance, weights, nullptr);
    vips_gaussblur(luminance, &blurred, radius, "min_ampl", minimumAmplitude, "precision",
                   VIPS_PRECISION_FLOAT, nullptr);
    vips_subtract(luminance, blurred, &detail, nullptr);
    vips_linear(detail, &spread, scale, offset, 4, nullptr);
    vips_add(in, spread, &out, nullptr);
    writeToMemory(state, out);
    for (VipsImage* image : {luminance, blurred, detail, spread, out}) {
      if (image) {
        g_object_unref(image);
      }
    }
  }
  g_object_unref(weights);
  g_object_unref(in);
}

void BM_VipsColourChain(benchmark::State& state) {
  VipsImage* in = vipsInput();
  const double gain = std::exp2(ev);
  const double s = saturation, wr = 0.2126 * (1 - s), wg = 0.7152 * (1 - s), wb = 0.0722 * (1 - s);
  VipsImage* matrix = vips_image_new_matrixv(4, 4,                //
                                             wr + s, wg, wb, 0.0, //
                                             wr, wg + s, wb, 0.0, //
                                             wr, wg, wb + s, 0.0, //
                                             0.0, 0.0, 0.0, 1.0);
  for (auto _ : state) {
    double a[4] = {gain, gain, gain, 1}, b[4] = {0, 0, 0, 0};
    VipsImage *exposed = nullptr, *saturated = nullptr, *tagged = nullptr, *encoded = nullptr,
              *contrasted = nullptr, *out = nullptr;
    vips_linear(in, &exposed, a, b, 4, nullptr);
    vips_recomb(exposed, &saturated, matrix, nullptr);
    vips_copy(saturated, &tagged, "interpretation", VIPS_INTERPRETATION_scRGB, nullptr);
    vips_colourspace(tagged, &encoded, VIPS_INTERPRETATION_sRGB, nullptr);
    double ca[4] = {contrast, contrast, contrast, 1};
    double cb[4] = {127.5 * (1 - contrast), 127.5 * (1 - contrast), 127.5 * (1 - contrast), 0};
    vips_linear(encoded, &contrasted, ca, cb, 4, nullptr);
    vips_cast_uchar(contrasted, &out, nullptr);
    writeToMemory(state, out);
    for (VipsImage* image : {exposed, saturated, tagged, encoded, contrasted, out}) {
      if (image) {
        g_object_unref(image);
      }
    }
  }
  g_object_unref(matrix);
  g_object_unref(in);
}

BENCHMARK(BM_VipsDownsample)->Apply(configure);
BENCHMARK(BM_VipsSharpen)->Apply(configure);
BENCHMARK(BM_VipsColourChain)->Apply(configure);

#endif

BENCHMARK(BM_OursDownsample)->Apply(configure);
BENCHMARK(BM_OursSharpen)->Apply(configure);
BENCHMARK(BM_OursColourChain)->Apply(configure);
BENCHMARK(BM_OursEffectsAtPreviewSize)->Apply(configure);

} // namespace

BENCHMARK_MAIN();
