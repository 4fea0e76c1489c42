#include "pelorin/previews/PreviewWorker.hpp"

#include "ostrel/base/MountTable.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/previews/CaptureLine.hpp"
#include "pelorin/previews/PixelImage.hpp"

#include <memory>
#include <new>

namespace pelorin {

namespace {

// Whether the original is missing or changed right now.
bool isOffline(const ostrel::Photo& photo) {
  try {
    photo.checkOriginal();
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// A failure of the request with the error's text; `offline` is decided afresh.
PreviewFailure failureOf(const PreviewRequest& request, const std::exception& error) {
  return PreviewFailure(request, QString::fromUtf8(error.what()), isOffline(request.photo));
}

} // namespace

PreviewWorker::PreviewWorker() : PreviewWorker(Settings{}) {}

PreviewWorker::PreviewWorker(Settings settings)
    : settings_(std::move(settings)), memory_(developPreviewLimits), executor_("preview-worker") {}

PreviewWorker::~PreviewWorker() = default;

PreviewWorker& PreviewWorker::shared() {
  static PreviewWorker worker;
  return worker;
}

std::optional<Preview> PreviewWorker::cached(const PreviewRequest& request) const {
  if (!request.limit) {
    return std::nullopt;
  }
  std::optional<Preview> remembered = memory_.value(ImageKey(request.photo, request.limit));
  if (remembered) {
    remembered->request = request;
  }
  return remembered;
}

QFuture<Preview> PreviewWorker::render(PreviewRequest request, ostrel::CancelToken token) {
  return executor_.submit([this, request = std::move(request), token = std::move(token)] {
    return renderNow(request, token);
  });
}

QFuture<ostrel::Size> PreviewWorker::originalSize(ostrel::Photo photo, ostrel::CancelToken token) {
  return executor_.submit([photo = std::move(photo), token = std::move(token)] {
    token.check();
    return ostrel::Renderer::originalSize(photo);
  });
}

QFuture<void> PreviewWorker::prefetch(ostrel::Photo photo, int limit, bool original,
                                      ostrel::CancelToken token) {
  if (original) {
    photo.recipe = ostrel::Recipe();
  }
  PreviewRequest request{std::move(photo), limit, 0, original};
  return executor_.submit([this, request = std::move(request), token = std::move(token)] {
    prefetchNow(request, token);
  });
}

Preview PreviewWorker::renderNow(const PreviewRequest& request, const ostrel::CancelToken& token) {
  token.check();
  if (settings_.beforeJob) {
    settings_.beforeJob(request);
  }
  if (fullRequest_ && !fullRequest_->matchesSource(request)) {
    // Another photo is shown: its full-size original is let go (it is large).
    fullSource_.reset();
    fullRequest_.reset();
  }
  if (std::optional<Preview> remembered = cached(request)) {
    try {
      request.photo.checkOriginal();
    } catch (const std::exception& error) {
      throw failureOf(request, error);
    }
    lastLimited_ = remembered;
    return std::move(*remembered);
  }
  Preview preview = renderFresh(request, token);
  if (request.limit) {
    // The shown photo's, not a neighbour's rendered ahead: a zoom's stand-in.
    lastLimited_ = preview;
  }
  return preview;
}

Preview PreviewWorker::renderFresh(const PreviewRequest& request,
                                   const ostrel::CancelToken& token) {
  Preview preview;
  try {
    if (!request.limit && request.byRegion) {
      renderFullSize(request, preview);
    } else {
      ostrel::Renderer::RenderedPreview rendered =
          ostrel::Renderer::renderPreview(request.photo, request.limit);
      preview.image =
          imageOver(std::make_shared<const imaging::PixelBuffer>(std::move(rendered.image)));
      preview.inputSize = QSizeF(rendered.inputSize.width, rendered.inputSize.height);
    }
  } catch (const ostrel::Cancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw failureOf(request, ostrel::OstrelError("照片渲染失败"));
  } catch (const std::exception& error) {
    throw failureOf(request, error);
  }
  if (!request.limit) {
    token.check();
  }
  preview.request = request;
  if (!preview.fullSize) {
    // A full-size preview by region brought its stand-in's histogram.
    preview.histogram = histogram(preview.image, histogramLimit);
  }
  preview.captureInfo = captureInfo(request);
  if (request.limit) {
    memory_.insert(preview, ImageKey(request.photo, request.limit), imageCost(preview.image));
  }
  token.check();
  return preview;
}

void PreviewWorker::prefetchNow(const PreviewRequest& request, const ostrel::CancelToken& token) {
  if (token.cancelled() || !request.photo.stamp || cached(request) ||
      !isLocalVolume(request.photo.path) || token.cancelled()) {
    return;
  }
  if (settings_.beforeJob) {
    settings_.beforeJob(request);
  }
  try {
    renderFresh(request, token);
  } catch (...) {
    // A neighbour that cannot be rendered now is rendered, or reported, when it is shown.
  }
}

QString PreviewWorker::captureInfo(const PreviewRequest& request) {
  if (lastCapture_ && request.matchesSource(lastCapture_->first)) {
    return lastCapture_->second;
  }
  QString line = captureLineOf(request.photo.url());
  lastCapture_.emplace(request, line);
  return line;
}

bool PreviewWorker::isLocalVolume(const std::string& path) const {
  // A volume that cannot be told (no mount table, or no such file) is not taken as local: the
  // prefetch would only wait on it.
  // The mount is judged before the file is looked at, so a stalled share is never touched.
  const ostrel::MountTable mounts = ostrel::MountTable::read(settings_.mountTable);
  if (mounts.mounts().empty() || !mounts.isLocal(path)) {
    return false;
  }
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

} // namespace pelorin
