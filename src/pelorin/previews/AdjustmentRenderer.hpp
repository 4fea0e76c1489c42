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
// Camera raws develop exposure, warmth and tint inside the raw decoder, so an exact render of a
// step in those three re-develops the raw. A draft pass instead approximates them on the kept
// linear source (exposure as a gain, warmth and tint as a white-balance matrix through the
// camera's colours) and says so in `exact`; the live preview follows with the exact render once
// the drag rests. Every other step, and every step of a bitmap original, is exact in both passes.

#include "ostrel/base/Error.hpp"
#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/previews/PreviewRequest.hpp"

#include <QFuture>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Renderer {
class PreviewSource;
}

namespace pelorin {

// One rendered live frame.
struct AdjustmentFrame {
  PreviewRequest request; // what was rendered
  QImage image;           // 8-bit sRGB, the kept source's size
  Histogram histogram;    // counted on a copy of at most 256 pixels
  bool exact = true;      // false for a raw draft whose light was approximated
};

class AdjustmentRenderer {
public:
  // How a render may treat a raw's exposure, warmth and tint.
  enum class Pass {
    draft, // approximated on the kept source when only they changed since it was developed
    exact, // developed by the raw decoder
  };

  struct Settings {
    // Runs on the executor when a job begins its work, after its first cancellation check,
    // with the request it is about to serve (tests block here to fix the order of work).
    // Empty: nothing.
    std::function<void(const PreviewRequest&)> beforeJob;
  };

  // The largest long side a kept source is decoded at.
  static constexpr int sourceLimit = 2048;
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
  // ostrel::Cancelled when `token` was cancelled before the frame was made.
  QFuture<AdjustmentFrame> render(PreviewRequest request, ostrel::CancelToken token = {},
                                  Pass pass = Pass::exact);

  // Decodes and keeps the source for the request ahead of time (a raw is developed once, before
  // the first slider step), unless the kept source already serves it. Reports nothing: the
  // future finishes without a failure.
  QFuture<void> prepare(PreviewRequest request, ostrel::CancelToken token = {});

  // How many sources have been decoded so far (tests count the decodes).
  int sourcesMade() const { return sourcesMade_.load(); }

private:
  struct Input;
  AdjustmentFrame renderNow(const PreviewRequest& request, const ostrel::CancelToken& token,
                            Pass pass);
  ostrel::Renderer::PreviewSource* cachedSource(const PreviewRequest& request);
  ostrel::Renderer::PreviewSource& sourceFor(const PreviewRequest& request);

  Settings settings_;
  // The kept source and the request it was made for (executor only).
  std::unique_ptr<Input> input_;
  std::atomic<int> sourcesMade_ = 0;
  // Last: destroyed (joined) first, while the members its jobs use still exist.
  SerialExecutor executor_;
};

} // namespace pelorin
