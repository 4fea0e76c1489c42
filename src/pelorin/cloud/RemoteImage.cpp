/*
 * Loads one remote picture and turns the outcome into the state a view draws from. appear() takes
 * a small picture from the cache or starts a coroutine that tries the source and then the
 * fallback. loaded() and failedToLoad() store the result and emit changed(), after which drawing()
 * gives a new answer. disappear() gives up the load and the bitmap but leaves the failure flag and
 * attempt number as they are; retry() resets the flag.
 */
#include "pelorin/cloud/RemoteImage.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"

#include <QPointer>

namespace pelorin {

namespace {

QString keyOf(const FeedImage& image) {
  return QString::fromLatin1(image.address());
}

bool isCancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ostrel::Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The source at `pixels`; when it fails for another reason than a cancellation, and a fallback
// other than the source is given, the fallback at 1280 pixels.
QCoro::Task<QImage> fetch(QPointer<Account> account, FeedImage source,
                          std::optional<FeedImage> fallback, int pixels,
                          ostrel::CancelToken token) {
  // The QPointer turns null when the account is destroyed, so a load beginning after that ends as
  // cancelled instead of dereferencing it.
  if (account.isNull()) {
    throw ostrel::Cancelled();
  }
  std::exception_ptr failure;
  try {
    co_return co_await source.load(*account, pixels, token);
  } catch (...) {
    // C++ forbids co_await inside a handler, so the error is kept here and the fallback is awaited
    // further down.
    failure = std::current_exception();
  }
  // The account is tested again because it may have gone while the source was loading. When no
  // fallback applies, the source's own error is passed on.
  if (token.cancelled() || account.isNull() || !fallback || *fallback == source ||
      isCancellation(failure)) {
    std::rethrow_exception(failure);
  }
  co_return co_await fallback->load(*account, RemoteImage::fallbackPixels, std::move(token));
}

} // namespace

RemoteImage::RemoteImage(Account& account, FeedPreviews& previews, Setup setup, QObject* parent)
    : QObject(parent), account_(account), previews_(previews), setup_(std::move(setup)),
      load_([this](QImage image) { loaded(std::move(image)); },
            [this](std::exception_ptr failure) { failedToLoad(std::move(failure)); }) {}

RemoteImage::~RemoteImage() = default;

QString RemoteImage::cacheKey() const {
  return setup_.source ? keyOf(*setup_.source) : QString();
}

RemoteImage::Drawing RemoteImage::drawingOf(const Setup& setup, FeedPreviews& previews,
                                            const std::optional<QImage>& bitmap, bool failed) {
  if (bitmap) {
    return {Drawing::Kind::picture, *bitmap, std::nullopt};
  }
  const std::optional<FeedImage>& placeholder = setup.large ? setup.fallback : setup.source;
  if (placeholder) {
    // A cached placeholder comes before the failed flag, so a failed large view keeps drawing the
    // small picture while it is cached.
    if (std::optional<QImage> cached = previews.find(keyOf(*placeholder))) {
      return {Drawing::Kind::picture, std::move(*cached), std::nullopt};
    }
  }
  if (setup.large) {
    return {failed ? Drawing::Kind::retry : Drawing::Kind::progress, {}, std::nullopt};
  }
  return {Drawing::Kind::symbol, {},
          failed ? Symbol("wifi.exclamationmark") : Symbol("photo")};
}

RemoteImage::Drawing RemoteImage::drawing() const {
  return drawingOf(setup_, previews_, bitmap_, failed_);
}

void RemoteImage::appear() {
  shown_ = true;
  if (!setup_.source || bitmap_) {
    return;
  }
  if (!setup_.large) {
    if (std::optional<QImage> cached = previews_.find(cacheKey())) {
      bitmap_ = std::move(*cached);
      Q_EMIT changed();
      return;
    }
  }
  const int pixels = setup_.large ? largePixels : smallPixels;
  // The task gets copies, never a reference to this object, and fetch() takes them by value, so
  // they live in the coroutine's own frame.
  load_.start(attempt_, [account = QPointer<Account>(&account_), source = *setup_.source,
                         fallback = setup_.fallback, pixels](ostrel::CancelToken token) {
    return fetch(account, source, fallback, pixels, std::move(token));
  });
}

void RemoteImage::disappear() {
  shown_ = false;
  load_.cancel();
  if (bitmap_) {
    bitmap_.reset();
    Q_EMIT changed();
  }
}

void RemoteImage::retry() {
  failed_ = false;
  // The attempt is the load's key, so the next start counts as a different load. While hidden,
  // only the state is reset and the next appear() loads.
  ++attempt_;
  Q_EMIT changed();
  if (shown_) {
    appear();
  }
}

void RemoteImage::loaded(QImage image) {
  if (!setup_.large) {
    // QImage shares its pixels, so the cache and bitmap_ hold one buffer.
    previews_.insert(cacheKey(), image);
  }
  bitmap_ = std::move(image);
  Q_EMIT changed();
}

void RemoteImage::failedToLoad(std::exception_ptr) {
  // The load's error is never shown: a failed picture is a failure state, whatever the cause.
  failed_ = true;
  Q_EMIT changed();
}

} // namespace pelorin
