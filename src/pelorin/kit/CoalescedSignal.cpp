/*
 * Folds a burst of posts into one queued call on the owner's event loop.
 */
#include "pelorin/kit/CoalescedSignal.hpp"

#include <utility>

namespace pelorin {

CoalescedSignal::CoalescedSignal(QObject* owner, std::function<void()> notify)
    : owner_(owner), notify_(std::move(notify)) {}

void CoalescedSignal::post() {
  if (pending_) {
    return;
  }
  pending_ = true;
  QMetaObject::invokeMethod(
      owner_,
      [this] {
        // Cleared before the notice runs, so a post made inside notify_ queues another notice.
        pending_ = false;
        notify_();
      },
      Qt::QueuedConnection);
}

} // namespace pelorin
