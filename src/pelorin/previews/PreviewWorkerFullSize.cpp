// The preview worker's full-size previews: the original decoded once at full size and kept,
// the pixels rendered only region by region, as a view shows them.

#include "imaging/Limits.hpp"
#include "pelorin/previews/PixelImage.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/previews/ScreenImage.hpp"

#include <memory>
#include <new>

namespace pelorin {

namespace {

// Whether `kept` shows the same rendering as `request`: same source, recipe and original flag.
bool sameRendering(const Preview& kept, const PreviewRequest& request) {
  return kept.request.matchesSource(request) && kept.request.original == request.original &&
         kept.request.photo.recipe == request.photo.recipe;
}

} // namespace

QFuture<PreviewWorker::Region> PreviewWorker::renderRegion(PreviewRequest request, QRect rect,
                                                           ostrel::CancelToken token) {
  return executor_.submit(
      [this, request = std::move(request), rect, token = std::move(token)] {
        return renderRegionNow(request, rect, token);
      });
}

void PreviewWorker::releaseFullSize() {
  executor_.post([this]() noexcept {
    fullSource_.reset();
    fullRequest_.reset();
  });
}

ostrel::Renderer::PreviewSource& PreviewWorker::fullSource(const PreviewRequest& request) {
  if (!fullSource_ || !fullRequest_ || !fullRequest_->matchesSource(request)) {
    // One full-size original at a time: the old one goes before the new one is decoded.
    fullSource_.reset();
    fullRequest_.reset();
    fullSource_ =
        std::make_unique<ostrel::Renderer::PreviewSource>(
        request.photo, static_cast<int>(imaging::Limits::maxSide));
    fullRequest_ = request;
  }
  return *fullSource_;
}

void PreviewWorker::renderFullSize(const PreviewRequest& request, Preview& preview) {
  ostrel::Renderer::PreviewSource& source = fullSource(request);
  const ostrel::Recipe& recipe = request.photo.recipe;
  // Nothing is developed here: a raw is developed by the first region asked for.
  const ostrel::Size size = source.renderedSize(recipe);
  const ostrel::Size input = source.inputSize();
  preview.inputSize = QSizeF(input.width, input.height);
  preview.fullSize = QSize(static_cast<int>(size.width), static_cast<int>(size.height));
  if (lastLimited_ && sameRendering(*lastLimited_, request)) {
    preview.image = lastLimited_->image;
    preview.histogram = lastLimited_->histogram;
    return;
  }
  // A reduced decode of its own: cheap, and it leaves the kept original undeveloped.
  ostrel::Renderer::RenderedPreview standIn =
      ostrel::Renderer::renderPreview(request.photo, standInLimit);
  preview.image =
      imageOver(std::make_shared<const imaging::PixelBuffer>(std::move(standIn.image)));
  preview.histogram = histogram(preview.image, histogramLimit);
}

PreviewWorker::Region PreviewWorker::renderRegionNow(const PreviewRequest& request,
                                                     const QRect& rect,
                                                     const ostrel::CancelToken& token) {
  token.check();
  if (settings_.beforeRegion) {
    settings_.beforeRegion(request, rect);
  }
  token.check();
  Region region{rect, QImage()};
  try {
    imaging::PixelBuffer pixels = fullSource(request).renderRegion(
        request.photo.recipe,
        ostrel::Rect::make(rect.x(), rect.y(), rect.width(), rect.height()), token.stopToken());
    region.image =
        screenImage(imageOver(std::make_shared<const imaging::PixelBuffer>(std::move(pixels))),
                    QSize());
  } catch (const ostrel::Cancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw PreviewFailure(request, QString::fromUtf8("照片渲染失败"), false);
  } catch (const std::exception& error) {
    throw PreviewFailure(request, QString::fromUtf8(error.what()), false);
  }
  if (region.image.isNull()) {
    throw PreviewFailure(request, QString::fromUtf8("照片渲染失败"), false);
  }
  token.check();
  return region;
}

} // namespace pelorin
