#include "pelorin/kit/ChangeQueue.hpp"

#include <QMetaObject>
#include <cassert>

namespace pelorin {

ChangeQueue::ChangeQueue(QObject& owner, std::function<void(std::size_t)> emitChange)
    : owner_(owner), emitChange_(std::move(emitChange)) {}

void ChangeQueue::mark(std::size_t field) {
  assert(field < maxFields);
  dirty_.set(field);
  if (scheduled_) {
    return;
  }
  scheduled_ = true;
  // Bound to the owner, so a queued delivery of a destroyed model never runs.
  QMetaObject::invokeMethod(
      &owner_, [this] { deliver(); }, Qt::QueuedConnection);
}

void ChangeQueue::deliver() {
  scheduled_ = false;
  // Slots may assign fields again; those are marked afresh and go out in the next round.
  const std::bitset<maxFields> due = dirty_;
  dirty_.reset();
  for (std::size_t field = 0; field < maxFields; ++field) {
    if (due.test(field)) {
      emitChange_(field);
    }
  }
}

} // namespace pelorin
