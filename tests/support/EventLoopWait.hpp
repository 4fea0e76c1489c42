#pragma once

// Turning the event loop until a condition holds, for tests whose work finishes on another thread
// and arrives through queued calls.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace support {

// Turns the event loop until `done` holds. The deadline only keeps a broken test from hanging; it
// is generous because a loaded two-core machine running the suite in parallel can take tens of
// seconds for a transfer that takes one on an idle one.
inline bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer running;
  running.start();
  while (!done()) {
    if (running.elapsed() > 120'000) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

} // namespace support
