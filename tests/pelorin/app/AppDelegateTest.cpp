// The quit sequence over a real workspace: when a quit ends the application at once, when it
// asks, what "继续处理" and "停止并退出" do, and that the application ends only after the chosen
// job has finished.

#include "pelorin/app/AppDelegate.hpp"

#include "fixtures/Gate.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using pelorin::AppDelegate;
using pelorin::TaskHandle;
using pelorin::Workspace;
using Reply = AppDelegate::TerminateReply;
using Request = AppDelegate::QuitRequest;

// A job held at a gate until the test lets it end; it ends cancelled when it was cancelled, and
// clears its field when it ends, as the workspace's jobs do.
QCoro::Task<> heldJob(fixtures::Gate* gate, ostrel::CancelToken token, Workspace* workspace,
                      bool exporting, std::shared_ptr<TaskHandle> self) {
  // The field is cleared only while it still holds this very task, so a job that ends late cannot
  // remove a successor. That happens before the token's check, since a cancelled job leaves there
  // and would otherwise stay in the field.
  co_await gate->wait();
  if (exporting && workspace->exportTask() == self) {
    workspace->setExportTask(nullptr);
  }
  if (!exporting && workspace->localTask() == self) {
    workspace->setLocalTask(nullptr);
  }
  token.check();
}

// The coroutine keeps a plain pointer to `gate`, so a started job should be let through its gate
// before this struct is destroyed.
struct Job {
  fixtures::Gate gate;
  std::shared_ptr<TaskHandle> task = std::make_shared<TaskHandle>();

  // The field is filled before the job runs, with the same pointer that heldJob() receives as
  // `self`; its comparison at the end depends on both.
  void start(Workspace& workspace, bool exporting) {
    if (exporting) {
      workspace.setExportTask(task);
    } else {
      workspace.setLocalTask(task);
    }
    task->run(heldJob(&gate, task->token(), &workspace, exporting, task));
  }
};

struct Quit {
  Quit() {
    workspace = seams.started(h);
    window.resize(200, 100);
    window.show();
    delegate.setWorkspace(workspace.get());
    delegate.setMainWindow(&window);
  }

  Workspace& w() const { return *workspace; }
  const std::vector<pelorin::ConfirmationRequest>& asked() const {
    return seams.confirmation->requests;
  }
  // The answer is an index into the request's buttons: 0 goes on, 1 stops and quits, and no value
  // means the question was closed without a choice.
  void answer(std::optional<std::size_t> button) { seams.confirmation->answer = button; }

  // The order of these members matters: the delegate is built from the seams' confirmation and the
  // spy from the delegate. Destruction runs backwards, so the delegate goes before the window and
  // the workspace it was given.
  Harness h;
  CatalogSeams seams;
  std::unique_ptr<TestWorkspace> workspace;
  QWidget window;
  AppDelegate delegate{seams.confirmation};
  QSignalSpy terminated{&delegate, &AppDelegate::terminate};
};

TEST(AppDelegateTest, EndsAtOnceWithoutAWorkspaceOrWithoutAJob) {
  Quit q;
  EXPECT_EQ(q.delegate.applicationShouldTerminate(), Reply::now);

  // This delegate has neither workspace nor window. The spy's single count covers both calls
  // below, the direct question and the requested quit.
  AppDelegate neverShown(q.seams.confirmation);
  QSignalSpy ended(&neverShown, &AppDelegate::terminate);
  EXPECT_EQ(neverShown.applicationShouldTerminate(), Reply::now);
  neverShown.requestQuit(Request::command);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(q.asked().empty());
}

TEST(AppDelegateTest, AnExportWithTheWindowShownAsksAndGoingOnKeepsItRunning) {
  Quit q;
  Job exportJob;
  exportJob.start(q.w(), true);
  q.w().setBusy(QStringLiteral("正在导出 · 3 / 10"));

  // Closing the question must work like choosing to go on. Each round asks anew, hence the two
  // requests counted after the loop.
  for (const std::optional<std::size_t> answer : {std::optional<std::size_t>(0), {}}) {
    q.answer(answer);
    q.delegate.requestQuit(Request::command);
    EXPECT_FALSE(exportJob.task->isCancelled());
    EXPECT_EQ(q.terminated.count(), 0);
    EXPECT_FALSE(q.delegate.waiting());
  }
  ASSERT_EQ(q.asked().size(), 2u);
  const pelorin::ConfirmationRequest& request = q.asked().front();
  EXPECT_EQ(request.message, QStringLiteral("任务仍在进行，停止并退出？"));
  EXPECT_EQ(request.details, QStringLiteral("正在导出 · 3 / 10"));
  ASSERT_EQ(request.buttons.size(), 2u);
  EXPECT_EQ(request.buttons[0].title, QStringLiteral("继续处理"));
  EXPECT_EQ(request.buttons[1].title, QStringLiteral("停止并退出"));
  EXPECT_EQ(request.buttons[1].role, pelorin::ConfirmationButton::Role::destructive);
  EXPECT_EQ(q.w().exportTask(), exportJob.task);

  // The job resumes inside open(), so its end can be checked on the next line without running an
  // event loop. The tests below rely on this too.
  exportJob.gate.open();
  EXPECT_TRUE(exportJob.task->isFinished());
}

