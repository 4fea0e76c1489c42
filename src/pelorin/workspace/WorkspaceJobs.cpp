// The local batch jobs (verified copies of originals, offline previews made and cleared), which
// work through the selected photos one by one as the local task, and the one cancel command of
// the running jobs.

#include "ostrel/audit/VerifiedCopy.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

using ostrel::Photo;

// Runs the job over the selected photos as the local task; returns at once. Needs `canAct`
// and a selection.
void Workspace::performLocal(LocalJob job) {
  if (!canAct() || state_->selection.selected().empty()) {
    return;
  }
  std::vector<Photo> photos = selectedPhotos();
  setBusy(job.title());
  setBatchProgress(BatchProgress{0, static_cast<int>(photos.size())});
  auto task = std::make_shared<TaskHandle>();
  setLocalTask(task);
  task->run(state_->localJob(task, std::move(job), std::move(photos)));
}

void Workspace::archive() {
  if (!canAct() || state_->selection.selected().empty()) {
    return;
  }
  ChooserRequest request;
  request.title = QStringLiteral("归档 ") + QString::number(state_->selection.selected().size()) +
                  QStringLiteral(" 张原片");
  request.prompt = QStringLiteral("复制并校验");
  request.files = false;
  request.folders = true;
  request.createFolders = true;
  const std::vector<std::filesystem::path> urls = state_->services.chooser->choose(request);
  if (urls.empty()) {
    return;
  }
  performLocal(LocalJob::archive(urls.front()));
}

QCoro::Task<> Workspace::State::localWork(LocalJob job, Photo photo, ostrel::CancelToken cancel) {
  switch (job.kind) {
  case LocalJob::Kind::archive: {
    // Copying and verifying reads whole originals: off the GUI thread.
    auto copying = Async::run([photo = std::move(photo), folder = job.folder.string(), cancel] {
      ostrel::FileAudit::archive(photo, folder, cancel);
    });
    co_await Async::take(std::move(copying), &workspace);
    co_return;
  }
  case LocalJob::Kind::prepare: {
    const std::shared_ptr<OfflinePreviewStore> previews = services.offlinePreviews;
    co_await previews->save(std::move(photo), std::move(cancel));
    co_return;
  }
  case LocalJob::Kind::clear: {
    const std::shared_ptr<OfflinePreviewStore> previews = services.offlinePreviews;
    co_await previews->remove(std::move(photo));
    co_return;
  }
  }
}

QCoro::Task<> Workspace::State::localJob(std::shared_ptr<TaskHandle> task, LocalJob job,
                                         std::vector<Photo> photos) {
  // Nobody awaits this job: it catches everything and touches the workspace only while it lives.
  const QPointer<Workspace> self(&workspace);
  const QString title = job.title();
  const int total = static_cast<int>(photos.size());
  int done = 0;
  QStringList failures;
  for (int i = 0; i < total; ++i) {
    if (task->isCancelled()) {
      break;
    }
    workspace.setBatchProgress(BatchProgress{i, total});
    workspace.setBusy(title + QStringLiteral(" · ") + QString::number(i + 1) +
                      QStringLiteral(" / ") + QString::number(total));
    const Photo& photo = photos[static_cast<std::size_t>(i)];
    bool cancelled = false;
    try {
      co_await localWork(job, photo, task->token());
      ++done;
    } catch (const ostrel::Cancelled&) {
      cancelled = true;
    } catch (...) {
      if (self) {
        failures << QString::fromStdString(std::filesystem::path(photo.path).filename().string()) +
                        QStringLiteral(" · ") + describe(std::current_exception());
      }
    }
    if (!self) {
      co_return;
    }
    if (cancelled) {
      break;
    }
  }
  QString summary =
      title + QStringLiteral(" · ") + QString::number(done) + QStringLiteral(" 张完成");
  if (task->isCancelled()) {
    summary.prepend(QStringLiteral("已取消，"));
  }
  workspace.setStatus(summary);
  if (!failures.isEmpty()) {
    workspace.setNotice(Notice::make(title + QStringLiteral(" · ") +
                                         QString::number(failures.size()) +
                                         QStringLiteral(" 张失败"),
                                     failures.join(QLatin1Char('\n'))));
  }
  if (localTask == task) {
    workspace.setLocalTask(nullptr);
  }
  workspace.setBatchProgress(std::nullopt);
  workspace.setBusy(std::nullopt);
}

void Workspace::cancelWork() {
  if (state_->exportTask) {
    cancelExport();
    return;
  }
  if (!state_->localTask || state_->localTask->isCancelled()) {
    return;
  }
  state_->localTask->cancel();
  setBusy(QStringLiteral("正在取消…"));
}

} // namespace pelorin
