#include "pelorin/kit/Turnstile.hpp"

namespace pelorin {

Turnstile::Turn& Turnstile::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    end();
    done_ = std::move(other.done_);
  }
  return *this;
}

void Turnstile::Turn::end() {
  if (done_) {
    done_->finish();
    done_.reset();
  }
}

QCoro::Task<Turnstile::Turn> Turnstile::enter() {
  // The promise is shared by the turn and, until it starts, the waiting coroutine: if that
  // coroutine is destroyed while it waits, the promise goes with it and finishes (as cancelled),
  // which lets the next turn start all the same.
  auto done = std::make_shared<QPromise<void>>(Async::startedPromise<void>());
  QFuture<void> previous = std::exchange(last_, done->future());
  if (!previous.isFinished()) {
    try {
      co_await Async::take(std::move(previous));
    } catch (const ostrel::Cancelled&) {
      // An earlier turn whose coroutine went away: its turn is over all the same.
    }
  }
  co_return Turn(std::move(done));
}

} // namespace pelorin
