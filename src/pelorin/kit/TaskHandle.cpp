#include "pelorin/kit/TaskHandle.hpp"

namespace pelorin {

void TaskHandle::run(QCoro::Task<> body) {
  watch(shared_from_this(), std::move(body));
}

QCoro::Task<> TaskHandle::watch(std::shared_ptr<TaskHandle> self, QCoro::Task<> body) {
  try {
    co_await body;
  } catch (const ostrel::Cancelled&) {
    // Cancellation is the expected end of a cancelled body, never a failure.
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  self->finish();
}

void TaskHandle::finish() {
  finished_ = true;
  // Resuming a waiter may start new waits or drop the last owner elsewhere; work on a copy.
  const std::vector<std::coroutine_handle<>> waiting = std::move(waiting_);
  waiting_.clear();
  for (const std::coroutine_handle<> coroutine : waiting) {
    coroutine.resume();
  }
}

} // namespace pelorin
