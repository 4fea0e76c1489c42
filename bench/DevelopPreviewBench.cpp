// What the develop previews cost, with every control of a recipe in use, on a 6000 × 4000 JPEG
// and a 24-megapixel DNG, each figure against its yardstick (support/Paired.hpp: alternating
// pairs, median ratio). Goals in brackets:
//   - WorkerRender: a 2048-pixel preview through the preview worker (render, histogram, capture
//     line, remembering), asked from another thread and awaited, against
//     Renderer::renderPreview(photo, 2048) alone (at most 1.1);
//   - MemoryHit: a remembered preview asked again through the worker and awaited, with the
//     original's check (at most 1 ms), and `cached` alone, the GUI thread's lookup;
//   - LiveStep/control: one slider step of the live preview (a new value of the control on the
//     kept source, the draft pass the preview's loop uses, with its 256-pixel histogram) against
//     a full 2048-pixel render of the same recipe (at most 0.3 for the JPEG, 0.2 for the DNG).
//     Exposure, warmth and tint are the raw's developed controls; contrast stands for the rest.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "support/CameraOriginals.hpp"
#include "support/FullRecipe.hpp"
#include "support/Paired.hpp"

#include <benchmark/benchmark.h>
#include <optional>

namespace {

using ostrel::Photo;
using pelorin::PreviewRequest;

void WorkerRender(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  state.SetLabel(bench::cameraLabel(state.range(0)));
  pelorin::PreviewWorker worker;
  const PreviewRequest request{photo, 2048, 0, false};
  // Both sides keep their last result until their next run, so the allocator sees the same.
  std::optional<pelorin::Preview> preview;
  std::optional<ostrel::Renderer::RenderedPreview> rendered;
  bench::paired(state,
                {[&] {
                   preview.reset();
                   worker.memory().clear();
                 },
                 [&] { preview.emplace(worker.render(request).result()); }},
                {[&] { rendered.reset(); },
                 [&] { rendered.emplace(ostrel::Renderer::renderPreview(photo, 2048)); }});
}

void MemoryHit(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  state.SetLabel(bench::cameraLabel(state.range(0)));
  pelorin::PreviewWorker worker;
  PreviewRequest request{photo, 2048, 0, false};
  worker.render(request).waitForFinished();
  for (auto _ : state) {
    ++request.retry;
    benchmark::DoNotOptimize(worker.render(request).result().image.constBits());
  }
}

void CachedLookup(benchmark::State& state) {
  pelorin::PreviewWorker worker;
  const PreviewRequest request{bench::cameraOriginals().jpeg, 2048, 0, false};
  worker.render(request).waitForFinished();
  for (auto _ : state) {
    benchmark::DoNotOptimize(worker.cached(request)->image.constBits());
  }
}

enum Control : std::int64_t { exposure, warmth, tint, contrast };

const char* nameOf(std::int64_t control) {
  constexpr const char* names[] = {"exposure", "warmth", "tint", "contrast"};
  return names[control];
}

// The recipe with the control moved by `step` hundredths.
ostrel::Recipe stepped(ostrel::Recipe recipe, std::int64_t control, int step) {
  const double delta = 0.01 * (step % 20 + 1);
  switch (control) {
  case exposure:
    recipe.exposure += delta;
    break;
  case warmth:
    recipe.warmth += delta;
    break;
  case tint:
    recipe.tint += delta;
    break;
  default:
    recipe.contrast += delta;
    break;
  }
  return recipe;
}

void LiveStep(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  const std::int64_t control = state.range(1);
  state.SetLabel(std::string(bench::cameraLabel(state.range(0))) + " " + nameOf(control));
  pelorin::AdjustmentRenderer renderer;
  PreviewRequest request{photo, 2048, 0, false};
  renderer.prepare(request).waitForFinished();
  int step = 0;
  std::optional<pelorin::AdjustmentFrame> frame;
  std::optional<ostrel::Renderer::RenderedPreview> rendered;
  bench::paired(
      state,
      {[&] {
         frame.reset();
         request.photo.recipe = stepped(photo.recipe, control, ++step);
       },
       [&] {
         frame.emplace(
             renderer.render(request, {}, pelorin::AdjustmentRenderer::Pass::draft).result());
       }},
      {[&] { rendered.reset(); },
       [&] { rendered.emplace(ostrel::Renderer::renderPreview(request.photo, 2048)); }});
  state.counters["exact"] = frame && frame->exact ? 1 : 0;
}

BENCHMARK(WorkerRender)->Arg(0)->Arg(1)->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveStep)
    ->ArgsProduct({{0, 1}, {exposure, warmth, tint, contrast}})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
