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
// Each request is rendered as a draft (AdjustmentRenderer::Pass::draft: reduced for large
// sources, a raw's exposure, warmth and tint approximated on the kept linear source). The exact
// render of a draft that was not exact waits until the requests rest: only once `restDelay` has
// passed on the clock since the last submit, with no newer request, does the loop render the
// same request exactly and publish that frame in its place. Under a drag the loop therefore
// renders drafts only, and a camera raw is never developed again per step. An owner that makes
// the exact image itself after the same rest (the develop screen's full preview) turns the
// exact follow-up off.
//
// An owner that shows the frames fitted into an area of the screen names it (`setScreenArea`):
// every frame rendered from then on comes ready for painting there (AdjustmentFrame::screen).

#include "pelorin/kit/Clock.hpp"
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
  // What follows a draft that was not exact.
  enum class Refine {
    afterRest, // the exact render of the same request, once the requests rest
    never,     // nothing: the owner renders the exact image itself
  };

  struct Options {
    AdjustmentRenderer::Settings renderer{};
    // The clock of the rest; a SteadyClock when null.
    std::shared_ptr<Clock> clock{};
    Refine refine = Refine::afterRest;
  };

  // The exact render follows the last submit after this long without a further one.
  static constexpr std::chrono::milliseconds restDelay{120};

  explicit AdjustmentPreview(QObject* parent = nullptr);
  explicit AdjustmentPreview(Options options, QObject* parent = nullptr);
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
  // Where the frames are shown fitted, for the renders that start from now on; none: the frames
  // are not prepared for the screen.
  void setScreenArea(std::optional<ScreenArea> area) { screenArea_ = area; }

  // The latest successful frame; it names the request it shows, so a view can tell whether it
  // fits what is on screen.
  const std::optional<AdjustmentFrame>& frame() const { return frame_; }
  const std::optional<PreviewRequest>& pending() const { return pending_; }
  // Whether the render loop runs.
  bool isRendering() const { return running_.has_value(); }
  // Whether the exact render of the shown draft waits for the rest.
  bool isWaitingToRefine() const { return rest_.isPending(); }

  // This preview's renderer (the develop screen asks it to prepare a raw ahead of time).
  AdjustmentRenderer& renderer() { return *renderer_; }

Q_SIGNALS:
  void frameChanged();

private:
  // Starts the loop (with a new generation) when it is idle.
  void start();
  // Takes the next request (the pending one, else, once the requests rest, the exact render of
  // the draft shown last) and hands it to the renderer; with none, the loop ends, and a draft
  // still to be refined waits for the rest.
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
  std::shared_ptr<Clock> clock_;
  Refine refineMode_;
  std::optional<ScreenArea> screenArea_;
  // When the last request was submitted, and the wait for the rest after it.
  Clock::TimePoint submitted_{};
  Timer rest_;
  std::unique_ptr<AdjustmentRenderer> renderer_;
};

} // namespace pelorin
