#pragma once

// Termination signals (SIGTERM from a desktop logout or `kill`, SIGINT from Ctrl+C in a
// terminal) turned into an ordinary Qt signal on the GUI thread, so that they end the
// application through the same quit sequence as the Quit command: the running job is cancelled
// and awaited, the desk preferences are saved and the catalog writer's queue is drained. Left to
// their default action they would end the process at once and lose the queued catalog writes.
//
// The classic self-pipe: the handler only writes the signal's number into a non-blocking pipe
// (write is async-signal-safe); a socket notifier on the read end reads it on the GUI thread.
// One pipe per process; it restores the previous handlers when destroyed.
//
// A signal that arrives before the pipe exists would still end the process at once. The start
// therefore calls `deferDelivery` first thing, before any other thread runs: the signals then
// wait, pending, until the pipe's handlers are in place, and are delivered from there.

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <vector>

namespace pelorin {

class SignalPipe : public QObject {
  Q_OBJECT

public:
  // Blocks `signals` on the calling thread, and so on every thread it starts from now on, until
  // a SignalPipe for them is made on it.
  static void deferDelivery(std::initializer_list<int> signals);

  // Installs the handler for each of `signals`, then unblocks them on the calling thread (a
  // signal deferred meanwhile arrives now). Throws std::logic_error when another pipe exists and
  // std::system_error when the pipe cannot be made.
  explicit SignalPipe(std::initializer_list<int> signals, QObject* parent = nullptr);
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

Q_SIGNALS:
  // One of the signals arrived; emitted on the GUI thread, once per delivery.
  void received(int signal);

private:
  void drain();

  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::pair<int, struct sigaction>> previous_;
};

} // namespace pelorin
