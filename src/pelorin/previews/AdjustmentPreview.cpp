#include "pelorin/previews/AdjustmentPreview.hpp"

#include <QFutureWatcher>
#include <exception>

namespace pelorin {

AdjustmentPreview::AdjustmentPreview(QObject* parent) : AdjustmentPreview(Options{}, parent) {}

AdjustmentPreview::AdjustmentPreview(Options options, QObject* parent)
    : QObject(parent), clock_(std::move(options.clock)), refineMode_(options.refine),
      renderer_(std::make_unique<AdjustmentRenderer>(std::move(options.renderer))) {
  if (!clock_) {
    clock_ = std::make_shared<SteadyClock>();
  }
}

AdjustmentPreview::~AdjustmentPreview() {
  ++generation_;
  rest_.cancel();
  if (running_) {
    running_->request_stop();
  }
}

void AdjustmentPreview::submit(PreviewRequest request) {
  pending_ = std::move(request);
  submitted_ = clock_->now();
  // A newer request: the draft it makes starts a rest of its own.
  rest_.cancel();
  refine_.reset();
  start();
}

void AdjustmentPreview::cancel() {
  ++generation_;
  rest_.cancel();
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

void AdjustmentPreview::start() {
  if (running_) {
    return;
  }
  ++generation_;
  running_.emplace();
  renderNext();
}

void AdjustmentPreview::renderNext() {
  AdjustmentRenderer::Pass pass = AdjustmentRenderer::Pass::draft;
  PreviewRequest request;
  const Clock::Duration rested = clock_->now() - submitted_;
  if (pending_) {
    request = std::move(*pending_);
    pending_.reset();
  } else if (refine_ && rested >= restDelay) {
    request = std::move(*refine_);
    refine_.reset();
    pass = AdjustmentRenderer::Pass::exact;
  } else {
    running_.reset();
    if (refine_) {
      rest_ = clock_->schedule(restDelay - rested, this, [this] { start(); });
    }
    return;
  }
  auto* watcher = new QFutureWatcher<AdjustmentFrame>(this);
  const std::uint64_t run = generation_;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
    // Taking the result makes the future unfinished again, and the render's promise, dropped
    // on its worker afterwards, finishes it once more: only the first report counts.
    watcher->disconnect();
    watcher->deleteLater();
    rendered(run, watcher->future());
  });
  watcher->setFuture(renderer_->render(
      std::move(request), ostrel::CancelToken(running_->get_token()), pass, screenArea_));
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
    // Only the draft of the newest request is refined; one rendered before a later submit is
    // replaced by that request's own draft.
    if (!frame->exact && !pending_ && refineMode_ == Refine::afterRest) {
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
