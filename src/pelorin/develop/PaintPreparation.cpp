/*
 * Converts and scales pictures on a worker thread and hands each result back to the GUI thread. An
 * ask goes into a single slot under the mutex; a loop on the worker empties it until nothing
 * waits, then ends, and a later ask posts a new loop. Asks and adoptions share one counter, which
 * decides whether a finished result may still become the ready one.
 */
#include "pelorin/develop/PaintPreparation.hpp"

#include "pelorin/kit/Async.hpp"

namespace pelorin {

PaintPreparation::PaintPreparation(QObject* parent) : QObject(parent), executor_("develop-paint") {}

PaintPreparation::~PaintPreparation() {
  const std::lock_guard lock(queue_->mutex);
  queue_->pending.reset();
}

void PaintPreparation::prepare(const QImage& picture, QSize size, qreal ratio) {
  if (picture.isNull() || size.isEmpty()) {
    return;
  }
  const std::pair<qint64, QSize> ask{picture.cacheKey(), size};
  if (asked_ == ask) {
    return;
  }
  asked_ = ask;
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->pending = Ask{picture, size, ratio, ++asks_};
    // The loop clears this flag under the same lock in which it finds the slot empty, so no ask is
    // left waiting without a loop.
    if (queue_->working) {
      return;
    }
    queue_->working = true;
  }
  start();
}

void PaintPreparation::adopt(const QImage& picture, const QImage& prepared) {
  asked_ = std::pair{picture.cacheKey(), prepared.size()};
  {
    // An ask still waiting is older than this picture.
    const std::lock_guard lock(queue_->mutex);
    queue_->pending.reset();
  }
  ready_ = PreparedImage{prepared, picture.cacheKey(), prepared.size()};
  // If ask 1 is still in work, the adoption takes number 2 and result 1 is dropped on arrival.
  readyNumber_ = ++asks_;
}

void PaintPreparation::start() {
  executor_.post([queue = queue_, receiver = Receiver(this), owner = this]() noexcept {
    while (true) {
      std::optional<Ask> ask;
      {
        const std::lock_guard lock(queue->mutex);
        if (!queue->pending) {
          queue->working = false;
          return;
        }
        ask = std::move(queue->pending);
        // A moved-from optional still holds a value, so without this the loop would take the
        // emptied ask again.
        queue->pending.reset();
      }
      PreparedImage result;
      try {
        result.image = screenImage(ask->picture, ask->size);
        result.image.setDevicePixelRatio(ask->ratio);
      } catch (...) {
        // Out of memory: the canvas keeps what it shows.
        continue;
      }
      result.source = ask->picture.cacheKey();
      result.size = ask->size;
      // The receiver runs this on the GUI thread only while the owner exists.
      receiver.post([owner, result = std::move(result), number = ask->number]() mutable {
        if (number < owner->readyNumber_) {
          return; // a newer picture was adopted meanwhile
        }
        owner->readyNumber_ = number;
        owner->ready_ = std::move(result);
        Q_EMIT owner->prepared();
      });
    }
  });
}

} // namespace pelorin
