#include "pelorin/develop/DevelopLoader.hpp"

#include "pelorin/develop/DevelopRules.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/previews/PreviewWorker.hpp"

namespace pelorin {

using ostrel::Photo;

DevelopLoader::DevelopLoader(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), notice_(this, [this] { Q_EMIT changed(); }) {
  if (services_.worker == nullptr) {
    services_.worker = &PreviewWorker::shared();
  }
  if (services_.cache == nullptr) {
    services_.cache = &PreviewCache::shared();
  }
  if (services_.thumbnails == nullptr) {
    services_.thumbnails = &PreviewCache::memory();
  }
  if (!services_.clock) {
    services_.clock = std::make_shared<SteadyClock>();
  }
  // The full render from the worker is the exact image of a recipe edit, after the same rest:
  // the drafts are not refined. The crop editor has no other exact image.
  adjustments_ = std::make_unique<AdjustmentPreview>(AdjustmentPreview::Options{
      .clock = services_.clock, .refine = AdjustmentPreview::Refine::never});
  cropPreview_ =
      std::make_unique<AdjustmentPreview>(AdjustmentPreview::Options{.clock = services_.clock});
}

DevelopLoader::~DevelopLoader() {
  stop();
}

std::shared_ptr<TaskHandle> DevelopLoader::restart(std::shared_ptr<TaskHandle>& slot) {
  if (slot) {
    slot->cancel();
  }
  slot = std::make_shared<TaskHandle>();
  return slot;
}

void DevelopLoader::request(const PreviewRequest& request, std::vector<Photo> neighbors,
                            bool exactShown) {
  const std::shared_ptr<TaskHandle> load = restart(loading_);
  load->run(
      DevelopLoader::load(this, services_.clock, load->token(), request, std::move(neighbors)));
  const std::shared_ptr<TaskHandle> wait = restart(waiting_);
  if (!exactShown) {
    wait->run(watchDelay(this, services_.clock, wait->token(), request));
  }
}

void DevelopLoader::seekFallback(const PreviewRequest& request, bool haveImage) {
  const std::shared_ptr<TaskHandle> search = restart(seeking_);
  if (!haveImage) {
    search->run(seek(this, search->token(), request));
  }
}

void DevelopLoader::stop() {
  for (const std::shared_ptr<TaskHandle>* task : {&loading_, &waiting_, &seeking_}) {
    if (*task) {
      (*task)->cancel();
    }
  }
  adjustments_->cancel();
  cropPreview_->cancel();
  adjustments_->renderer().release();
}

QCoro::Task<> DevelopLoader::load(QPointer<DevelopLoader> self, std::shared_ptr<Clock> clock,
                                  ostrel::CancelToken token, PreviewRequest request,
                                  std::vector<Photo> neighbors) {
  // Nobody awaits this task: it catches everything, and touches the loader only while the
  // loader exists and the load is current.
  if (!self || token.cancelled()) {
    co_return;
  }
  const int generation = ++self->generation_;
  self->delayed_.reset();
  if (self->preview_ && !self->preview_->request.matchesSource(request)) {
    self->preview_.reset();
  }
  self->notice_.post();
  try {
    if (self->preview_ && isRecipeEdit(self->preview_->request, request)) {
      // A recipe change of the photo on screen: the draft shows it now, the full render follows
      // once the drag rests.
      self->adjustments_->submit(request);
      if (!co_await clock->sleep(renderDelay, token) || !self) {
        co_return;
      }
    } else {
      self->adjustments_->cancel();
      self->prepareDrafts(request);
    }
    QFuture<Preview> rendering = self->services_.worker->render(request, token);
    Preview preview = co_await Async::take(std::move(rendering), self.data());
    if (!self || token.cancelled() || self->generation_ != generation) {
      co_return;
    }
    self->accept(std::move(preview));
  } catch (const PreviewFailure& failure) {
    if (self && !token.cancelled() && self->generation_ == generation) {
      self->reject(failure);
    }
    co_return;
  } catch (...) {
    // Cancelled: a newer request took over.
    co_return;
  }
  // Only fitted renders are followed by renders of the neighbours.
  if (request.limit) {
    co_await prefetch(self, std::move(clock), std::move(token), std::move(request),
                      std::move(neighbors));
  }
}

QCoro::Task<> DevelopLoader::prefetch(QPointer<DevelopLoader> self, std::shared_ptr<Clock> clock,
                                      ostrel::CancelToken token, PreviewRequest request,
                                      std::vector<Photo> neighbors) {
  if (!co_await clock->sleep(prefetchDelay, token)) {
    co_return;
  }
  for (Photo& neighbor : neighbors) {
    if (!self || token.cancelled()) {
      co_return;
    }
    QFuture<void> ahead = self->services_.worker->prefetch(std::move(neighbor), *request.limit,
                                                           request.original, token);
    try {
      co_await Async::take(std::move(ahead), self.data());
    } catch (...) {
      co_return;
    }
  }
}

void DevelopLoader::accept(Preview preview) {
  adjustments_->cancel();
  preview_ = std::move(preview);
  // While the drafts' source is still being made, the first steps are drawn from this picture.
  adjustments_->renderer().offerShown(preview_->request, preview_->image);
  failure_.reset();
  notice_.post();
}

void DevelopLoader::reject(const PreviewFailure& failure) {
  adjustments_->cancel();
  preview_.reset();
  failure_ = failure;
  notice_.post();
}

QCoro::Task<> DevelopLoader::watchDelay(QPointer<DevelopLoader> self, std::shared_ptr<Clock> clock,
                                        ostrel::CancelToken token, PreviewRequest request) {
  // An interrupted wait goes on to the checks, which a cancelled one fails.
  co_await clock->sleep(indicatorDelay, token);
  if (!self || token.cancelled()) {
    co_return;
  }
  if (self->preview_ && self->preview_->request == request) {
    co_return;
  }
  self->delayed_ = std::move(request);
  self->notice_.post();
}

QCoro::Task<> DevelopLoader::seek(QPointer<DevelopLoader> self, ostrel::CancelToken token,
                                  PreviewRequest request) {
  try {
    ImageKey key = fallbackKey(request);
    PreviewCache& cache = *self->services_.cache;
    QFuture<QImage> reading = cache.diskPreview(request.photo, token);
    QImage image = co_await Async::take(std::move(reading), self.data());
    if (!self || token.cancelled()) {
      co_return;
    }
    if (image.isNull() && request.photo.recipe == ostrel::Recipe()) {
      // An unedited photo: its thumbnail can be made from the original, when it is there.
      QFuture<CachedThumbnail> making = cache.thumbnail(request.photo, token);
      CachedThumbnail made = co_await Async::take(std::move(making), self.data());
      if (!self || token.cancelled() || !made.available) {
        co_return;
      }
      image = std::move(made.image);
    }
    if (image.isNull()) {
      co_return;
    }
    self->draft_ = FallbackImage{std::move(key), std::move(image)};
    self->notice_.post();
  } catch (...) {
    // A failed read leaves the draft as it was; cancellation ends the search.
  }
}

std::optional<QImage> DevelopLoader::fallback(const PreviewRequest& request, int fitLimit) const {
  PreviewRequest fitted = request;
  fitted.limit = fitLimit;
  if (std::optional<Preview> cached = services_.worker->cached(fitted)) {
    return std::move(cached->image);
  }
  const ImageKey key = fallbackKey(request);
  if (std::optional<QImage> thumbnail = services_.thumbnails->value(key)) {
    return thumbnail;
  }
  if (draft_ && draft_->key == key) {
    return draft_->image;
  }
  return std::nullopt;
}

void DevelopLoader::warmUp(const PreviewRequest& request) {
  // The result is not wanted: the decoded source stays in the renderer.
  static_cast<void>(adjustments_->renderer().prepare(request));
}

void DevelopLoader::prepareDrafts(const PreviewRequest& request) {
  // A full-size request is not prepared: its view renders the picture at full size as it
  // opens, and a drag there is rarer than the decode would be dear; the fitted source stays.
  if (!request.original && request.limit) {
    // Nothing to report: the prepared source stays in the renderer.
    static_cast<void>(adjustments_->renderer().prepare(request));
  }
}

} // namespace pelorin
