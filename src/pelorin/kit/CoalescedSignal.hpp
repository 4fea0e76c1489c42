#pragma once

// A model's change notice, sent at most once per turn of the event loop. A model posts after
// each change of a published field; the notice goes out when control returns to the event loop,
// so observers see one notice for a burst of changes and never a model halfway through an
// operation that changes several fields.

#include <QObject>
#include <functional>

namespace pelorin {

class CoalescedSignal {
public:
  // `notify` runs on `owner`'s thread (usually by emitting the owner's change signal). Keep the
  // object as a member of `owner`: a notice still queued when `owner` goes away is dropped.
  CoalescedSignal(QObject* owner, std::function<void()> notify);
  CoalescedSignal(const CoalescedSignal&) = delete;
  CoalescedSignal& operator=(const CoalescedSignal&) = delete;

  // Queues the notice unless one is already queued.
  void post();
  // True from a post until its notice has gone out.
  bool pending() const { return pending_; }

private:
  QObject* owner_;
  std::function<void()> notify_;
  bool pending_ = false;
};

} // namespace pelorin
