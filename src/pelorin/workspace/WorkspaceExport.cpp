// Exporting: the folder panel of the export sheet, the export task that writes the selected
// photos off the GUI thread with progress, its report, and its cancellation.

#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/previews/ExportDelivery.hpp"
#include "pelorin/previews/ExportSettings.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

using ostrel::Photo;

namespace {

QString text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

// Asks for the destination folder while the export sheet is shown for a selection; a choice
// closes the sheet, remembers the options' defaults beside the catalog and starts the export.
// An export that cannot start after the choice (another job holds the workspace meanwhile) is
// said in the status line.
void Workspace::chooseOutput(const ostrel::ExportOptions& options) {
  if (state_->action != LibraryAction::export_ || state_->selection.selected().empty()) {
    return;
  }
  ChooserRequest request;
  request.title = QStringLiteral("导出 ") + QString::number(state_->selection.selected().size()) +
                  QStringLiteral(" 张照片");
  request.prompt = QStringLiteral("导出 ") + text(ostrel::rawValue(options.format));
  request.files = false;
  request.folders = true;
  request.createFolders = true;
  const std::vector<std::filesystem::path> urls = state_->services.chooser->choose(request);
  if (urls.empty()) {
    return;
  }
  // Closing the sheet lifts its block on the gates; another long job may still hold them. The
  // user chose a folder and expects an export: a refusal is said, not swallowed.
  setAction(std::nullopt);
  if (!canAct() || state_->exportTask) {
    setStatus(QStringLiteral("导出未开始，请稍后再试"));
    return;
  }
  try {
    ExportSettings::of(options).save(state_->databaseURL);
  } catch (const std::exception&) {
    // Remembering the defaults is a convenience; the export runs all the same.
  }
  exportTo(urls.front(), options);
}

// Exports the selected photos into `folder` as the export task, off the GUI thread, with
// progress in `busy` and `batchProgress`, the outcome in `status` and failures in a notice;
// opens the folder after a clean run when `revealExportFolder` is on. Returns at once; nothing
// unless `canAct`, no export runs and some selected photo is visible.
void Workspace::exportTo(std::filesystem::path folder, const ostrel::ExportOptions& options) {
  if (!canAct() || state_->exportTask || state_->selection.selected().empty()) {
    return;
  }
  std::vector<Photo> photos = selectedPhotos();
  // Selected photos all hidden by the filters: an export of nothing would only open the folder.
  if (photos.empty()) {
    return;
  }
  setBusy(QStringLiteral("正在导出…"));
  setBatchProgress(BatchProgress{0, static_cast<int>(photos.size())});
  auto task = std::make_shared<TaskHandle>();
  setExportTask(task);
  task->run(state_->exportJob(task, std::move(photos), std::move(folder), options));
}

QCoro::Task<> Workspace::State::exportJob(std::shared_ptr<TaskHandle> task,
                                          std::vector<Photo> photos, std::filesystem::path folder,
                                          ostrel::ExportOptions options) {
  // Nobody awaits this job: it catches everything and touches the workspace only while it lives.
  const QPointer<Workspace> self(&workspace);
  const int total = static_cast<int>(photos.size());
  // Progress comes back coalesced; once the export is being cancelled, "正在取消导出…" stays.
  const Progress<int> progress(&workspace, [this, task, total](const int& index) {
    if (exportTask != task || task->isCancelled()) {
      return;
    }
    workspace.setBusy(QStringLiteral("导出 ") + QString::number(index + 1) + QStringLiteral(" / ") +
                      QString::number(total));
    workspace.setBatchProgress(BatchProgress{index, total});
  });
  ExportDelivery delivery;
  try {
    auto running =
        Async::run([photos = std::move(photos), folder, options, progress, token = task->token(),
                    reaching = services.exportReaching] {
          return ExportDelivery::run(
              photos, folder, options,
              [&progress, &reaching](int index) {
                progress.report(index);
                if (reaching) {
                  reaching(index);
                }
              },
              token);
        });
    delivery = co_await Async::take(std::move(running), &workspace);
  } catch (const ostrel::Cancelled&) {
    // The workspace went away (the run itself reports its cancellation in its result).
    if (!self) {
      co_return;
    }
    delivery.cancelled = true;
  } catch (...) {
    if (!self) {
      co_return;
    }
    delivery.failures.push_back(describe(std::current_exception()).toStdString());
  }
  if (!self) {
    co_return;
  }
  reportExport(delivery, folder);
  workspace.setBatchProgress(std::nullopt);
  if (exportTask == task) {
    workspace.setExportTask(nullptr);
  }
  workspace.setBusy(std::nullopt);
}

void Workspace::State::reportExport(const ExportDelivery& delivery,
                                    const std::filesystem::path& folder) {
  QString summary =
      QStringLiteral("已导出 ") + QString::number(delivery.exported) + QStringLiteral(" 张");
  if (delivery.cancelled) {
    summary.prepend(QStringLiteral("已取消，"));
  }
  workspace.setStatus(summary);
  if (!delivery.failures.empty()) {
    QStringList lines;
    for (const std::string& line : delivery.failures) {
      lines << QString::fromStdString(line);
    }
    workspace.setNotice(Notice::make(summary + QStringLiteral("，") +
                                         QString::number(delivery.failures.size()) +
                                         QStringLiteral(" 张失败"),
                                     lines.join(QLatin1Char('\n'))));
    return;
  }
  if (!delivery.cancelled && revealExportFolder) {
    services.reveal->open(folder);
  }
}

void Workspace::cancelExport() {
  if (!state_->exportTask || state_->exportTask->isCancelled()) {
    return;
  }
  state_->exportTask->cancel();
  setBusy(QStringLiteral("正在取消导出…"));
}

} // namespace pelorin
