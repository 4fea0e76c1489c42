#pragma once

// Makes the develop canvas's pictures ready for painting away from the GUI thread. Rendered
// previews and drafts arrive as 8-bit RGBA at the render's size; painting that directly would
// convert every pixel to the screen's premultiplied format and resample it on every paint, on
// the GUI thread. Here each picture is converted once, on a thread of its own, and scaled (with
// smooth resampling) to exactly the device pixels it covers, so that a paint is a plain copy.
//
// The latest ask wins: while one picture is being prepared, newer asks replace each other and
// only the last one is prepared next. `prepared` goes out on the GUI thread when a picture is
// ready; `ready` then holds it with what it was made from. A picture that comes prepared
// already (a live frame made ready for the screen by its renderer) is taken as it is, at once;
// a preparation still under way for an older picture is then dropped when it finishes.

#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/previews/ScreenImage.hpp"

#include <QImage>
#include <QObject>
#include <QSize>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace pelorin {

// A picture ready for painting: 32-bit pixels in the screen's format at `size` device pixels,
// carrying the device pixel ratio it is painted at.
struct PreparedImage {
  QImage image;
  qint64 source = 0; // the cache key of the picture it was made from
  QSize size;

  bool matches(const QImage& picture, QSize wanted) const {
    return !image.isNull() && source == picture.cacheKey() && size == wanted;
  }
};

class PaintPreparation : public QObject {
  Q_OBJECT

public:
  explicit PaintPreparation(QObject* parent = nullptr);
  // Finishes the picture in preparation, then stops; its result is dropped.
  ~PaintPreparation() override;

  // Asks for `picture` at `size` device pixels (its own size: converted only), to be painted at
  // `ratio` device pixels per point. An ask for what is ready or already asked for does nothing.
  void prepare(const QImage& picture, QSize size, qreal ratio);
  // Takes `prepared`, made from `picture` for the screen (screenImage), as what is ready now.
  // Nothing is emitted: the caller paints anew.
  void adopt(const QImage& picture, const QImage& prepared);
  const PreparedImage& ready() const { return ready_; }

Q_SIGNALS:
  void prepared();

private:
  struct Ask {
    QImage picture;
    QSize size;
    qreal ratio = 1;
    std::uint64_t number = 0;
  };
  // What the GUI thread and the preparing thread share.
  struct Queue {
    std::mutex mutex;
    std::optional<Ask> pending;
    bool working = false;
  };
  // Starts the preparing thread on the pending ask unless it is at work already.
  void start();

  PreparedImage ready_;
  // Asks and adoptions are numbered in order; a prepared picture older than the one ready is
  // dropped.
  std::uint64_t asks_ = 0;
  std::uint64_t readyNumber_ = 0;
  std::optional<std::pair<qint64, QSize>> asked_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  // Last: destroyed (joined) first.
  SerialExecutor executor_;
};

} // namespace pelorin
