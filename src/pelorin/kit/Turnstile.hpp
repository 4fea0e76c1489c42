#pragma once

// Coroutines taking turns, first come, first served: a turn starts when every turn entered
// before it has ended. For a resource that must see one operation at a time, in the order the
// operations were asked for (the keychain: a sign-out's deletion must never be overtaken by an
// earlier rewrite).
//
//   Turnstile::Turn turn = co_await turnstile_.enter();   // waits for the earlier turns
//   ... use the resource ...
//   // the turn ends when `turn` is destroyed (or end() is called)
//
// GUI thread only. A turn ends however its coroutine leaves (returning, throwing, or its frame
// destroyed while it still waits), so only a turn that never ends holds up the ones after it.

#include "pelorin/kit/Async.hpp"

#include <QFuture>
#include <QPromise>
#include <memory>

namespace pelorin {

class Turnstile {
public:
  class Turn {
  public:
    Turn() = default;
    Turn(Turn&&) noexcept = default;
    Turn& operator=(Turn&& other) noexcept;
    ~Turn() { end(); }

    // Lets the next turn start. Called by the destructor.
    void end();

  private:
    friend class Turnstile;
    explicit Turn(std::shared_ptr<QPromise<void>> done) : done_(std::move(done)) {}

    std::shared_ptr<QPromise<void>> done_;
  };

  // Waits until every earlier turn has ended, then starts this one. Throws nothing.
  QCoro::Task<Turn> enter();

private:
  // Finishes when the latest turn entered so far has ended.
  QFuture<void> last_;
};

} // namespace pelorin
