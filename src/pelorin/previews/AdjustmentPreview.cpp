#include "pelorin/previews/AdjustmentPreview.hpp"

#include <QFutureWatcher>
#include <exception>

namespace pelorin {

AdjustmentPreview::AdjustmentPreview(QObject* parent)
    : AdjustmentPreview(AdjustmentRenderer::Settings{}, parent) {}

AdjustmentPreview::AdjustmentPreview(AdjustmentRenderer::Settings settings, QObject* parent)
    : QObject(parent), renderer_(std::make_unique<AdjustmentRenderer>(std::move(settings))) {}

AdjustmentPreview::~AdjustmentPreview() {
  ++generation_;
  if (running_) {
    running_->request_stop();
  }
}

void AdjustmentPreview::submit(PreviewRequest request) {
  pending_ = std::move(request);
  if (running_) {
    return;
  }
  ++generation_;
  running_.emplace();
  renderNext();
}

void AdjustmentPreview::cancel() {
  ++generation_;
  if (running_) {
    running_->request_stop();
    running_.reset();
  }
  pending_.reset();
  refine_.reset();
  if (frame_) {
    frame_.reset();
    Q_EMIT frameChanged();
  }
}

void AdjustmentPreview::renderNext() {
  AdjustmentRenderer::Pass pass = AdjustmentRenderer::Pass::draft;
  PreviewRequest request;
  if (pending_) {
    request = std::move(*pending_);
    pending_.reset();
  } else if (refine_) {
    request = std::move(*refine_);
    pass = AdjustmentRenderer::Pass::exact;
  } else {
    running_.reset();
    return;
  }
  refine_.reset();
  auto* watcher = new QFutureWatcher<AdjustmentFrame>(this);
  const std::uint64_t run = generation_;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
    // Taking the result makes the future unfinished again, and the render's promise, dropped
    // on its worker afterwards, finishes it once more: only the first report counts.
    watcher->disconnect();
    watcher->deleteLater();
    rendered(run, watcher->future());
  });
  watcher->setFuture(
      renderer_->render(std::move(request), ostrel::CancelToken(running_->get_token()), pass));
}

void AdjustmentPreview::rendered(std::uint64_t run, QFuture<AdjustmentFrame> future) {
  if (run != generation_) {
    return; // cancelled meanwhile: nothing is published
  }
  std::optional<AdjustmentFrame> frame;
  try {
    future.waitForFinished(); // finished: rethrows the render's failure
    if (future.resultCount() > 0) {
      frame = future.takeResult();
    }
  } catch (const std::exception&) {
    // A failed render leaves the previous frame; the loop goes on.
  }
  if (frame) {
    if (!frame->exact) {
      refine_ = frame->request;
    }
    publish(std::move(*frame));
    if (run != generation_) {
      return; // an observer cancelled (and perhaps started another loop)
    }
  }
  renderNext();
}

void AdjustmentPreview::publish(AdjustmentFrame frame) {
  frame_ = std::move(frame);
  Q_EMIT frameChanged();
}

} // namespace pelorin
