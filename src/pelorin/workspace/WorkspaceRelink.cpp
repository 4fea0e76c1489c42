// Repairing the links of the catalog to its originals, and removing photos from it: reconnecting
// the focused photo to a file the user picks, relinking every photo of a folder that moved, and
// removing the selected photos together with their offline previews. The catalog writes go
// through the reload or the edit pipeline's apply; the capture metadata of re-pointed photos is
// read first.

#include "ostrel/audit/Relink.hpp"
#include "ostrel/browse/Storage.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

using ostrel::Photo;

namespace {

QString quotedName(const std::filesystem::path& path) {
  return QStringLiteral("重新关联「") + QString::fromStdString(path.filename().string()) +
         QStringLiteral("」");
}

} // namespace

void Workspace::reconnect() {
  const Photo* focused = current();
  if (focused == nullptr || !canAct()) {
    return;
  }
  ChooserRequest request;
  request.title = quotedName(focused->path);
  request.prompt = QStringLiteral("使用所选原片");
  request.extensions = State::imageExtensions();
  const std::vector<std::filesystem::path> urls = state_->services.chooser->choose(request);
  if (urls.empty()) {
    return;
  }
  Photo copy = *focused;
  try {
    copy.reconnect(urls.front());
    for (const Photo& other : photos()) {
      if (other.id != copy.id && other.path == copy.path) {
        throw ostrel::OstrelError("所选原片已在图库中");
      }
    }
  } catch (...) {
    setNotice(Notice::make(QStringLiteral("无法关联"), State::describe(std::current_exception())));
    return;
  }
  reconnectPhoto(std::move(copy));
}

// Commits the focused photo's record, already pointed at its new original: reads its metadata,
// keeps the undo history only when the original is the very same file, and saves it.
void Workspace::reconnectPhoto(Photo photo) {
  const Photo* focused = current();
  if (!canAct() || focused == nullptr || focused->id != photo.id) {
    return;
  }
  std::vector<Photo> changed{std::move(photo)};
  prepareCapture(std::move(changed), false, [this, old = *focused](std::vector<Photo> prepared) {
    return state_->commitReconnect(std::move(prepared), old);
  });
}

QCoro::Task<> Workspace::State::commitReconnect(std::vector<Photo> prepared, Photo old) {
  const Photo* focused = workspace.current();
  if (prepared.empty() || focused == nullptr || focused->id != prepared.front().id) {
    workspace.setBusy(std::nullopt);
    co_return;
  }
  Photo fresh = std::move(prepared.front());
  const ostrel::Scope& scope = selection.scope;
  if (scope.kind() == ostrel::Scope::Kind::source &&
      !ostrel::StorageNode::contains(fresh, scope.text())) {
    ostrel::Selection copy = selection;
    copy.scope = ostrel::Scope::source(ostrel::StorageNode::root(fresh.path));
    workspace.setSelection(std::move(copy));
  }
  if (fresh.path != old.path || fresh.stamp != old.stamp) {
    // The history's records would put the photo back on the other original.
    workspace.setHistory(EditHistory());
  }
  workspace.apply({std::move(fresh)}, true, true);
  workspace.rebuildLists();
  workspace.setBusy(std::nullopt);
}

// Asks where the folder went, plans the relink off the GUI thread as the local task, confirms
// it and relinks the planned photos through the reload. Needs `canAct`.
void Workspace::relinkFolder(const std::filesystem::path& oldFolder) {
  if (!canAct()) {
    return;
  }
  ChooserRequest request;
  request.title = quotedName(oldFolder);
  request.prompt = QStringLiteral("预检");
  request.files = false;
  request.folders = true;
  const std::vector<std::filesystem::path> urls = state_->services.chooser->choose(request);
  if (urls.empty()) {
    return;
  }
  setBusy(QStringLiteral("检查原片…"));
  auto snapshot = photoSnapshot();
  // The scan is the local task, so the cancel command reaches it like any other job.
  auto task = std::make_shared<TaskHandle>();
  setLocalTask(task);
  task->run(state_->relinkJob(task, std::move(snapshot), oldFolder, urls.front()));
}

