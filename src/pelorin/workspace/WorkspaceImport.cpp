// Importing: the chosen or dropped files and folders, or one Lightroom Classic catalog, are
// inspected off the GUI thread and published as the pending `request`; nothing is written before
// the user confirms it, and then the capture metadata of the new photos is read and the batch
// merged through the reload.

#include "ostrel/base/Text.hpp"
#include "ostrel/intake/Lightroom.hpp"
#include "ostrel/intake/Scan.hpp"
#include "ostrel/model/FileTypes.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <algorithm>

namespace pelorin {

using ostrel::Photo;

namespace {

// Whether the file is a Lightroom Classic catalog, by its extension in any letter case.
bool isCatalogFile(const std::filesystem::path& url) {
  return ostrel::Text::lowercased(url.extension().string()) == ".lrcat";
}

QStringList sortedExtensions(const std::unordered_set<std::string_view>& set) {
  QStringList list;
  for (const std::string_view extension : set) {
    list << QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
  }
  list.sort();
  return list;
}

} // namespace

QStringList Workspace::State::imageExtensions() {
  QStringList list = sortedExtensions(ostrel::FileTypes::ordinary());
  list << sortedExtensions(ostrel::FileTypes::raw());
  return list;
}

// Shows the open panel for photos and folders (false) or one Lightroom Classic catalog (true)
// and inspects the choice. Needs `canAct`.
void Workspace::choose(bool catalog) {
  if (!canAct()) {
    return;
  }
  ChooserRequest request;
  request.title =
      catalog ? QStringLiteral("从 Lightroom Classic 导入") : QStringLiteral("添加照片或文件夹");
  request.prompt = QStringLiteral("预检");
  request.files = true;
  // Photos come as files and folders together, in one panel.
  request.folders = !catalog;
  request.multiple = !catalog;
  request.extensions = catalog ? QStringList{QStringLiteral("lrcat")} : State::imageExtensions();
  std::vector<std::filesystem::path> urls = state_->services.chooser->choose(request);
  if (urls.empty()) {
    return;
  }
  if (catalog && (urls.size() != 1 || !isCatalogFile(urls.front()))) {
    setNotice(Notice::make(QStringLiteral("请选择 .lrcat 目录")));
    return;
  }
  inspect(std::move(urls), {});
}

// Scans the files and folders, or reads the one catalog through the root `mapping`, off the GUI
// thread as the local task, and publishes the result as `request`. Nothing while busy.
void Workspace::inspect(std::vector<std::filesystem::path> urls,
                        std::map<std::string, std::filesystem::path> mapping) {
  if (urls.empty() || state_->busy) {
    return;
  }
  if (urls.size() > 1 && std::any_of(urls.begin(), urls.end(), isCatalogFile)) {
    setNotice(Notice::make(QStringLiteral("请单独导入一个 Lightroom 目录")));
    return;
  }
  if (!state_->loaded) {
    return;
  }
  auto base = photoSnapshot();
  const bool catalog = isCatalogFile(urls.front());
  setBusy(catalog ? QStringLiteral("正在读取目录…") : QStringLiteral("正在扫描照片…"));
  auto task = std::make_shared<TaskHandle>();
  setLocalTask(task);
  task->run(
      state_->inspectJob(task, std::move(urls), std::move(mapping), std::move(base), catalog));
}

QCoro::Task<> Workspace::State::inspectJob(std::shared_ptr<TaskHandle> task,
                                           std::vector<std::filesystem::path> urls,
                                           std::map<std::string, std::filesystem::path> mapping,
                                           std::shared_ptr<const std::vector<Photo>> base,
                                           bool catalog) {
  // Nobody awaits this job: it catches everything and touches the workspace only while it lives.
  const QPointer<Workspace> self(&workspace);
  try {
    auto reading = Async::run([urls = std::move(urls), mapping = std::move(mapping), base, catalog,
                               token = task->token()]() mutable {
      token.check();
      ostrel::ImportBatch batch = catalog ? ostrel::Lightroom::read(urls.front(), mapping, token)
                                          : ostrel::Scan::files(urls, token);
      token.check();
      ostrel::ImportPreview preview(batch, *base);
      return ImportRequest{ostrel::Uuid::random(), std::move(urls), std::move(mapping),
                           std::move(batch), preview};
    });
    ImportRequest request = co_await Async::take(std::move(reading), &workspace);
    task->token().check();
    workspace.setRequest(std::move(request));
  } catch (const ostrel::Cancelled&) {
    if (self) {
      workspace.setStatus(QStringLiteral("已取消扫描"));
    }
  } catch (...) {
    if (self) {
      workspace.setRequest(std::nullopt);
      workspace.setNotice(
          Notice::make(QStringLiteral("无法导入"), describe(std::current_exception())));
    }
  }
  if (!self) {
    co_return;
  }
  workspace.setBusy(std::nullopt);
  if (localTask == task) {
    workspace.setLocalTask(nullptr);
  }
}

void Workspace::confirmImport() {
  if (!state_->request || state_->busy || !state_->loaded) {
    return;
  }
  std::vector<Photo> photos = std::move(state_->request->batch.photos);
  setRequest(std::nullopt);
  prepareCapture(std::move(photos), true, [this](std::vector<Photo> prepared) {
    return reload(std::move(prepared), {}, {});
  });
}

} // namespace pelorin
