#pragma once

// One remote picture as a view shows it: the controller behind WebImageView and each cell of
// RemoteImageCells. It holds the picture's state (the decoded `bitmap`, whether the last load
// `failed`, the retry `attempt`), runs the load for the current attempt while the view is shown,
// and decides what the view draws.
//
// A small view (680 pixels) first looks for its source in the page's FeedPreviews and stores
// what it loads there; a large view (2560 pixels) never reads or fills the cache, but draws the
// cached small picture of its fallback while it loads. When the source fails, a `fallback`
// other than the source is loaded once at 1280 pixels and stands in for it (a small view keeps
// it under the source's address). The view's own cancellation (hidden, retried) never marks the
// picture failed and never stores anything; a cancellation raised by the load itself while the
// view still wants the picture (the client's, at a sign-out) fails it at once, without the
// fallback.
//
// A different source is a different picture: make a new controller. GUI thread only.

#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/kit/KeyedTask.hpp"
#include "pelorin/kit/Symbol.hpp"

#include <QImage>
#include <QObject>
#include <optional>

namespace pelorin {

class Account;
class FeedPreviews;

class RemoteImage : public QObject {
  Q_OBJECT

public:
  static constexpr int smallPixels = 680;
  static constexpr int largePixels = 2560;
  static constexpr int fallbackPixels = 1280;

  // What a view shows.
  struct Setup {
    std::optional<FeedImage> source;
    // Tried once when the source fails; for a large view also the placeholder while it loads.
    std::optional<FeedImage> fallback;
    bool large = false;
  };

  // What the view draws, decided in this order: the bitmap; the cached picture under the
  // placeholder key (the fallback's for a large view, the source's for a small one); for a
  // large view the retry button once failed, else a progress indicator; for a small view the
  // symbol "wifi.exclamationmark" once failed, else "photo".
  struct Drawing {
    enum class Kind { picture, retry, progress, symbol };
    Kind kind = Kind::symbol;
    QImage picture;
    std::optional<Symbol> symbol;
  };

  RemoteImage(Account& account, FeedPreviews& previews, Setup setup, QObject* parent = nullptr);
  ~RemoteImage() override;

  const Setup& setup() const { return setup_; }
  const std::optional<QImage>& bitmap() const { return bitmap_; }
  bool failed() const { return failed_; }
  int attempt() const { return attempt_; }
  // A load runs.
  bool loading() const { return load_.isRunning(); }

  Drawing drawing() const;
  // The same decision for a picture without a controller (a cell off the kept range).
  static Drawing drawingOf(const Setup& setup, FeedPreviews& previews,
                           const std::optional<QImage>& bitmap, bool failed);

  // The view is shown: loads the picture of the current attempt unless it has it already (a
  // small view takes it from the cache when it is there).
  void appear();
  // The view is gone: the load is cancelled and the bitmap dropped (cached copies stay).
  void disappear();
  // The retry button: clears the failure and loads again under a new attempt.
  void retry();

Q_SIGNALS:
  // What drawing() gives may have changed.
  void changed();

private:
  QString cacheKey() const;
  void loaded(QImage image);
  void failedToLoad(std::exception_ptr failure);

  Account& account_;
  FeedPreviews& previews_;
  Setup setup_;
  std::optional<QImage> bitmap_;
  bool failed_ = false;
  int attempt_ = 0;
  bool shown_ = false;
  KeyedTask<int, QImage> load_;
};

} // namespace pelorin
