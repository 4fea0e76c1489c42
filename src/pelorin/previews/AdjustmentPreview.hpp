#pragma once

// The live adjustment preview: while the user drags a develop slider or a crop handle, the
// canvas follows every step with a frame rendered from a kept decoded copy of the original,
// faster than a full develop preview. A model on the GUI thread; the develop screen owns two
// (the adjustments and the crop editor's preview), each with its own renderer.
//
// `submit` makes a request the pending one, replacing any pending request, and starts the render
// loop when it is idle: at most one render runs and at most one request waits, so under a fast
// drag only the latest request is rendered, never a backlog. Each successful frame is published
// as `frame` (frameChanged); a failed render leaves the previous frame in place and the loop goes
// on. `cancel` stops the loop, drops the pending request and clears the frame; a render still
// running is never published.
//
// Each request is first rendered as a draft (AdjustmentRenderer::Pass::draft: reduced for large
// sources, a raw's exposure, warmth and tint approximated); when the draft was not exact and no
// newer request is waiting, the loop renders the same request exactly and publishes that frame
// in its place.

#include "pelorin/previews/AdjustmentRenderer.hpp"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelorin {

class AdjustmentPreview : public QObject {
  Q_OBJECT

public:
  explicit AdjustmentPreview(QObject* parent = nullptr);
  explicit AdjustmentPreview(AdjustmentRenderer::Settings settings, QObject* parent = nullptr);
  // Cancels the loop; the renderer finishes the render in progress before it goes.
  ~AdjustmentPreview() override;
  AdjustmentPreview(const AdjustmentPreview&) = delete;
  AdjustmentPreview& operator=(const AdjustmentPreview&) = delete;

  // Makes `request` the one waiting to be rendered and starts the loop if none runs. Returns at
  // once.
  void submit(PreviewRequest request);
  // Stops the loop, drops the pending request and clears the frame (frameChanged only when a
  // frame was shown).
  void cancel();

  // The latest successful frame; it names the request it shows, so a view can tell whether it
  // fits what is on screen.
  const std::optional<AdjustmentFrame>& frame() const { return frame_; }
  const std::optional<PreviewRequest>& pending() const { return pending_; }
  // Whether the render loop runs.
  bool isRendering() const { return running_.has_value(); }

  // This preview's renderer (the develop screen asks it to prepare a raw ahead of time).
  AdjustmentRenderer& renderer() { return *renderer_; }

Q_SIGNALS:
  void frameChanged();

private:
  // Takes the next request (the pending one, else the exact render of the draft shown last) and
  // hands it to the renderer; with none, the loop ends.
  void renderNext();
  void rendered(std::uint64_t run, QFuture<AdjustmentFrame> future);
  void publish(AdjustmentFrame frame);

  std::optional<AdjustmentFrame> frame_;
  std::optional<PreviewRequest> pending_;
  // The request of the last frame when it was a draft that was not exact.
  std::optional<PreviewRequest> refine_;
  // The running loop: its cancellation, handed to every render, and the number of loops started
  // or cancelled so far, which lets the answer of a cancelled loop's render be dropped.
  std::optional<std::stop_source> running_;
  std::uint64_t generation_ = 0;
  std::unique_ptr<AdjustmentRenderer> renderer_;
};

} // namespace pelorin
