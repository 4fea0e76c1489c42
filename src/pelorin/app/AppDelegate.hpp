#pragma once

// How the application ends. Every quit request (the Quit command, closing the window, SIGTERM
// and SIGINT) comes here, and the application ends only once it is safe to: a running export or
// local job is cancelled and has finished first, so a cancelled job never stops half-way through
// a file and its last report still reaches the model. When the process then leaves its event
// loop, the workspace's termination handler saves the desk preferences and drains the catalog
// writer's queue.
//
// The delegate never owns the workspace: it borrows it from the moment the window's content
// first starts it. Before that a quit ends the application at once.

#include "pelorin/kit/Confirmation.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace pelorin {

class TaskHandle;
class Workspace;

class AppDelegate : public QObject {
  Q_OBJECT

public:
  // The answer to a quit request: end now, stay (the user chose to go on), or end once the
  // cancelled job has finished (the delegate then emits terminate by itself).
  enum class TerminateReply { now, cancel, later };

  // Where a quit request comes from. A signal never asks: whoever sent it wants the process to
  // end, and a question nobody answers would only leave the queued writes to the SIGKILL that
  // usually follows.
  enum class QuitRequest { command, windowClosed, signal };

  // `confirmation` asks the user whether to stop a running job.
  explicit AppDelegate(std::shared_ptr<Confirmation> confirmation = Confirmation::standard(),
                       QObject* parent = nullptr);

  // The workspace whose jobs a quit waits for (held weakly).
  void setWorkspace(Workspace* workspace);
  Workspace* workspace() const;
  // The window whose visibility decides whether a quit may ask (held weakly).
  void setMainWindow(QWidget* window) { mainWindow_ = window; }

  // The quit sequence. Without a workspace, or without an export and a local task: now.
  // Otherwise the export task (else the local task) is chosen; when it is not cancelled yet and
  // `mayAsk` holds and the main window is shown, the user is asked "任务仍在进行，停止并退出？"
  // with the workspace's busy text as details: anything but "停止并退出" gives cancel. Then the
  // work is cancelled (Workspace::cancelWork) and the reply is later: terminate follows once the
  // chosen task has finished.
  TerminateReply applicationShouldTerminate(bool mayAsk = true);

  // Handles one quit request: runs the quit sequence and emits terminate when it says now.
  // Requests that arrive while a quit waits for its job, or after terminate, change nothing; a
  // signal that arrives while the question is open closes it and stops the job.
  void requestQuit(QuitRequest request);

  // A quit is waiting for a cancelled job to finish.
  bool waiting() const { return state_ == State::waiting; }
  // terminate has been emitted.
  bool terminating() const { return state_ == State::terminating; }

Q_SIGNALS:
  // The application may end now (the entry connects it to leaving the event loop).
  void terminate();

private:
  enum class State { running, asking, waiting, terminating };

  bool mainWindowShown() const;
  // Asks whether to stop and quit; true for "停止并退出".
  bool confirmStop() const;
  QCoro::Task<> replyWhenFinished(std::shared_ptr<TaskHandle> task);
  void replyToApplicationShouldTerminate(bool terminate);

  std::shared_ptr<Confirmation> confirmation_;
  QPointer<Workspace> workspace_;
  QPointer<QWidget> mainWindow_;
  State state_ = State::running;
  bool signalledWhileAsking_ = false;
};

} // namespace pelorin
