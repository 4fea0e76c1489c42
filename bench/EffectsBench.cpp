// Cost of the recipe's effects:
//  - building one colour-mixer cube (35,937 colours through the mixer) and finding a cached one;
//  - rendering a 2048 × 1365 preview (8-bit sRGB) with each effect alone and with all of them,
//    against the same render with the default effects (which add no operation).

#include "fixtures/TestImages.hpp"
#include "imaging/Context.hpp"
#include "ostrel/model/Effects.hpp"

#include <benchmark/benchmark.h>

namespace {

using ostrel::ColorMixer;

void MixerCubeBuild(benchmark::State& state) {
  double hue = 0.25;
  for (auto _ : state) {
    ColorMixer mixer;
    hue += 1e-9; // new settings every time, so the cache never answers
    mixer.setMix(ColorMixer::Band::red, {hue, 0.3, -0.2});
    mixer.setMix(ColorMixer::Band::blue, {-0.5, 0, 0.4});
    benchmark::DoNotOptimize(mixer.cube());
  }
}
BENCHMARK(MixerCubeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void MixerCubeCached(benchmark::State& state) {
  ColorMixer mixer;
  mixer.setMix(ColorMixer::Band::green, {0.5, 0.5, 0.5});
  mixer.cube();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mixer.cube());
  }
}
BENCHMARK(MixerCubeCached)->Unit(benchmark::kMicrosecond);

const imaging::Image& preview() {
  static const auto image = imaging::Image::fromBitmap(
      fixtures::makeTestBitmap(2048, 1365, imaging::SampleFormat::U8, imaging::Encoding::SRGB));
  return image;
}

void renderWith(benchmark::State& state, const ostrel::Effects& effects) {
  const imaging::Context context;
  for (auto _ : state) {
    const auto image = effects.apply(preview());
    auto pixels = context.render(image, image.extent(), imaging::PixelFormat::RGBA8,
                                 imaging::ColorSpace::SRGB);
    benchmark::DoNotOptimize(pixels.data.data());
  }
}

void EffectsDefault2048(benchmark::State& state) {
  renderWith(state, ostrel::Effects());
}
BENCHMARK(EffectsDefault2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: a bit set of the steps to turn on (1 mask, 2 curve, 4 mixer, 8 denoise,
// 16 sharpen, 32 vignette); 63 is every step.
void Effects2048(benchmark::State& state) {
  const auto steps = state.range(0);
  ostrel::Effects effects;
  if (steps & 1) {
    effects.local = ostrel::LocalGradient{ostrel::LocalGradient::Direction::top, -0.2, 0.4, 0.8};
  }
  if (steps & 2) {
    effects.darks = 0.2;
    effects.lights = -0.3;
  }
  if (steps & 4) {
    effects.mixer.setMix(ColorMixer::Band::orange, {0.2, -0.3, 0.1});
  }
  if (steps & 8) {
    effects.denoise = 0.4;
  }
  if (steps & 16) {
    effects.sharpness = 0.5;
  }
  if (steps & 32) {
    effects.vignette = 0.3;
  }
  renderWith(state, effects);
}
BENCHMARK(Effects2048)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(63)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