TEST(AppDelegateTest, StoppingCancelsTheExportAndEndsOnlyAfterItFinished) {
  Quit q;
  Job exportJob;
  exportJob.start(q.w(), true);
  q.answer(1);

  // The reply is `later` because cancelling only marks the task: the job is still held at its
  // gate, and the terminate signal has to wait for it.
  EXPECT_EQ(q.delegate.applicationShouldTerminate(), Reply::later);
  EXPECT_TRUE(exportJob.task->isCancelled());
  EXPECT_EQ(q.w().busy(), std::optional(QStringLiteral("正在取消导出…")));
  EXPECT_TRUE(q.delegate.waiting());
  EXPECT_EQ(q.terminated.count(), 0);
  // Further requests while waiting change nothing and ask nothing.
  q.delegate.requestQuit(Request::command);
  q.delegate.requestQuit(Request::signal);
  EXPECT_EQ(q.asked().size(), 1u);

  exportJob.gate.open();
  EXPECT_EQ(q.terminated.count(), 1);
  EXPECT_TRUE(q.delegate.terminating());
}

// Every case leaves the job cancelled but unfinished, so skipping the question does not skip the
// wait. The third cancels the job beforehand, which leaves nothing to ask about. Each round builds
// its own workspace and job.
TEST(AppDelegateTest, NobodyIsAskedWithoutAShownWindowOrForACancelledJobOrASignal) {
  const std::function<void(Quit&)> cases[] = {
      [](Quit& q) { q.window.hide(); },
      [](Quit& q) { q.delegate.setMainWindow(nullptr); },
      [](Quit& q) { q.w().cancelWork(); },
  };
  for (const auto& arrange : cases) {
    Quit q;
    Job local;
    local.start(q.w(), false);
    arrange(q);
    q.delegate.requestQuit(Request::command);
    EXPECT_TRUE(q.asked().empty());
    EXPECT_TRUE(local.task->isCancelled());
    EXPECT_EQ(q.terminated.count(), 0);
    local.gate.open();
    EXPECT_EQ(q.terminated.count(), 1);
  }

  // Here the window is shown and the job is not cancelled, which would lead a command to ask; the
  // signal alone makes the difference.
  Quit q;
  Job local;
  local.start(q.w(), false);
  q.delegate.requestQuit(Request::signal);
  EXPECT_TRUE(q.asked().empty());
  EXPECT_EQ(q.w().busy(), std::optional(QStringLiteral("正在取消…")));
  local.gate.open();
  EXPECT_EQ(q.terminated.count(), 1);
}

TEST(AppDelegateTest, WithBothJobsOnlyTheExportIsCancelledAndAwaited) {
  Quit q;
  Job exportJob;
  Job local;
  local.start(q.w(), false);
  exportJob.start(q.w(), true);
  q.answer(1);

  q.delegate.requestQuit(Request::command);
  EXPECT_TRUE(exportJob.task->isCancelled());
  EXPECT_FALSE(local.task->isCancelled());
  exportJob.gate.open();
  EXPECT_EQ(q.terminated.count(), 1);
  // The application's end was already announced with this job still held. It is released now
  // because its coroutine points into `local` and the workspace, which are about to be destroyed.
  local.gate.open();
}

TEST(AppDelegateTest, ASignalWhileTheQuestionIsOpenStopsTheJob) {
  Quit q;
  Job exportJob;
  exportJob.start(q.w(), true);
  // SIGTERM arrives while the user looks at the question, which then goes away unanswered.
  struct SignalledConfirmation final : pelorin::Confirmation {
    // Set after construction, since the delegate needs the confirmation first and the confirmation
    // then calls back into it.
    AppDelegate* delegate = nullptr;
    std::optional<std::size_t> ask(const pelorin::ConfirmationRequest&) override {
      delegate->requestQuit(Request::signal);
      return std::nullopt;
    }
  };
  auto confirmation = std::make_shared<SignalledConfirmation>();
  AppDelegate delegate(confirmation);
  confirmation->delegate = &delegate;
  delegate.setWorkspace(q.workspace.get());
  delegate.setMainWindow(&q.window);
  QSignalSpy ended(&delegate, &AppDelegate::terminate);

  // The signal's request runs nested inside this one. The empty answer returned afterwards would
  // by itself keep the job running, so the checks show that it does not undo the stop.
  delegate.requestQuit(Request::command);
  EXPECT_TRUE(exportJob.task->isCancelled());
  EXPECT_TRUE(delegate.waiting());
  exportJob.gate.open();
  EXPECT_EQ(ended.count(), 1);
}

TEST(AppDelegateTest, AJobThatEndedWhileTheQuestionWasOpenEndsTheApplicationAtOnce) {
  Quit q;
  Job local;
  local.start(q.w(), false);
  // The user takes their time: the job ends before they choose.
  struct EndingConfirmation final : pelorin::Confirmation {
    fixtures::Gate* gate;
    explicit EndingConfirmation(fixtures::Gate* gate) : gate(gate) {}
    std::optional<std::size_t> ask(const pelorin::ConfirmationRequest&) override {
      // Opening the gate finishes the job and clears the workspace's field before the answer 1,
      // stop and quit, is returned. The delegate therefore gets a decision about a job that no
      // longer exists.
      gate->open();
      return 1;
    }
  };
  AppDelegate delegate(std::make_shared<EndingConfirmation>(&local.gate));
  delegate.setWorkspace(q.workspace.get());
  delegate.setMainWindow(&q.window);
  QSignalSpy ended(&delegate, &AppDelegate::terminate);

  // With nothing left to cancel or await the reply is `now`, not `later`, and the terminate signal
  // has still been sent exactly once.
  EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::now);
  EXPECT_EQ(ended.count(), 1);
}

} // namespace
