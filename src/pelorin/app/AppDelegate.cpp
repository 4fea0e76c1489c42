/*
 * Carries a quit request through a small state machine: running, perhaps asking, waiting for the
 * cancelled job, then terminating. Both ways to the end, at once or after the job, pass through
 * replyToApplicationShouldTerminate, which emits terminate only once.
 */
#include "pelorin/app/AppDelegate.hpp"

#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>

namespace pelorin {

AppDelegate::AppDelegate(std::shared_ptr<Confirmation> confirmation, QObject* parent)
    : QObject(parent), confirmation_(std::move(confirmation)) {}

void AppDelegate::setWorkspace(Workspace* workspace) {
  workspace_ = workspace;
}

Workspace* AppDelegate::workspace() const {
  return workspace_;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(bool mayAsk) {
  if (!workspace_) {
    return TerminateReply::now;
  }
  // The shared handle keeps the task at hand even if the workspace disappears during the question.
  std::shared_ptr<TaskHandle> task = workspace_->exportTask();
  if (!task) {
    task = workspace_->localTask();
  }
  if (!task) {
    return TerminateReply::now;
  }
  if (!task->isCancelled() && mayAsk && mainWindowShown()) {
    state_ = State::asking;
    signalledWhileAsking_ = false;
    // A signal closes the question, which then need not answer "stop"; the flag makes it count as
    // that.
    const bool stop = confirmStop() || signalledWhileAsking_;
    state_ = State::running;
    if (!stop) {
      return TerminateReply::cancel;
    }
  }
  // The question ran a nested event loop: the workspace may be gone and the job may have ended.
  if (workspace_) {
    workspace_->cancelWork();
  }
  // Set before the wait starts, since a task that has already finished may reply within the call.
  // The state is then terminating and the result is now; requestQuit replies again, and the guard
  // there drops the second reply.
  state_ = State::waiting;
  replyWhenFinished(std::move(task));
  return state_ == State::waiting ? TerminateReply::later : TerminateReply::now;
}

void AppDelegate::requestQuit(QuitRequest request) {
  if (state_ == State::asking && request == QuitRequest::signal) {
    // A signal overrides the open question: the quit goes on as if stopping had been chosen,
    // and the question goes away.
    signalledWhileAsking_ = true;
    if (QWidget* question = QApplication::activeModalWidget()) {
      question->close();
    }
    return;
  }
  if (state_ != State::running) {
    return;
  }
  if (applicationShouldTerminate(request != QuitRequest::signal) == TerminateReply::now) {
    replyToApplicationShouldTerminate(true);
  }
}

bool AppDelegate::mainWindowShown() const {
  // A minimized window counts as hidden: nobody sees the question there.
  return mainWindow_ && mainWindow_->isVisible() && !mainWindow_->isMinimized();
}

bool AppDelegate::confirmStop() const {
  const std::optional<QString>& busy = workspace_->busy();
  const ConfirmationRequest request{
      QStringLiteral("任务仍在进行，停止并退出？"),
      busy.value_or(QString()),
      {{QStringLiteral("继续处理"), ConfirmationButton::Role::cancel},
       {QStringLiteral("停止并退出"), ConfirmationButton::Role::destructive}},
      0};
  // Only button 1, stop and quit, counts as yes; any other outcome, or having no confirmation
  // object, keeps the job running.
  return confirmation_ && confirmation_->ask(request) == std::size_t{1};
}

QCoro::Task<> AppDelegate::replyWhenFinished(std::shared_ptr<TaskHandle> task) {
  // The delegate may be destroyed while the coroutine is suspended, so it is checked before any
  // member is used.
  const QPointer<AppDelegate> self(this);
  co_await task->finished();
  if (!self) {
    co_return;
  }
  replyToApplicationShouldTerminate(true);
}

void AppDelegate::replyToApplicationShouldTerminate(bool terminate) {
  if (!terminate || state_ == State::terminating) {
    return;
  }
  state_ = State::terminating;
  Q_EMIT this->terminate();
}

} // namespace pelorin
