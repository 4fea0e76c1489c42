/*
 * Carries signals from the handler to `drain` through a pipe whose write end sits in a
 * process-wide atomic, since a signal handler receives no object. The constructor publishes that
 * end before it installs handlers and unblocks the signals last. The destructor puts the old
 * handlers back before it closes the pipe.
 */
#include "pelorin/app/SignalPipe.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pelorin {
namespace {

// The write end the handler uses; -1 while no pipe exists.
std::atomic<int> handlerEnd{-1};

extern "C" void writeSignal(int signal) {
  // The handler can interrupt code between a failed call and its check of errno, so the write must
  // leave no trace there.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe drops the byte: enough deliveries are already waiting to be read.
  if (::write(handlerEnd.load(std::memory_order_relaxed), &byte, 1) < 0) {
  }
  errno = saved;
}

sigset_t setOf(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) {
    sigaddset(&set, signal);
  }
  return set;
}

} // namespace

void SignalPipe::deferDelivery(std::initializer_list<int> signals) {
  const sigset_t set = setOf(signals);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalPipe::SignalPipe(std::initializer_list<int> signals, QObject* parent) : QObject(parent) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "signal pipe");
  }
  int expected = -1;
  // Succeeds only from -1, so of two pipes made at once just one wins; the other closes its own
  // ends and throws.
  if (!handlerEnd.compare_exchange_strong(expected, ends[1])) {
    ::close(ends[0]);
    ::close(ends[1]);
    throw std::logic_error("a signal pipe exists already");
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalPipe::drain);

  for (const int signal : signals) {
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume, so no other code of the process sees EINTR.
    action.sa_flags = SA_RESTART;
    struct sigaction old {};
    if (::sigaction(signal, &action, &old) == 0) {
      // Only handlers that were really replaced are recorded and later restored.
      previous_.emplace_back(signal, old);
    }
  }
  const sigset_t set = setOf(signals);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalPipe::~SignalPipe() {
  for (const auto& [signal, old] : previous_) {
    ::sigaction(signal, &old, nullptr);
  }
  // The notifier goes before the descriptor it watches is closed.
  notifier_.reset();
  handlerEnd.store(-1);
  ::close(readEnd_);
  ::close(writeEnd_);
}

void SignalPipe::drain() {
  unsigned char bytes[64];
  // With 100 bytes waiting the reads give 64, then 36, then -1 on the empty non-blocking pipe,
  // which ends the loop.
  for (;;) {
    const ssize_t count = ::read(readEnd_, bytes, sizeof bytes);
    if (count <= 0) {
      return;
    }
    for (ssize_t index = 0; index < count; ++index) {
      Q_EMIT received(bytes[index]);
    }
  }
}

} // namespace pelorin
