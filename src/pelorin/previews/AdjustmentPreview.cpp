#include "pelorin/previews/AdjustmentPreview.hpp"

namespace pelorin {

AdjustmentPreview::AdjustmentPreview(QObject* parent)
    : AdjustmentPreview(AdjustmentRenderer::Settings{}, parent) {}

AdjustmentPreview::AdjustmentPreview(AdjustmentRenderer::Settings settings, QObject* parent)
    : QObject(parent), renderer_(std::make_unique<AdjustmentRenderer>(std::move(settings))) {}

AdjustmentPreview::~AdjustmentPreview() {
  if (task_) {
    task_->cancel();
  }
}

void AdjustmentPreview::submit(PreviewRequest request) {
  pending_ = std::move(request);
  if (task_) {
    return;
  }
  auto task = std::make_shared<TaskHandle>();
  task_ = task;
  task->run(loop(this, task));
}

void AdjustmentPreview::cancel() {
  if (task_) {
    task_->cancel();
    task_.reset();
  }
  pending_.reset();
  if (frame_) {
    frame_.reset();
    Q_EMIT frameChanged();
  }
}

void AdjustmentPreview::publish(AdjustmentFrame frame) {
  frame_ = std::move(frame);
  Q_EMIT frameChanged();
}

QCoro::Task<> AdjustmentPreview::loop(QPointer<AdjustmentPreview> self,
                                      std::shared_ptr<TaskHandle> task) {
  // A raw draft shown last, to be replaced by its exact frame when nothing newer waits.
  std::optional<PreviewRequest> refine;
  while (true) {
    if (task->isCancelled() || self.isNull()) {
      co_return;
    }
    AdjustmentRenderer::Pass pass = AdjustmentRenderer::Pass::draft;
    PreviewRequest request;
    if (self->pending_) {
      request = std::move(*self->pending_);
      self->pending_.reset();
    } else if (refine) {
      request = std::move(*refine);
      pass = AdjustmentRenderer::Pass::exact;
    } else {
      self->task_.reset();
      co_return;
    }
    refine.reset();
    std::optional<AdjustmentFrame> frame;
    try {
      auto rendered = self->renderer_->render(request, task->token(), pass);
      frame = co_await Async::take(std::move(rendered), self.data());
    } catch (const std::exception&) {
      // A failed render leaves the previous frame; cancellation is checked below.
    }
    if (task->isCancelled() || self.isNull()) {
      co_return;
    }
    if (frame) {
      if (!frame->exact) {
        refine = frame->request;
      }
      self->publish(std::move(*frame));
    }
  }
}

} // namespace pelorin
