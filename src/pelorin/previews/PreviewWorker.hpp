#pragma once

// The develop previews: the one worker that renders the current photo away from the GUI thread,
// with its histogram and capture line, remembers the latest limited previews, renders the
// neighbouring photos ahead of time, and reports every failure as a PreviewFailure saying
// whether the original is offline.
//
// `render` and `prefetch` run on the worker's own serial executor, one at a time, in the order
// they were asked: a long render delays the next request, and callers drop results that have
// gone stale. `cached` and `histogram` need no executor: the first reads only the thread-safe
// memory (the develop screen calls it while drawing), the second only its arguments.
//
//   QFuture<Preview> asked = PreviewWorker::shared().render(request, token);
//   Preview preview = co_await Async::take(std::move(asked), this);  // or PreviewFailure
//
// Rendering a request:
//  1. Cancelled → ostrel::Cancelled (never a PreviewFailure).
//  2. A limited request found in the memory is returned after the original is checked again, so
//     a remembered preview is never shown for an original that went missing or changed.
//  3. Otherwise Renderer::renderPreview at the limit; then the histogram (on a copy of at most
//     512 pixels) and the capture line (read again only when the source differs from the last
//     one's: a recipe change never rereads the file). A request without limit taken by region
//     (`byRegion`) renders no pixels of the full size: the original is decoded at full size and
//     kept for `renderRegion`, and the preview carries the full size, a stand-in image (the last
//     limited preview of the same rendering, else a reduced rendering) and the stand-in's
//     histogram.
//  4. Limited previews are remembered (at most 7 and 160 MiB; full-size ones never), then a
//     cancellation is reported; the preview stays remembered.
//  5. Any failure becomes a PreviewFailure with the error's text; `offline` is whether the
//     original check fails at that moment.
//
// Prefetching renders and remembers a neighbour's preview, reporting nothing: it skips photos
// without a stamp, photos already remembered and originals on volumes that are not local
// (network shares may stall), and ends quietly on any error or cancellation.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Geometry.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/previews/PreviewMemory.hpp"
#include "pelorin/previews/PreviewRequest.hpp"

#include <QFuture>
#include <QRect>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pelorin {

class PreviewWorker {
public:
  struct Settings {
    // Runs on the executor when a job begins its work, with the request it is about to serve:
    // a render after its first cancellation check, a prefetch once it has decided to render
    // (tests block here to fix the order of work). Empty: nothing.
    std::function<void(const PreviewRequest&)> beforeJob;
    // The same for a region job, with the region it renders (tests see and hold them). Empty:
    // nothing.
    std::function<void(const PreviewRequest&, const QRect&)> beforeRegion;
    // The mount table that tells local volumes from network ones.
    std::filesystem::path mountTable = "/proc/self/mountinfo";
  };

  PreviewWorker();
  explicit PreviewWorker(Settings settings);
  // Runs the jobs already queued (their callers may have cancelled them), then stops.
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // The application's one worker, made at first use; it lives for the whole run.
  static PreviewWorker& shared();

  // The remembered preview for the request, carrying `request` itself, or nothing. Requests
  // without a limit are never remembered. Any thread; never waits for the executor.
  std::optional<Preview> cached(const PreviewRequest& request) const;

  // The preview of the request, rendered on the executor. The future fails with PreviewFailure,
  // or with ostrel::Cancelled when `token` was cancelled.
  QFuture<Preview> render(PreviewRequest request, ostrel::CancelToken token = {});

  // The pixel size of the photo's original, upright, before its quarter turns and crop, read
  // from the file's header on the executor (the crop editor's geometry needs it). The future
  // fails with the original check's or the reader's OstrelError, or with ostrel::Cancelled.
  QFuture<ostrel::Size> originalSize(ostrel::Photo photo, ostrel::CancelToken token = {});

  // Renders and remembers the preview of a neighbouring photo ahead of time (with Recipe() in
  // place of its recipe when `original` is true, retry 0). The future always finishes without a
  // failure, once the prefetch has ended or been skipped.
  QFuture<void> prefetch(ostrel::Photo photo, int limit, bool original,
                         ostrel::CancelToken token = {});

  // One region of a full-size rendering, ready for the screen (screenImage).
  struct Region {
    QRect rect; // in the full rendering's pixels, top row first
    QImage image;
  };

  // The pixels of the request's full-size rendering (its limit is not looked at) inside `rect`,
  // rendered on the executor from the kept full-size original (decoded first when another
  // source is kept): the same pixels as that part of the whole rendering. The future fails with
  // PreviewFailure, or with ostrel::Cancelled when `token` was cancelled (also mid-render).
  QFuture<Region> renderRegion(PreviewRequest request, QRect rect,
                               ostrel::CancelToken token = {});

  // Lets go of the kept full-size original (on the executor, after the jobs already queued).
  void releaseFullSize();

  // The long side of the stand-in of a full-size preview when no limited preview of the same
  // rendering is at hand.
  static constexpr int standInLimit = 1536;

  // The histogram of the image on a copy at most `limit` pixels on the longer side; the worker
  // uses 512, the live preview 256. Any thread.
  static Histogram histogram(const QImage& image, int limit) { return histogramOf(image, limit); }

  // The longer side the worker's histograms are counted at.
  static constexpr int histogramLimit = 512;

  // The memory of limited previews (tests look at what it holds).
  PreviewMemory<Preview>& memory() { return memory_; }

private:
  Preview renderNow(const PreviewRequest& request, const ostrel::CancelToken& token);
  Preview renderFresh(const PreviewRequest& request, const ostrel::CancelToken& token);
  // The full-size preview of a request without limit: size, stand-in and histogram.
  void renderFullSize(const PreviewRequest& request, Preview& preview);
  Region renderRegionNow(const PreviewRequest& request, const QRect& rect,
                         const ostrel::CancelToken& token);
  // The kept full-size original of the request's source, decoded when another one is kept.
  ostrel::Renderer::PreviewSource& fullSource(const PreviewRequest& request);
  void prefetchNow(const PreviewRequest& request, const ostrel::CancelToken& token);
  QString captureInfo(const PreviewRequest& request);
  bool isLocalVolume(const std::string& path) const;

  Settings settings_;
  mutable PreviewMemory<Preview> memory_;
  // The capture line last computed and the request it was computed for (executor only).
  std::optional<std::pair<PreviewRequest, QString>> lastCapture_;
  // The original decoded at full size for the request it was made for (executor only), and the
  // last limited preview rendered or handed out for a render (not a prefetch): a full-size
  // preview's stand-in.
  std::unique_ptr<ostrel::Renderer::PreviewSource> fullSource_;
  std::optional<PreviewRequest> fullRequest_;
  std::optional<Preview> lastLimited_;
  // Last: destroyed (joined) first, while the members its jobs use still exist.
  SerialExecutor executor_;
};

} // namespace pelorin
