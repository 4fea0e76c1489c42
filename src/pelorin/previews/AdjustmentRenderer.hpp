#pragma once

// The renderer behind one live adjustment preview: it keeps one decoded, size-limited copy of an
// original (a Renderer::PreviewSource, at most 2048 pixels on the long side) and re-renders only
// the recipe on it, so a slider step costs a render of the recipe, not a decode of the file.
// Its work runs on its own serial executor, independent of the preview worker and of the other
// live preview; the kept source belongs to that executor alone.
//
// The kept source serves a request when it was made for the same original (same photo id, path
// and stamp) with the same original flag, retry and limit; the recipes may differ. Otherwise the
// old source is freed first and a new one decoded at min(limit, 2048) (2048 without a limit),
// so at most one decoded source is held.
//
// Drafts: under a drag a step must be quick, and a render of the full recipe at 2048 pixels is
// not (the develop steps cost about as much as in a full render, whose decode is the smaller
// part). The draft pass therefore renders a source larger than `draftLimit` on a reduced copy
// kept with it, and for camera raws, which develop exposure, warmth and tint inside the raw
// decoder (an exact step in those re-develops the raw), it approximates these three on the kept
// linear source (exposure as a gain, warmth and tint as a white-balance matrix through the
// camera's colours). A draft says so with `exact` false; the live preview follows with the
// exact render of the same request once the drag rests. The exact pass always renders as
// described above.
//
// Preparing: the develop screen asks the renderer to prepare a photo as it opens, so the first
// slider step finds what the later ones find (the decoded source, a raw's development, the
// reduced draft copy, the engine's tables) and costs what they cost. A step that arrives while
// the preparation runs waits behind it on the executor and uses its source; nothing is decoded
// twice. A camera raw's decode is the slowest part, so while it runs a picture made already
// stands in for drafts: the unedited photo's exact preview once the screen shows it, before that
// the raw's embedded preview (read on a second thread, `quick_`, in a few milliseconds). Those
// quick drafts are never exact, and the exact render follows as for any draft.
//
// A render asked for with a screen area also makes the frame ready for painting there
// (`AdjustmentFrame::screen`, see ScreenImage.hpp), on the executor, while the histogram is
// counted alongside: the GUI thread then paints the frame as it comes, with no conversion or
// resampling of its own between the render and the screen.

#include "ostrel/base/Error.hpp"
#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/previews/PreviewRequest.hpp"
#include "pelorin/previews/ScreenImage.hpp"

#include <QFuture>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace imaging {
struct PixelBuffer;
}
namespace ostrel::Renderer {
class PreviewSource;
}

namespace pelorin {

// One rendered live frame.
struct AdjustmentFrame {
  PreviewRequest request; // what was rendered
  QImage image;           // 8-bit sRGB, the kept source's size
  Histogram histogram;    // counted on a copy of at most 256 pixels
  bool exact = true;      // false for a draft: reduced, or a raw's light approximated
  // `image` ready for the screen area the render was asked for (fitted into it, in the screen's
  // format, carrying its device pixel ratio); null when none was given.
  QImage screen;
};

class AdjustmentRenderer {
public:
  // How faithful a render must be.
  enum class Pass {
    draft, // reduced above draftLimit; a raw's light approximated on the kept source
    exact, // at the source's size, a raw's light developed by the raw decoder
  };

  struct Settings {
    // Runs on the executor when a job begins its work, after its first cancellation check,
    // with the request it is about to serve (tests block here to fix the order of work).
    // Empty: nothing.
    std::function<void(const PreviewRequest&)> beforeJob;
  };

  // The largest long side a kept source is decoded at.
  static constexpr int sourceLimit = 2048;
  // The long side a draft is rendered at when the kept source is larger: a quarter of the
  // pixels of a 2048-pixel source, so a step under a drag stays interactive.
  static constexpr int draftLimit = 1024;
  // The longer side live histograms are counted at.
  static constexpr int histogramLimit = 256;

