#pragma once

// A remote picture drawn into its frame: fitted and centred, or filling the frame (scaled to
// cover it, cropped about the centre). It is scaled once per picture, frame size and
// device-pixel ratio, smoothly and in device pixels, so painting only blits: a wall of cells
// repaints while scrolling without rescaling a single picture.

#include "pelorin/kit/Symbol.hpp"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <condition_variable>
#include <memory>
#include <mutex>

class QPainter;

namespace pelorin {

// The placeholder symbol of a picture not drawn yet: 24 pixels (less in a smaller frame),
// centred in `frame`, in the tertiary ink.
void paintPlaceholder(QPainter& painter, const QRectF& frame, Symbol symbol);

class FramedPicture {
public:
  // What a scaled copy was made for: the picture (its cache key), the frame in device pixels,
  // and whether it fills the frame.
  struct Key {
    qint64 picture = 0;
    QSize pixels;
    bool fill = false;
    bool operator==(const Key&) const = default;
  };

  // The frame's size in device pixels at `ratio`, at least 1 × 1.
  static QSize devicePixels(const QSizeF& frame, qreal ratio);
  // The copy of `picture` drawn into a frame of `pixels` device pixels. Safe from any thread.
  static QImage scaledCopy(const QImage& picture, QSize pixels, bool fill);

  // Draws `picture` into `frame` (logical pixels) at `ratio` device pixels per pixel.
  void paint(QPainter& painter, const QImage& picture, const QRectF& frame, bool fill,
             qreal ratio);
  // Takes `copy`, made for `key` (by scaledCopy() or an earlier FramedPicture), as the scaled
  // copy; painting that picture into such a frame then only blits it.
  void adopt(const Key& key, QPixmap copy);
  // Drops the scaled copy.
  void clear() { scaled_ = QPixmap(); }

  // What the scaled copy was made for; meaningful only while scaled() is not null.
  const Key& key() const { return key_; }

  // The scaled copy last drawn; null before the first.
  const QPixmap& scaled() const { return scaled_; }

private:
  Key key_;
  QPixmap scaled_;
};

// A scaled copy made ahead of painting on Qt's thread pool. Whoever needs it first makes it: the
// pool's job, or the painter, who takes it over when no thread has begun it, so a paint never
// waits behind queued jobs (only, at most, for a copy being made at that moment).
class ScaledCopy {
public:
  // Queues the making of the copy of `picture` for `key`.
  static std::shared_ptr<ScaledCopy> start(QImage picture, FramedPicture::Key key);

  const FramedPicture::Key& key() const { return key_; }
  // The copy: made here if no thread has begun it, else waited for; null once dropped.
  QImage take();
  // Nobody needs the copy any more: a job not yet begun makes nothing.
  void drop();

  ScaledCopy(QImage picture, FramedPicture::Key key);

private:
  // Makes the copy unless someone else has begun it.
  void make();

  const FramedPicture::Key key_;
  QImage picture_;
  std::mutex mutex_;
  std::condition_variable made_;
  bool claimed_ = false;
  bool done_ = false;
  QImage copy_;
};

} // namespace pelorin
