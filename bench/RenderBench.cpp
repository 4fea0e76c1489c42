// How long the render pipeline takes on camera-sized originals with every control of a recipe
// in use: a 2048-pixel develop preview and a full-size JPEG export, of a 6000 × 4000 JPEG and of
// a 24-megapixel DNG. The originals are generated once into a temporary folder.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "ostrel/render/Renderer.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostrel;

// Every control of the recipe set, so no stage is skipped.
Recipe fullRecipe() {
  Recipe recipe;
  recipe.exposure = 0.3;
  recipe.warmth = 0.2;
  recipe.tint = -0.1;
  recipe.highlights = -0.4;
  recipe.shadows = 0.3;
  recipe.contrast = 0.2;
  recipe.saturation = 0.15;
  recipe.setAngle(2.5);
  recipe.left = 0.03;
  recipe.right = 0.02;
  recipe.top = 0.04;
  recipe.bottom = 0.01;
  Effects effects;
  effects.darks = 0.2;
  effects.midtones = 0.1;
  effects.lights = -0.1;
  effects.denoise = 0.3;
  effects.sharpness = 0.4;
  effects.vignette = 0.3;
  effects.mixer.setMix(ColorMixer::Band::blue, {0.2, -0.3, 0.1});
  effects.mixer.setMix(ColorMixer::Band::orange, {0, 0.2, 0.1});
  LocalGradient gradient;
  gradient.direction = LocalGradient::Direction::top;
  gradient.boundary = -0.3;
  gradient.feather = 0.4;
  gradient.exposure = -0.7;
  effects.setMask(gradient);
  recipe.setAdjustments(effects);
  return recipe;
}

struct Originals {
  fixtures::TempDir dir;
  Photo jpeg;
  Photo dng;

  Originals() {
    fixtures::JpegOptions options;
    options.quality = 92;
    fixtures::writeJpeg(dir / "camera.jpg", fixtures::gradient(6000, 4000), options);
    fixtures::writeGreyDng(dir / "camera.dng", 6000, 4000, 0.18f);
    jpeg = Photo(dir / "camera.jpg");
    dng = Photo(dir / "camera.dng");
    jpeg.recipe = fullRecipe();
    dng.recipe = fullRecipe();
  }
};

const Originals& originals() {
  static const Originals made;
  return made;
}

const Photo& photoFor(const benchmark::State& state) {
  return state.range(0) == 0 ? originals().jpeg : originals().dng;
}

void preview2048(benchmark::State& state) {
  const Photo& photo = photoFor(state);
  state.SetLabel(state.range(0) == 0 ? "6000x4000 JPEG" : "24 MP DNG");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Renderer::renderPreview(photo, 2048));
  }
}

void exportFullJpeg(benchmark::State& state) {
  const Photo& photo = photoFor(state);
  state.SetLabel(state.range(0) == 0 ? "6000x4000 JPEG" : "24 MP DNG");
  const ExportOptions options;
  for (auto _ : state) {
    benchmark::DoNotOptimize(options.encode(photo));
  }
}

BENCHMARK(preview2048)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(exportFullJpeg)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
