// The catalog backup, check and restore commands behind the settings sheet: the panels and the
// confirmation, the guards, the busy and result texts, the record of the last backup and the
// fresh start of the model after a restore. The file work belongs to the catalog writer (backup,
// restore) and to the backup core underneath it; only the check of a chosen file runs off the
// GUI thread, on the thread pool. Each command clears `catalogResult` when it starts, shows its
// busy text while it works and leaves its outcome in `catalogResult`; a command whose guard is
// closed does nothing, silently.

#include "pelorin/kit/Background.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <QLocale>
#include <system_error>

namespace pelorin {

using ostrel::Photo;
using ostrel::Stamp;

namespace {

// A count in ASCII digits whatever the locale.
QString digits(std::int64_t count) {
  return QString::fromStdString(NumberText::fixed(static_cast<double>(count), 0));
}

QString fileName(const std::filesystem::path& file) {
  return QString::fromStdString(file.filename().string());
}

CatalogResult failedResult(const std::exception& error) {
  return CatalogResult{QString::fromUtf8(error.what()), std::nullopt, true};
}

// Whether `file` is the live catalog: the same path once "." and ".." are resolved, or the same
// file on disk (another path through a symbolic link, a hard link, a link to a folder above it).
bool isCatalog(const std::filesystem::path& file, const std::filesystem::path& catalog) {
  if (file.lexically_normal() == catalog.lexically_normal()) {
    return true;
  }
  std::error_code unreadable;
  return std::filesystem::equivalent(file, catalog, unreadable);
}

// A backup that verified, with the stamp it had while it was read.
struct CheckedBackup {
  std::int64_t count = 0;
  Stamp stamp;
};

// Reads the whole backup, bracketed by two stamps that must agree: a restore later uses exactly
// the file that was checked. Runs on any thread.
CheckedBackup verifyUnchanged(const std::filesystem::path& file) {
  const std::optional<Stamp> before = Stamp::of(file);
  const std::int64_t count = CatalogWriter::verifyBackup(file);
  const std::optional<Stamp> after = Stamp::of(file);
  if (!before || before != after) {
    throw ostrel::OstrelError("备份已更改，请重新选择");
  }
  return CheckedBackup{count, *before};
}

QCoro::Task<CheckedBackup> verifyOffThread(std::filesystem::path file) {
  // The job is made in a statement of its own: GCC 12 mishandles a lambda's captures as a
  // temporary inside a co_await expression.
  QFuture<CheckedBackup> verifying = Async::run([file] { return verifyUnchanged(file); });
  co_return co_await Async::take(std::move(verifying));
}

// Asks whether to replace the catalog's `current` photos with the backup's `count`. Return
// cancels: only the destructive button restores.
bool askToRestore(Confirmation& confirmation, const QString& name, std::int64_t count,
                  std::size_t current) {
  ConfirmationRequest request;
  request.message = QStringLiteral("恢复「") + name + QStringLiteral("」？");
  request.details = QStringLiteral("将用备份中的 ") + digits(count) +
                    QStringLiteral(" 条记录替换当前 ") +
                    digits(static_cast<std::int64_t>(current)) +
                    QStringLiteral(" 条记录。恢复前会自动备份当前图库。原片和云端内容不变。");
  request.buttons = {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                     {QStringLiteral("恢复图库"), ConfirmationButton::Role::destructive}};
  request.defaultButton = 0;
  return confirmation.ask(request) == std::optional<std::size_t>(1);
}

} // namespace

// "Pelorin yyyy-MM-dd HHmmss.sqlite" for `time` as its own clock shows it: ASCII digits and a
// 24-hour clock whatever the locale.
QString Workspace::backupName(const QDateTime& time) {
  // The C locale writes ASCII digits and reads "HH" as the 24-hour clock.
  return QStringLiteral("Pelorin ") + QLocale::c().toString(time, u"yyyy-MM-dd HHmmss") +
         QStringLiteral(".sqlite");
}

std::filesystem::path Workspace::recoveryFolder() const {
  return state_->databaseURL.parent_path() / "Recovery";
}

// Asks for a folder and starts a backup into it, named for the current local time (see
// backupName); returns at once.
void Workspace::chooseBackupFolder() {
  ChooserRequest request;
  request.title = QStringLiteral("备份图库索引与调整");
  request.prompt = QStringLiteral("备份到这里");
  request.files = false;
  request.folders = true;
  request.createFolders = true;
  const std::vector<std::filesystem::path> chosen = state_->services.chooser->choose(request);
  if (chosen.empty()) {
    return;
  }
  backupCatalog(chosen.front() / backupName(QDateTime::currentDateTime()).toStdString());
}

// Writes a verified backup of the loaded catalog to `target`, which must not exist. Success
// records the backup date and saves the preferences at once. Never throws.
QCoro::Task<> Workspace::backupCatalog(std::filesystem::path target) {
  // Started from a button and awaited by nobody: it catches everything, and it touches the
  // workspace only while the workspace exists.
  if (!state_->loaded || state_->busy || state_->action || state_->request) {
    co_return;
  }
  setBusy(QStringLiteral("正在备份图库…"));
  setCatalogResult(std::nullopt);
  const QPointer<Workspace> self(this);
  std::optional<std::int64_t> count;
  std::optional<CatalogResult> failure;
  try {
    count = co_await state_->store->backup(target);
  } catch (const std::exception& error) {
    failure = failedResult(error);
  }
  if (!self) {
    co_return;
  }
  if (count) {
    setBackupDate(ostrel::Date::now());
    setCatalogResult(CatalogResult{
        QStringLiteral("备份已校验 · ") + digits(*count) + QStringLiteral(" 张"), target, false});
    // The new backup date is written now rather than after the debounce.
    savePreferences();
  } else {
    setCatalogResult(failure);
  }
  setBusy(std::nullopt);
}

// Asks for a backup file and starts checking it; with `restore`, a successful check asks
// whether to restore from it. Returns at once.
void Workspace::chooseBackup(bool restore) {
  ChooserRequest request;
  request.title = restore ? QStringLiteral("从备份恢复图库") : QStringLiteral("校验图库备份");
  request.prompt = QStringLiteral("校验");
  request.extensions = {QStringLiteral("sqlite")};
  const std::vector<std::filesystem::path> chosen = state_->services.chooser->choose(request);
  if (chosen.empty()) {
    return;
  }
  const std::filesystem::path file = chosen.front();
  RestoreConfirmation confirm;
  if (restore) {
    // Asked by the check below, on the GUI thread, while the workspace exists.
    confirm = [this, name = fileName(file)](std::int64_t count) {
      return askToRestore(*state_->services.confirmation, name, count, photos().size());
    };
  }
  checkBackup(file, std::move(confirm));
}

// Verifies the backup at `file` off the GUI thread (the live catalog, by any path or link, is
// refused with "请选择备份副本"); with `confirmRestore`, which needs a loaded catalog, asks it
// and restores when it answers true. Never throws.
QCoro::Task<> Workspace::checkBackup(std::filesystem::path file,
                                     RestoreConfirmation confirmRestore) {
  // Awaited by nobody (see backupCatalog). Checking alone needs no loaded catalog.
  if (state_->busy || state_->action || state_->request || (confirmRestore && !state_->loaded)) {
    co_return;
  }
  setBusy(QStringLiteral("正在校验备份…"));
  setCatalogResult(std::nullopt);
  const QPointer<Workspace> self(this);
  std::optional<CheckedBackup> checked;
  std::optional<CatalogResult> failure;
  try {
    if (isCatalog(file, state_->databaseURL)) {
      throw ostrel::OstrelError("请选择备份副本");
    }
    checked = co_await verifyOffThread(file);
  } catch (const std::exception& error) {
    failure = failedResult(error);
  }
  if (!self) {
    co_return;
  }
  if (!checked) {
    setCatalogResult(failure);
    setBusy(std::nullopt);
    co_return;
  }
  setCatalogResult(CatalogResult{
      QStringLiteral("校验通过 · ") + digits(checked->count) + QStringLiteral(" 张"), file, false});
  // The question may run a modal alert, which lets anything happen meanwhile.
  const bool restore = confirmRestore && confirmRestore(checked->count);
  if (!self) {
    co_return;
  }
  if (restore) {
    try {
      co_await replaceCatalog(file, checked->stamp);
    } catch (const std::exception& error) {
      failure = failedResult(error);
    }
    if (!self) {
      co_return;
    }
    if (failure) {
      setCatalogResult(failure);
    }
  }
  setBusy(std::nullopt);
}

// Replaces the catalog's records with those of the backup at `from`, which must still carry
// `stamp`, after a copy of the current catalog is written into the recovery folder; then shows
// the restored catalog from scratch (no develop, no undo, default filters, the sort order
// kept). Runs inside a check's busy phase; otherwise throws "当前图库不可用". Failures
// propagate and leave the model untouched.
QCoro::Task<> Workspace::replaceCatalog(std::filesystem::path from, Stamp stamp) {
  // Only inside a check's busy phase, with nothing else in the way.
  if (!state_->loaded || !state_->busy || state_->action || state_->request) {
    throw ostrel::OstrelError("当前图库不可用");
  }
  setBusy(QStringLiteral("正在恢复图库…"));
  const std::filesystem::path copy =
      recoveryFolder() / ("Pelorin-" + ostrel::Uuid::random().text() + ".sqlite");
  const QPointer<Workspace> self(this);
  std::vector<Photo> restored = co_await state_->store->restore(std::move(from), stamp, copy);
  if (!self) {
    throw ostrel::Cancelled();
  }

  // The restored catalog starts afresh: nothing from before can be undone, develop and the
  // filters are left, only the sort order and its direction stay.
  const ostrel::PhotoOrder order = state_->selection.order;
  const bool descending = state_->selection.descending;
  setDeveloping(false);
  setPage(DeskPage::library);
  setHistory(EditHistory());
  setExpandedFolders({});
  setClipboard(std::nullopt);
  state_->resetSelection(order, descending);
  State::releaseInBackground(std::move(state_->photos));
  setPhotos(std::move(restored));
  rebuildLists();
  refresh();
  setCatalogResult(CatalogResult{QStringLiteral("已恢复 ") +
                                     digits(static_cast<std::int64_t>(photos().size())) +
                                     QStringLiteral(" 张 · 恢复前副本"),
                                 copy, false});
  savePreferences();
}

} // namespace pelorin