  AdjustmentRenderer();
  explicit AdjustmentRenderer(Settings settings);
  // Runs the jobs already queued, then stops.
  ~AdjustmentRenderer();
  AdjustmentRenderer(const AdjustmentRenderer&) = delete;
  AdjustmentRenderer& operator=(const AdjustmentRenderer&) = delete;

  // The frame of the request, rendered on the executor with the kept source (decoded first when
  // the kept one cannot serve it). The future fails with the renderer's OstrelError, or with
  // ostrel::Cancelled when `token` was cancelled before the frame was made. With `screen`, the
  // frame is also made ready for painting fitted into that area.
  QFuture<AdjustmentFrame> render(PreviewRequest request, ostrel::CancelToken token = {},
                                  Pass pass = Pass::exact,
                                  std::optional<ScreenArea> screen = std::nullopt);

  // Prepares on the executor what the first draft step of the request would otherwise build:
  // decodes and keeps the source (a raw developed once), makes its reduced draft copy and
  // renders one draft of the request's recipe, unless the kept source already serves it. A
  // render asked for meanwhile queues behind the preparation and uses its source. For a camera
  // raw, its embedded preview is read at the same time on a thread of its own: while the
  // preparation runs, draft renders of the request come from that preview (quick drafts, never
  // exact). Reports nothing: the future finishes without a failure.
  QFuture<void> prepare(PreviewRequest request, ostrel::CancelToken token = {});

  // The exact preview of the request as the screen shows it: when the request is the unedited
  // photo and its preparation still runs, quick drafts come from this picture (our own
  // development, already made) in place of the raw's embedded preview. Nothing otherwise.
  void offerShown(const PreviewRequest& request, const QImage& image);

  // Drops the kept source, the quick drafts' preview and the preparation once the jobs queued
  // before have run (the photo or the screen was closed).
  void release();

  // How many sources have been decoded so far (tests count the decodes).
  int sourcesMade() const { return sourcesMade_.load(); }
  // How many draft frames came from a raw's embedded preview so far.
  int quickDraftsMade() const { return quickDraftsMade_.load(); }
  // Finishes once the embedded preview the last `prepare` asked for has been read, or found
  // missing (tests wait for it).
  QFuture<void> quickDraftsSettled();

  // The shortest long side an embedded preview must have to stand in for a raw's draft.
  static constexpr int quickDraftMinimum = draftLimit / 2;

private:
  struct Input;
  struct Preparation;
  // Whether the kept source of `kept` serves `request` (same original, flag, retry and limit).
  static bool sameSource(const PreviewRequest& kept, const PreviewRequest& request);
  // Whether a draft of the request comes from the embedded preview (GUI thread).
  bool quickServes(const PreviewRequest& request) const;
  AdjustmentFrame frameOf(const PreviewRequest& request, imaging::PixelBuffer pixels, bool exact,
                          const std::optional<ScreenArea>& screen) const;
  AdjustmentFrame renderNow(const PreviewRequest& request, const ostrel::CancelToken& token,
                            Pass pass, const std::optional<ScreenArea>& screen);
  ostrel::Renderer::PreviewSource* cachedSource(const PreviewRequest& request);
  ostrel::Renderer::PreviewSource& sourceFor(const PreviewRequest& request);

  Settings settings_;
  // The kept source and the request it was made for (executor only).
  std::unique_ptr<Input> input_;
  std::atomic<int> sourcesMade_ = 0;
  std::atomic<int> quickDraftsMade_ = 0;
  // The latest preparation asked for (GUI thread; its flags are set by the jobs).
  std::shared_ptr<Preparation> preparation_;
  // The embedded preview of the prepared raw (quick executor only).
  std::unique_ptr<Input> quickInput_;
  // Last: destroyed (joined) first, while the members their jobs use still exist; the quick
  // drafts' thread first of all, since its jobs may hand work to the executor.
  SerialExecutor executor_;
  SerialExecutor quick_;
};

} // namespace pelorin
