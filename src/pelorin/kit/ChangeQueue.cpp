#include "pelorin/kit/ChangeQueue.hpp"

#include <cassert>

namespace pelorin {

ChangeQueue::ChangeQueue(QObject& owner, std::function<void(std::size_t)> emitChange)
    : emitChange_(std::move(emitChange)), notice_(&owner, [this] { deliver(); }) {}

void ChangeQueue::mark(std::size_t field) {
  assert(field < maxFields);
  dirty_.set(field);
  notice_.post();
}

void ChangeQueue::deliver() {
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
