#include "pelorin/previews/AdjustmentRenderer.hpp"

#include "ostrel/render/Renderer.hpp"
#include "pelorin/previews/PixelImage.hpp"

#include <algorithm>
#include <cstring>
#include <tbb/parallel_invoke.h>

namespace pelorin {

struct AdjustmentRenderer::Input {
  PreviewRequest request;
  std::unique_ptr<ostrel::Renderer::PreviewSource> source;
};

struct AdjustmentRenderer::Preparation {
  PreviewRequest request;
  std::atomic<bool> done = false;  // the executor's preparation has ended
  std::atomic<bool> quick = false; // a picture is kept for quick drafts
  bool offered = false;            // the shown preview was offered (GUI thread)
};

AdjustmentRenderer::AdjustmentRenderer() : AdjustmentRenderer(Settings{}) {}

AdjustmentRenderer::AdjustmentRenderer(Settings settings)
    : settings_(std::move(settings)), executor_("live-preview"), quick_("live-draft") {}

AdjustmentRenderer::~AdjustmentRenderer() = default;

bool AdjustmentRenderer::sameSource(const PreviewRequest& kept, const PreviewRequest& request) {
  return request.matchesSource(kept) && request.original == kept.original &&
         request.retry == kept.retry && request.limit == kept.limit;
}

bool AdjustmentRenderer::quickServes(const PreviewRequest& request) const {
  // An offered picture is kept before any job queued after the offer runs.
  return preparation_ && !preparation_->done.load() &&
         (preparation_->offered || preparation_->quick.load()) &&
         sameSource(preparation_->request, request);
}

QFuture<AdjustmentFrame> AdjustmentRenderer::render(PreviewRequest request,
                                                    ostrel::CancelToken token, Pass pass,
                                                    std::optional<ScreenArea> screen) {
  if (pass == Pass::draft && quickServes(request)) {
    // The source is still being prepared: the draft comes from the picture kept meanwhile.
    return quick_.submit([this, request = std::move(request), token = std::move(token), screen] {
      token.check();
      if (!quickInput_ || !sameSource(quickInput_->request, request)) {
        // The offered picture could not be kept: the draft waits for the preparation.
        QFuture<AdjustmentFrame> waited = executor_.submit([this, request, token, screen] {
          return renderNow(request, token, Pass::draft, screen);
        });
        waited.waitForFinished();
        return waited.takeResult();
      }
      if (settings_.beforeJob) {
        settings_.beforeJob(request);
      }
      ostrel::Renderer::PreviewSource::Draft rendered =
          quickInput_->source->renderDraft(request.photo.recipe, draftLimit);
      token.check();
      ++quickDraftsMade_;
      return frameOf(request, std::move(rendered.image), false, screen);
    });
  }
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
  if (!preparation_ || !sameSource(preparation_->request, request)) {
    auto preparation = std::make_shared<Preparation>();
    preparation->request = request;
    preparation_ = preparation;
    quick_.post([this, preparation]() noexcept {
      // The last photo's preview goes before this one's is read.
      quickInput_.reset();
      if (!preparation->request.photo.isRaw() || preparation->done.load()) {
        return;
      }
      try {
        std::unique_ptr<ostrel::Renderer::PreviewSource> source =
            ostrel::Renderer::PreviewSource::embeddedPreview(preparation->request.photo, draftLimit,
                                                             quickDraftMinimum);
        if (source) {
          quickInput_ = std::make_unique<Input>(Input{preparation->request, std::move(source)});
          preparation->quick = true;
        }
      } catch (...) {
        // No quick drafts: the drafts wait for the preparation.
      }
    });
  }
  return executor_.submit(
      [this, request = std::move(request), token = std::move(token), preparation = preparation_] {
        const struct Done {
          Preparation& preparation;
          ~Done() { preparation.done = true; }
        } done{*preparation};
        if (cachedSource(request) != nullptr || token.cancelled()) {
          return;
        }
        if (settings_.beforeJob) {
          settings_.beforeJob(request);
        }
        try {
          // What the first draft step builds: the source, a raw's development, the reduced
          // draft copy, and the engine's tables for the recipe.
          ostrel::Renderer::PreviewSource& source = sourceFor(request);
          token.check();
          static_cast<void>(source.renderDraft(request.photo.recipe, draftLimit));
        } catch (...) {
          // Preparing reports nothing; the decoded source, if any, stays kept.
        }
      });
}

void AdjustmentRenderer::offerShown(const PreviewRequest& request, const QImage& image) {
  const std::shared_ptr<Preparation> preparation = preparation_;
  if (!preparation || preparation->done.load() || image.isNull() ||
      !sameSource(preparation->request, request) || request.photo.recipe != ostrel::Recipe()) {
    return;
  }
  preparation->offered = true;
  quick_.post([this, preparation, image]() noexcept {
    if (preparation->done.load()) {
      return;
    }
    try {
      // At most the drafts' size, so a quick draft renders without a reduction of its own.
      const QImage fitted =
          (std::max(image.width(), image.height()) > draftLimit
               ? image.scaled(draftLimit, draftLimit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : image)
              .convertToFormat(QImage::Format_RGBA8888);
      imaging::Bitmap bitmap;
      bitmap.width = fitted.width();
      bitmap.height = fitted.height();
      bitmap.data.resize(bitmap.rowBytes() * static_cast<std::size_t>(bitmap.height));
      for (int y = 0; y < bitmap.height; ++y) {
        std::memcpy(bitmap.row(y), fitted.constScanLine(y), bitmap.rowBytes());
      }
      quickInput_ = std::make_unique<Input>(
          Input{preparation->request, ostrel::Renderer::PreviewSource::ofBitmap(
                                          preparation->request.photo, std::move(bitmap))});
      preparation->quick = true;
    } catch (...) {
      // Without it the drafts use what was there, or wait for the preparation.
    }
  });
}

QFuture<void> AdjustmentRenderer::quickDraftsSettled() {
  return quick_.submit([] {});
}

void AdjustmentRenderer::release() {
  preparation_.reset();
  executor_.post([this]() noexcept { input_.reset(); });
  quick_.post([this]() noexcept { quickInput_.reset(); });
}

ostrel::Renderer::PreviewSource* AdjustmentRenderer::cachedSource(const PreviewRequest& request) {
  if (!input_ || !sameSource(input_->request, request)) {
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
  return frameOf(request, std::move(rendered.image), rendered.exact, screen);
}

AdjustmentFrame AdjustmentRenderer::frameOf(const PreviewRequest& request,
                                            imaging::PixelBuffer rendered, bool exact,
                                            const std::optional<ScreenArea>& screen) const {
  auto pixels = std::make_shared<const imaging::PixelBuffer>(std::move(rendered));
  AdjustmentFrame frame{request, imageOver(std::move(pixels)), {}, exact, {}};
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
