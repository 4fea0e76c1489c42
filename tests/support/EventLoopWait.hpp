#pragma once

// Turning the event loop until a condition holds, for tests whose work finishes on another thread
// and arrives through queued calls.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace support {

// Turns the event loop until `done` holds. The deadline only keeps a broken test from hanging.
inline bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer running;
  running.start();
  while (!done()) {
    if (running.elapsed() > 30'000) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

} // namespace support
