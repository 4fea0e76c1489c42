#include "pelorin/previews/AdjustmentRenderer.hpp"

#include "ostrel/render/Renderer.hpp"
#include "pelorin/previews/PixelImage.hpp"

#include <algorithm>
#include <tbb/parallel_invoke.h>

namespace pelorin {

struct AdjustmentRenderer::Input {
  PreviewRequest request;
  std::unique_ptr<ostrel::Renderer::PreviewSource> source;
};

AdjustmentRenderer::AdjustmentRenderer() : AdjustmentRenderer(Settings{}) {}

AdjustmentRenderer::AdjustmentRenderer(Settings settings)
    : settings_(std::move(settings)), executor_("live-preview") {}

AdjustmentRenderer::~AdjustmentRenderer() = default;

QFuture<AdjustmentFrame> AdjustmentRenderer::render(PreviewRequest request,
                                                    ostrel::CancelToken token, Pass pass,
                                                    std::optional<ScreenArea> screen) {
  return executor_.submit(
      [this, request = std::move(request), token = std::move(token), pass, screen] {
        // A render whose caller has gone needs no source either.
        token.check();
        if (settings_.beforeJob) {
          settings_.beforeJob(request);
        }
        return renderNow(request, token, pass, screen);
      });
}

QFuture<void> AdjustmentRenderer::prepare(PreviewRequest request, ostrel::CancelToken token) {
  return executor_.submit([this, request = std::move(request), token = std::move(token)] {
    if (cachedSource(request) != nullptr || token.cancelled()) {
      return;
    }
    if (settings_.beforeJob) {
      settings_.beforeJob(request);
    }
    try {
      renderNow(request, token, Pass::exact, std::nullopt);
    } catch (...) {
      // Preparing reports nothing; the decoded source, if any, stays kept.
    }
  });
}

ostrel::Renderer::PreviewSource* AdjustmentRenderer::cachedSource(const PreviewRequest& request) {
  if (!input_) {
    return nullptr;
  }
  const PreviewRequest& kept = input_->request;
  if (!request.matchesSource(kept) || request.original != kept.original ||
      request.retry != kept.retry || request.limit != kept.limit) {
    return nullptr;
  }
  return input_->source.get();
}

ostrel::Renderer::PreviewSource& AdjustmentRenderer::sourceFor(const PreviewRequest& request) {
  if (ostrel::Renderer::PreviewSource* kept = cachedSource(request)) {
    return *kept;
  }
  // The old decoded image goes before the new one is made: one source at a time.
  input_.reset();
  const int limit = std::min(request.limit.value_or(sourceLimit), sourceLimit);
  auto source = std::make_unique<ostrel::Renderer::PreviewSource>(request.photo, limit);
  ++sourcesMade_;
  input_ = std::make_unique<Input>(Input{request, std::move(source)});
  return *input_->source;
}

AdjustmentFrame AdjustmentRenderer::renderNow(const PreviewRequest& request,
                                              const ostrel::CancelToken& token, Pass pass,
                                              const std::optional<ScreenArea>& screen) {
  ostrel::Renderer::PreviewSource& source = sourceFor(request);
  token.check();
  ostrel::Renderer::PreviewSource::Draft rendered =
      pass == Pass::draft
          ? source.renderDraft(request.photo.recipe, draftLimit)
          : ostrel::Renderer::PreviewSource::Draft{source.render(request.photo.recipe), true};
  token.check();
  auto pixels = std::make_shared<const imaging::PixelBuffer>(std::move(rendered.image));
  AdjustmentFrame frame{request, imageOver(std::move(pixels)), {}, rendered.exact, {}};
  if (!screen) {
    frame.histogram = histogramOf(frame.image, histogramLimit);
    return frame;
  }
  // Both read the finished image: the histogram is counted while the screen's copy is made.
  tbb::parallel_invoke([&] { frame.histogram = histogramOf(frame.image, histogramLimit); },
                       [&] {
                         frame.screen =
                             screenImage(frame.image, fittedPixels(frame.image.size(), *screen));
                         frame.screen.setDevicePixelRatio(screen->ratio);
                       });
  return frame;
}

} // namespace pelorin