QCoro::Task<> Workspace::State::relinkJob(std::shared_ptr<TaskHandle> task,
                                          std::shared_ptr<const std::vector<Photo>> snapshot,
                                          std::filesystem::path oldFolder,
                                          std::filesystem::path newFolder) {
  // Nobody awaits this job: it catches everything and touches the workspace only while it lives.
  const QPointer<Workspace> self(&workspace);
  bool relinking = false;
  try {
    auto planning = Async::run(
        [snapshot, from = oldFolder.string(), to = newFolder.string(), token = task->token()] {
          return ostrel::Relink::prepare(*snapshot, from, to, token);
        });
    std::vector<Photo> plan = co_await Async::take(std::move(planning), &workspace);
    task->token().check();
    if (localTask == task) {
      workspace.setLocalTask(nullptr);
    }
    if (plan.empty()) {
      workspace.setNotice(Notice::make(QStringLiteral("未找到需要重连的照片"),
                                       QString::fromStdString(newFolder.string())));
    } else {
      relinking = confirmRelink(std::move(plan), *snapshot, oldFolder, newFolder);
    }
  } catch (const ostrel::Cancelled&) {
    if (self) {
      workspace.setStatus(QStringLiteral("已取消"));
    }
  } catch (...) {
    if (self) {
      workspace.setNotice(
          Notice::make(QStringLiteral("无法关联文件夹"), describe(std::current_exception())));
    }
  }
  if (!self) {
    co_return;
  }
  if (localTask == task) {
    workspace.setLocalTask(nullptr);
  }
  // Once the relink is under way, its capture reading and then its reload own the busy text.
  // (Whether a local task still runs is no sign of that: a quick reading may have finished and
  // handed over to the reload already.)
  if (!relinking) {
    workspace.setBusy(std::nullopt);
  }
}

bool Workspace::State::confirmRelink(std::vector<Photo> plan, const std::vector<Photo>& snapshot,
                                     const std::filesystem::path& oldFolder,
                                     const std::filesystem::path& newFolder) {
  ConfirmationRequest question;
  question.message =
      QStringLiteral("重新关联 ") + QString::number(plan.size()) + QStringLiteral(" 张原片？");
  question.details = QString::fromStdString(oldFolder.string()) + QStringLiteral("\n→ ") +
                     QString::fromStdString(newFolder.string()) +
                     QStringLiteral("\n沿用这些照片的评级和调整。");
  question.buttons = {{QStringLiteral("重新关联"), ConfirmationButton::Role::plain},
                      {QStringLiteral("取消"), ConfirmationButton::Role::cancel}};
  question.defaultButton = 0;
  const std::optional<std::size_t> answer = services.confirmation->ask(question);
  // Photos edited while the scan ran: the plan was made from records that are gone.
  if (answer != 0u || !samePhotos(snapshot)) {
    return false;
  }
  workspace.prepareCapture(std::move(plan), false, [this](std::vector<Photo> prepared) {
    return workspace.reload({}, std::move(prepared), {});
  });
  return true;
}

QCoro::Task<> Workspace::removeSelected() {
  if (!canAct() || state_->selection.selected().empty()) {
    co_return;
  }
  const std::vector<Photo> taken = selectedPhotos();
  std::unordered_set<ostrel::Uuid> ids = state_->selection.selected();
  const std::shared_ptr<OfflinePreviewStore> previews = state_->services.offlinePreviews;
  const QPointer<Workspace> self(this);
  co_await reload({}, {}, std::move(ids));
  if (!self || !state_->loaded) {
    co_return;
  }
  for (const Photo& photo : taken) {
    if (state_->indices.contains(photo.id)) {
      continue;
    }
    bool failed = false;
    try {
      co_await previews->remove(photo);
    } catch (...) {
      failed = true;
    }
    if (!self) {
      co_return;
    }
    if (failed) {
      setStatus(QStringLiteral("部分离线预览未能清除"));
    }
  }
}

} // namespace pelorin
