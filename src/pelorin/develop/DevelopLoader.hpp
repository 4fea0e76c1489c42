#pragma once

// Fills the develop screen with images: the full render of the current request from the preview
// worker, a fast draft from the screen's live adjustment preview while that render waits, a
// cached image while a photo's first render is pending, the loading indicator when a render is
// slow, failures, and renders of the neighbouring photos ahead of time.
//
// The screen calls `request` whenever its preview request changes (PreviewRequest equality: the
// source, the recipe, the limit, retry and the original flag) and `seekFallback` whenever the
// fallback key changes; each cancels the task it started before, so at most one load, one
// indicator wait and one fallback search run. Every result is checked against the load that
// asked for it (its token and the generation counter) before it is kept, so results of
// superseded requests are dropped.
//
// A load (`request`):
//  1. The generation goes up by one; the loading indicator's request is cleared; a preview of
//     another original is dropped.
//  2. When the shown preview differs from the request only by its recipe (a slider step), the
//     request goes to the live preview as a draft at once and the full render waits 0.12 s
//     without a further change (a newer request cancels the wait). Otherwise the live preview is
//     cancelled, its renderer prepares the request's drafts (`prepareDrafts`) and the render
//     starts at once.
//  3. The preview worker renders; a success replaces the preview and clears the failure, a
//     PreviewFailure clears the preview and is kept; either cancels the live preview.
//  4. After a fitted render, 0.065 s later, the neighbours are rendered ahead, one at a time,
//     with the same limit and original flag. Full-size renders are not followed by prefetching.
// The indicator task sets `delayed` when the exact preview has not come 0.24 s after the request.
// The fallback search reads the thumbnail file of the request's photo (and, for an unedited
// photo whose original is there, makes the thumbnail) into `draft`.
//
// Waits run on the injected clock. Changes are announced with `changed`, once per turn of the
// event loop.

#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/kit/CoalescedSignal.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/previews/AdjustmentPreview.hpp"
#include "pelorin/previews/ImageKey.hpp"
#include "pelorin/previews/PreviewRequest.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace pelorin {

class PreviewCache;
class PreviewWorker;
template <class T> class PreviewMemory;

// A cached image standing in for a photo whose preview is pending, and the key it was found for.
struct FallbackImage {
  ImageKey key;
  QImage image;
};

class DevelopLoader : public QObject {
  Q_OBJECT

public:
  struct Services {
    std::shared_ptr<Clock> clock;
    PreviewWorker* worker = nullptr;             // the application's worker when null
    PreviewCache* cache = nullptr;               // the application's thumbnail cache when null
    PreviewMemory<QImage>* thumbnails = nullptr; // the application's thumbnail memory when null
  };

  // The full render follows a recipe change after this long without a further change.
  static constexpr std::chrono::milliseconds renderDelay{120};
  // The loading indicator shows after this long without the exact preview.
  static constexpr std::chrono::milliseconds indicatorDelay{240};
  // Neighbours are rendered ahead this long after a fitted render.
  static constexpr std::chrono::milliseconds prefetchDelay{65};

  explicit DevelopLoader(Services services, QObject* parent = nullptr);
  // Cancels every task and both live previews.
  ~DevelopLoader() override;

  // The last full render accepted.
  const std::optional<Preview>& preview() const { return preview_; }
  // The failure of the last load that failed.
  const std::optional<PreviewFailure>& failure() const { return failure_; }
  // The request whose render has been pending for 0.24 s.
  const std::optional<PreviewRequest>& delayed() const { return delayed_; }
  // A thumbnail found by the fallback search.
  const std::optional<FallbackImage>& draft() const { return draft_; }
  int generation() const { return generation_; }
  // The preview worker the loads run on (the crop editor reads the original's size there too).
  PreviewWorker& worker() const { return *services_.worker; }

  // The drafts of recipe changes, and the crop editor's live preview.
  AdjustmentPreview& adjustments() { return *adjustments_; }
  AdjustmentPreview& cropPreview() { return *cropPreview_; }
  const AdjustmentPreview& adjustments() const { return *adjustments_; }
  const AdjustmentPreview& cropPreview() const { return *cropPreview_; }

  // The screen's request changed: restarts the load (prefetching `neighbors` after a fitted
  // render) and the indicator wait, which does nothing when `exactShown` (the preview on screen
  // was made for exactly this request).
  void request(const PreviewRequest& request, std::vector<ostrel::Photo> neighbors,
               bool exactShown);
  // The fallback key changed: restarts the fallback search, which does nothing when an image is
  // on screen already (`haveImage`: a shown preview or a fallback image).
  void seekFallback(const PreviewRequest& request, bool haveImage);
  // The cached image standing in for the request, looked up without waiting: the worker's
  // remembered preview at the fit limit, the thumbnail memory, then `draft` when it was found
  // for this request's photo and recipe.
  std::optional<QImage> fallback(const PreviewRequest& request, int fitLimit) const;
  // Decodes the request's original into the live preview's renderer ahead of the first change
  // (a camera raw is developed once, before the drag).
  void warmUp(const PreviewRequest& request);
  // Prepares the live preview's renderer for the drafts of a fitted request (nothing for the
  // original or a full-size request): every load that is not a recipe edit calls it, so a photo
  // is prepared while it opens, on the renderer's thread, and its first slider step costs what
  // the later ones do.
  void prepareDrafts(const PreviewRequest& request);
  // The screen went away: every task and both live previews are cancelled, and the drafts'
  // renderer lets go of its source.
  void stop();

Q_SIGNALS:
  void changed();

private:
  static QCoro::Task<> load(QPointer<DevelopLoader> self, std::shared_ptr<Clock> clock,
                            ostrel::CancelToken token, PreviewRequest request,
                            std::vector<ostrel::Photo> neighbors);
  static QCoro::Task<> prefetch(QPointer<DevelopLoader> self, std::shared_ptr<Clock> clock,
                                ostrel::CancelToken token, PreviewRequest request,
                                std::vector<ostrel::Photo> neighbors);
  static QCoro::Task<> watchDelay(QPointer<DevelopLoader> self, std::shared_ptr<Clock> clock,
                                  ostrel::CancelToken token, PreviewRequest request);
  static QCoro::Task<> seek(QPointer<DevelopLoader> self, ostrel::CancelToken token,
                            PreviewRequest request);
  void accept(Preview preview);
  void reject(const PreviewFailure& failure);
  // Cancels the task in `slot` and starts a new handle there.
  static std::shared_ptr<TaskHandle> restart(std::shared_ptr<TaskHandle>& slot);

  Services services_;
  std::optional<Preview> preview_;
  std::optional<PreviewFailure> failure_;
  std::optional<PreviewRequest> delayed_;
  std::optional<FallbackImage> draft_;
  int generation_ = 0;
  std::unique_ptr<AdjustmentPreview> adjustments_;
  std::unique_ptr<AdjustmentPreview> cropPreview_;
  std::shared_ptr<TaskHandle> loading_;
  std::shared_ptr<TaskHandle> waiting_;
  std::shared_ptr<TaskHandle> seeking_;
  CoalescedSignal notice_;
};

} // namespace pelorin
