#pragma once

// Coalesced change notifications of a model with a signal per published field: the per-field
// form of CoalescedSignal. A model marks a field as changed on every assignment (also when the
// value stays the same); the queue emits each marked field's signal once, in field order, when
// control returns to the event loop. So a command that assigns several fields in a row
// (publishing a list before it rebuilds the list derived from it) never shows a view a
// half-updated model. Fields marked while signals are delivered go out in a next round.

#include "pelorin/kit/CoalescedSignal.hpp"

#include <QObject>
#include <bitset>
#include <cstddef>
#include <functional>

namespace pelorin {

class ChangeQueue {
public:
  static constexpr std::size_t maxFields = 64;

  // `emitChange` emits the change signal of one field (an index below maxFields). The queue is
  // meant to be a member of `owner`: its delivery is bound to the owner's life.
  ChangeQueue(QObject& owner, std::function<void(std::size_t)> emitChange);
  ChangeQueue(const ChangeQueue&) = delete;
  ChangeQueue& operator=(const ChangeQueue&) = delete;

  void mark(std::size_t field);
  // Emits the signals of every marked field now (the event loop would do so shortly).
  void deliver();
  bool pending() const { return dirty_.any(); }

private:
  std::function<void(std::size_t)> emitChange_;
  std::bitset<maxFields> dirty_;
  CoalescedSignal notice_;
};

} // namespace pelorin
