#pragma once

// The application model: one Workspace lives on the GUI thread for the whole run, and every page
// and sheet of the window reads and changes it. It holds the whole catalog in memory (`photos`,
// with the position map `indices`), the browsing state (`selection`), the page and the develop
// and crop state, the feedback of long jobs (`busy`, `status`, `notice`, `batchProgress`), the
// running long tasks, the desk preferences and the undo history. Only its catalog writer touches
// the catalog database.
//
// Published fields have a getter, a setter and a change signal. Every assignment counts as a
// change, also of an equal value; the signals are coalesced and go out, in field order, when
// control returns to the event loop, so a view never sees the model half-way through a command.
// Assignments to `selection`, `developing`, `status` and the five preference fields run their
// reactions inside the setter (see Workspace.cpp); a reaction that assigns its own field again
// does not run a second time.
//
// Nearly every command checks one of two gates first and silently does nothing when it is
// closed: `canInteract` (no sheet, drag, long job, pending import or alert in the way) and
// `canAct` (the library page with the catalog loaded and no crop open, and `canInteract`).
//
// Every change of photo records goes through the edit pipeline: `edit` picks the photos, changes
// copies, records the change in the undo history and hands the changed records to `apply`, which
// replaces them in `photos` and queues their save on the catalog writer. A slider step costs
// what the changed photos cost, whatever the size of the catalog: the records are replaced in
// place, never by copying the photo list.
//
// The implementation is split by concern: Workspace.cpp (fields, reactions, gates),
// WorkspaceStart.cpp (start, reload, refresh, shutdown), WorkspacePreferences.cpp (saving the desk
// preferences), WorkspaceBrowsing.cpp (browsing and hand-off commands, derived lists),
// WorkspaceEdit.cpp (the edit pipeline), WorkspaceHistory.cpp (undo, redo and revert),
// WorkspaceCatalog.cpp (catalog backup, check and restore), CaptureIndex.cpp (capture metadata),
// WorkspaceImport.cpp (import), WorkspaceRelink.cpp (reconnect, relink, removal),
// WorkspaceExport.cpp (export), WorkspaceJobs.cpp (local batch jobs, cancel) and
// WorkspaceCrop.cpp (opening, guarding and closing a crop).

#include "ostrel/base/Uuid.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/browse/Storage.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Binding.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/workspace/DeskPage.hpp"
#include "pelorin/workspace/DeskPreferences.hpp"
#include "pelorin/workspace/EditHistory.hpp"
#include "pelorin/workspace/Feedback.hpp"
#include "pelorin/workspace/ImportRequest.hpp"
#include "pelorin/workspace/LibraryAction.hpp"
#include "pelorin/workspace/LocalJob.hpp"
#include "pelorin/workspace/PhotoIndex.hpp"
#include "pelorin/workspace/WorkspaceServices.hpp"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel {
struct ExportOptions;
}

namespace pelorin {

enum class AdjustmentGroup;
struct ExportDelivery;
class Account;
class CatalogWriter;
class CropSession;
template <class T> class LibraryFilter;

// Which photos an edit changes and how the history records it; `{}` is every selected photo.
struct EditScope {
  // The focused photo alone.
  bool currentOnly = false;
  // A develop change: the originals are checked before the records are saved.
  bool verifyOriginals = false;
  // A develop change of the current photo is continuous (the steps of a slider drag merge into
  // one undo step) unless it is separate.
  bool separate = false;
};

class Workspace : public QObject {
  Q_OBJECT

public:
  // Sets every field to its initial value, makes the catalog writer for `database` (exclusive:
  // held under the catalog lease) and takes `account`, or makes and owns a new signed-out one
  // when none is given (a given account must outlive the workspace). Reads and writes no file.
  explicit Workspace(std::filesystem::path database, Account* account = nullptr,
                     bool exclusive = true, WorkspaceServices services = {},
                     QObject* parent = nullptr);
  // The same over a catalog writer made beforehand, which may already be reading the catalog
  // (see CatalogWriter::prefetch): the application starts that read before the toolkit.
  explicit Workspace(std::unique_ptr<CatalogWriter> store, Account* account = nullptr,
                     WorkspaceServices services = {}, QObject* parent = nullptr);
  // Cancels the running long tasks and pending timers; coroutines still waiting find the
  // workspace gone and stop. The writer finishes what is queued before the catalog closes.
  ~Workspace() override;

  // The catalog database file; the desk preferences file, the export settings and the recovery
  // folder are placed from it.
  const std::filesystem::path& databaseURL() const;
  // The only gateway to the catalog database.
  CatalogWriter& store() const;
  // The one signed-in session of the cloud service.
  Account& account() const;
  const WorkspaceServices& services() const;

  // ---- Published state.

  const std::shared_ptr<TaskHandle>& exportTask() const;
  void setExportTask(std::shared_ptr<TaskHandle> value);
  // The running local job: import scan, capture reading, relink scan, offline previews, copies.
  const std::shared_ptr<TaskHandle>& localTask() const;
  void setLocalTask(std::shared_ptr<TaskHandle> value);
  const std::optional<BatchProgress>& batchProgress() const;
  void setBatchProgress(std::optional<BatchProgress> value);
  // The settings sheet is open.
  bool showPreferences() const;
  void setShowPreferences(bool value);
  const std::optional<CatalogResult>& catalogResult() const;
  void setCatalogResult(std::optional<CatalogResult> value);
  // Preference: return to the focused photo at the next start.
  bool rememberFocus() const;
  void setRememberFocus(bool value);
  // Preference: the time of the last successful catalog backup.
  const std::optional<ostrel::Date>& backupDate() const;
  void setBackupDate(std::optional<ostrel::Date> value);
  // Preference: show the destination folder after an export.
  bool revealExportFolder() const;
  void setRevealExportFolder(bool value);

  // The whole catalog, in the order the catalog store returns it. Edits replace records in place
  // (a reference or pointer to an element stays valid until the next reload, or until an edit
  // while a snapshot is held elsewhere); whoever needs the list beyond the current turn of the
  // event loop, or on another thread, takes the snapshot.
  const std::vector<ostrel::Photo>& photos() const;
  // The photo list as it is now, shared, and never changed afterwards: the first edit while a
  // snapshot is held gives the workspace a copy of its own to change, and a reload a new list.
  // Taking one costs no copy, so it is what work off the GUI thread reads.
  std::shared_ptr<const std::vector<ostrel::Photo>> photoSnapshot() const;
  // Scope, filters, order, the visible positions into `photos`, the selected ids and the focus.
  const ostrel::Selection& selection() const;
  void setSelection(ostrel::Selection value);
  // Changes the selection in place (a rubber band's move changes a few of many selected photos,
  // where a new selection would copy them all); `change` returns whether it changed anything,
  // and only then is the change announced.
  void changeSelection(const std::function<bool(ostrel::Selection&)>& change);
  // The develop page of the current photo is shown.
  bool developing() const;
  void setDeveloping(bool value);
  // The develop view shows the unedited original.
  bool original() const;
  void setOriginal(bool value);
  // The photo whose develop preview is ready.
  const std::optional<ostrel::Uuid>& readyID() const;
  void setReadyID(std::optional<ostrel::Uuid> value);
  // The photo the develop view displays.
  const std::optional<ostrel::Uuid>& displayedID() const;
  void setDisplayedID(std::optional<ostrel::Uuid> value);
  // The develop view shows 100 % instead of fitting.
  bool actualPixels() const;
  void setActualPixels(bool value);
  // The open crop of one photo. Dropping it (null) does not apply it.
  const std::shared_ptr<CropSession>& cropping() const;
  void setCropping(std::shared_ptr<CropSession> value);
  bool showShortcuts() const;
  void setShowShortcuts(bool value);
  DeskPage page() const;
  void setPage(DeskPage value);
  bool showAccount() const;
  void setShowAccount(bool value);
  // A rubber-band selection drag is running (set by the grid's mouse layer).
  bool marqueeActive() const;
  void setMarqueeActive(bool value);
  // The text of a running long operation.
  const std::optional<QString>& busy() const;
  void setBusy(std::optional<QString> value);
  // The status line; a non-empty text clears itself after the status delay.
  const QString& status() const;
  void setStatus(QString value);
  const std::optional<ImportRequest>& request() const;
  void setRequest(std::optional<ImportRequest> value);
  // The alert to show; it stays until the window clears it.
  const std::optional<Notice>& notice() const;
  void setNotice(std::optional<Notice> value);
  // The copied develop recipe.
  const std::optional<ostrel::Recipe>& clipboard() const;
  void setClipboard(std::optional<ostrel::Recipe> value);
  // Preference: the library sidebar is shown.
  bool showSidebar() const;
  void setShowSidebar(bool value);
  // Preference: the grid's cell size in points.
  double size() const;
  void setSize(double value);
  // The folder tree of the originals' sources.
  const std::vector<ostrel::StorageNode>& storage() const;
  // Ids of the expanded folder-tree nodes.
  const std::set<std::string>& expandedFolders() const;
  void setExpandedFolders(std::set<std::string> value);
  // The sorted names of every collection in the catalog.
  const std::vector<std::string>& collections() const;
  // The catalog has been loaded.
  bool loaded() const;
  // The library command sheet being shown.
  const std::optional<LibraryAction>& action() const;
  void setAction(std::optional<LibraryAction> value);
  // Undo and redo of photo edits; every change of it is published.
  const EditHistory& history() const;

  // Not published: photo id to its position in `photos`.
  const PhotoIndex& indices() const;
  // Not published: ends the running rubber-band drag (true cancels it and brings the selection
  // from before the drag back); installed and removed by the grid's mouse layer.
  const std::function<void(bool)>& finishMarquee() const;
  void setFinishMarquee(std::function<void(bool)> value);
  // Not published: desk preferences may be written (a start has loaded the catalog).
  bool preferencesReady() const;

  // ---- Derived state and gates.

  // The focused photo, or null when nothing is focused or the focus is not in the catalog.
  const ostrel::Photo* current() const;
  bool canInteract() const;
  bool canAct() const;

  // ---- Start, reload and shutdown (WorkspaceStart.cpp).

  // The first load: does nothing when the catalog is loaded or something is busy. Registers the
  // termination handler, reads and applies the desk preferences, loads the catalog under its
  // lease (busy "打开图库…"), restores the remembered photo and then allows preference writes.
  // A failed load ends with the notice "图库无法更新"; calling start again retries.
  QCoro::Task<> start();
  // Recomputes the visible list from `photos` and keeps the develop state consistent with it.
  void refresh();
  // The termination handler: saves the desk preferences, then blocks until the catalog writer
  // has written everything queued.
  void shutdown();

  // ---- Desk preferences (WorkspacePreferences.cpp).

  // The snapshot to save; the focus only while remembering it is on.
  DeskPreferences preferences() const;
  // Saves the preferences after the debounce delay, restarting it on every call.
  void recordPreferences();
  // Saves the preferences now (queued on the catalog writer).
  void savePreferences();

  // ---- Browsing and hand-off commands (WorkspaceBrowsing.cpp).

  // Leaves develop and shows `page`; nothing while a crop is open or the workspace cannot
  // interact.
  void navigate(DeskPage page);
  // Shows the scope on the library page, outside develop. Works even while a sheet is open.
  void scope(ostrel::Scope scope);
  // Clears the query and every filter; scope, order, selection and focus stay.
  void clearFilters();
  // Sorts by `order`, descending when asked or, without a direction, for every order but
  // `added` and `name`. Needs `canAct`.
  void setOrder(ostrel::PhotoOrder order, std::optional<bool> descending = std::nullopt);
  // Clears the filters and shows every photo.
  void showAllPhotos();
  // Closes the sheet, shows every photo and selects those with these ids, focusing the first.
  void selectDuplicates(const std::unordered_set<ostrel::Uuid>& ids);
  // Copies the current photo's recipe (or nothing without one) and says "已复制调整".
  void copyRecipe();
  // Opens the export sheet for the selection. (`export` is a C++ keyword.)
  void export_();
  // Opens the upload sheet when signed in; otherwise reads the stored session first and opens
  // the upload sheet or, without a session, the account sheet.
  void upload();
  // Opens a catalog photo on the develop page (for the memory timeline).
  void developLocal(const ostrel::Uuid& id);
  // The photos the library commands act on: the current photo alone when exactly one photo is
  // selected, else the selected photos that are visible, in grid order.
  std::vector<ostrel::Photo> selectedPhotos() const;
  // The first of `selectedPhotos()`, without copying the others.
  std::optional<ostrel::Photo> firstSelectedPhoto() const;
  // Up to two visible photos to preload: ahead in the direction of travel, then behind.
  std::vector<ostrel::Photo> neighbors() const;
  // The folders above the current original, nearest first, ending at its volume's root folder
  // or at the top-level folder.
  std::vector<std::filesystem::path> parentFolders() const;
  // A two-way binding onto one field of the selection's filters: writing stores a changed copy
  // of the selection and refreshes the visible list.
  template <class T> LibraryFilter<T> libraryFilter(T ostrel::Selection::*field);

  // ---- The edit pipeline (WorkspaceEdit.cpp).

  // Changes photo records: the photos `scope` names, each passed to `change` as a copy, in
  // catalog order. A change is recorded in the history and saved, with the originals checked
  // first for a develop change. Needs `canAct`, or, for a develop change of the current photo,
  // `canEditCurrent` (which admits edits while a crop is open). Without a focus, or when nothing
  // changed, nothing happens at all.
  void edit(EditScope scope, const std::function<void(ostrel::Photo&)>& change);
  // The culling commands of the library keys, the footer and the compare sheet: each sets the
  // rating (limited to 0…5), the flag (-1 rejected, 0 none, 1 picked) or the colour label (a
  // label's raw value, empty for none) of every selected photo as one edit.
  void rate(int rating);
  void mark(int flag);
  void label(std::string color);
  // The current photo may be edited from the develop screen: the library page of a loaded
  // catalog with nothing in the way, the edited photo shown, the current photo with a stamp and,
  // while developing, its preview ready. An open crop does not close it.
  bool canEditCurrent() const;
  // Publishes whole records, each replacing the one with its id, and queues their save. All or
  // nothing: an unknown id changes nothing. Capture metadata read meanwhile for the same
  // original is kept. When the collections changed, the collection list follows and a scope on a
  // collection that no photo holds any more gives way to all photos. `refreshGrid` rebuilds the
  // visible list afterwards.
  void apply(std::vector<ostrel::Photo> updates, bool verify, bool refreshGrid);
  // Copies the chosen panels of `recipe` into the recipe of every selected photo, as one undo
  // step of its own, and says "已应用到 N 张" (N counts the whole selection). Silently nothing
  // while a crop is open, when the current photo cannot be edited, with no panel or an invalid
  // recipe; with an offline original in the selection, the notice "选区中有离线原片" and no
  // photo changed. The one way presets, selective paste and the full paste reach the photos.
  void applyRecipe(const ostrel::Recipe& recipe, const std::set<AdjustmentGroup>& groups);
  // The full paste: every panel of the copied recipe; nothing when nothing was copied.
  void paste();
  // The develop screen's recipe of the current photo. Made for the photo focused now: a write
  // after the focus moved, or while the photo cannot be edited, is ignored. While a crop is open
  // a write keeps the stored straightening angle and crop insets. Every write is one edit.
  Binding<ostrel::Recipe> photoBinding();
  // Adds `collection` and `tags` to the selected photos, or with `subtract` removes them. Empty
  // arguments leave their field alone; keywords end sorted, without repeats, marked as edited.
  void organize(const std::string& collection, const std::set<std::string>& tags, bool subtract);
  // Takes the rating, colour and keywords read from XMP sidecars for the selected photos, each
  // only when it was not edited here (a rating only over 0, a colour only over none). Proposals
  // for another original (path or stamp) are ignored. Closes the XMP sheet; nothing while
  // another sheet is open.
  void applyXMP(const std::vector<ostrel::Photo>& updates);

  // ---- The crop session (WorkspaceCrop.cpp).

  // Opens a crop on the current photo: only while developing, with no crop open and the current
  // photo editable (its preview ready). Otherwise nothing happens.
  void beginCrop();
  // Asked before the focus moves to the visible position `index` (photo cells, the mouse layer,
  // the arrow keys): false while the workspace cannot interact, for a position outside the
  // visible photos, and for the cropped photo's own position (the crop stays open). A crop of
  // another photo is applied first; then the answer is `canAct`.
  bool prepareToSelectPhoto(std::ptrdiff_t index);
  // Closes `session` when it is the open crop; with `apply`, commits its angle, insets and
  // quarter turns to the photo as one undoable step of its own. An apply before the crop views
  // know the image size leaves the session open; an apply after the photo's original changed
  // (relinked, replaced) or with an invalid recipe drops the crop silently. Taken by value: the
  // caller may pass `cropping()` itself, which this clears.
  void finishCrop(std::shared_ptr<CropSession> session, bool apply);

  // ---- Undo and redo (WorkspaceHistory.cpp).

  // One undo (or redo) step: the records of the moved entry are published and saved, and the
  // status line says "撤销" or "重做" followed by the entry's name. Needs `canAct`.
  void moveHistory(bool redo);
  // Undoes the entry at `from` (0 is the oldest) and every newer one in one step, without a
  // status text. Needs `canAct`; an index outside the undo stack does nothing.
  void revertHistory(std::ptrdiff_t from);

  // ---- Capture metadata, import, relink and removal (CaptureIndex.cpp, WorkspaceImport.cpp,
  // WorkspaceRelink.cpp).

  // Receives the photos with their capture metadata read; replaces or clears `busy` itself.
  using CaptureCommit = std::function<QCoro::Task<>(std::vector<ostrel::Photo>)>;
  // Reads the capture metadata of `photos` as the local task (busy "正在读取拍摄信息…", progress
  // every 32 photos) and returns at once. Unless the job was cancelled ("已取消"), a notice
  // appeared or the catalog changed meanwhile (then the read is dropped silently), `commit`
  // gets the photos. On import, originals catalogued with metadata already are not read again.
  void prepareCapture(std::vector<ostrel::Photo> photos, bool importing, CaptureCommit commit);
  // Reads the metadata of the photos in scope that lack it, saves what was read and says how
  // many were read and how many could not be. Needs `canAct`, outside develop.
  void readMissingCapture();
  // Shows the open panel for photos and folders (false) or one Lightroom Classic catalog (true)
  // and inspects the choice. Needs `canAct`.
  void choose(bool catalog);
  // Scans the files and folders, or reads the one catalog through the root `mapping`, off the GUI
  // thread as the local task, and publishes the result as `request`. Nothing while busy.
  void inspect(std::vector<std::filesystem::path> urls,
               std::map<std::string, std::filesystem::path> mapping);
  // Reads the capture metadata of the pending request's photos and merges them.
  void confirmImport();
  // Asks for a new original of the focused photo and commits it. Needs `canAct`.
  void reconnect();
  // Commits the focused photo's record, already pointed at its new original: reads its metadata,
  // keeps the undo history only when the original is the very same file, and saves it.
  void reconnectPhoto(ostrel::Photo photo);
  // Asks where the folder went, plans the relink off the GUI thread as the local task, confirms
  // it and relinks the planned photos through the reload. Needs `canAct`.
  void relinkFolder(const std::filesystem::path& oldFolder);
  // Removes the selected photos from the catalog (never their files), then their offline
  // previews. Needs `canAct`.
  QCoro::Task<> removeSelected();

  // ---- Export (WorkspaceExport.cpp).

  // Asks for the destination folder while the export sheet is shown for a selection; a choice
  // closes the sheet, remembers the options' defaults beside the catalog and starts the export.
  // An export that cannot start after the choice (another job holds the workspace meanwhile) is
  // said in the status line.
  void chooseOutput(const ostrel::ExportOptions& options);
  // Exports the selected photos into `folder` as the export task, off the GUI thread, with
  // progress in `busy` and `batchProgress`, the outcome in `status` and failures in a notice;
  // opens the folder after a clean run when `revealExportFolder` is on. Returns at once; nothing
  // unless `canAct`, no export runs and some selected photo is visible.
  void exportTo(std::filesystem::path folder, const ostrel::ExportOptions& options);
  // Asks the running export to stop ("正在取消导出…").
  void cancelExport();

  // ---- Local batch jobs and the cancel command (WorkspaceJobs.cpp).

  // Runs the job over the selected photos as the local task; returns at once. Needs `canAct`
  // and a selection.
  void performLocal(LocalJob job);
  // Asks for a folder and archives verified copies of the selected originals into it.
  void archive();
  // The one cancel command: cancels the export when one runs, else the local task ("正在取消…").
  void cancelWork();
  // ---- Catalog backup and restore (WorkspaceCatalog.cpp).
  //
  // The commands behind the settings sheet's catalog buttons. Each clears `catalogResult` when it
  // starts, shows its busy text while it works and leaves its outcome in `catalogResult`; a
  // command whose guard is closed does nothing, silently.

  // Answers whether to restore a verified backup holding the given number of photos.
  using RestoreConfirmation = std::function<bool(std::int64_t)>;

  // Asks for a folder and starts a backup into it, named for the current local time (see
  // backupName); returns at once.
  void chooseBackupFolder();
  // Writes a verified backup of the loaded catalog to `target`, which must not exist. Success
  // records the backup date and saves the preferences at once. Never throws.
  QCoro::Task<> backupCatalog(std::filesystem::path target);
  // Asks for a backup file and starts checking it; with `restore`, a successful check asks
  // whether to restore from it. Returns at once.
  void chooseBackup(bool restore);
  // Verifies the backup at `file` off the GUI thread (the live catalog, by any path or link, is
  // refused with "请选择备份副本"); with `confirmRestore`, which needs a loaded catalog, asks it
  // and restores when it answers true. Never throws.
  QCoro::Task<> checkBackup(std::filesystem::path file, RestoreConfirmation confirmRestore = {});
  // Replaces the catalog's records with those of the backup at `from`, which must still carry
  // `stamp`, after a copy of the current catalog is written into the recovery folder; then shows
  // the restored catalog from scratch (no develop, no undo, default filters, the sort order
  // kept). Runs inside a check's busy phase; otherwise throws "当前图库不可用". Failures
  // propagate and leave the model untouched.
  QCoro::Task<> replaceCatalog(std::filesystem::path from, ostrel::Stamp stamp);
  // The folder "Recovery" beside the catalog, which keeps the copies made before each restore.
  std::filesystem::path recoveryFolder() const;
  // "Pelorin yyyy-MM-dd HHmmss.sqlite" for `time` as its own clock shows it: ASCII digits and a
  // 24-hour clock whatever the locale.
  static QString backupName(const QDateTime& time);

Q_SIGNALS:
  void exportTaskChanged();
  void localTaskChanged();
  void batchProgressChanged();
  void showPreferencesChanged();
  void catalogResultChanged();
  void rememberFocusChanged();
  void backupDateChanged();
  void revealExportFolderChanged();
  void photosChanged();
  void selectionChanged();
  void developingChanged();
  void originalChanged();
  void readyIDChanged();
  void displayedIDChanged();
  void actualPixelsChanged();
  void croppingChanged();
  void showShortcutsChanged();
  void pageChanged();
  void showAccountChanged();
  void marqueeActiveChanged();
  void busyChanged();
  void statusChanged();
  void requestChanged();
  void noticeChanged();
  void clipboardChanged();
  void showSidebarChanged();
  void sizeChanged();
  void storageChanged();
  void expandedFoldersChanged();
  void collectionsChanged();
  void loadedChanged();
  void actionChanged();
  void historyChanged();

protected:
  // Every change of the catalog's membership comes back into memory here: applies the removals,
  // the merge and the relinked records through the catalog writer, which returns the whole new
  // catalog, and brings the workspace in line with it (busy text, status, scope). Never throws:
  // a failure ends in a notice.
  QCoro::Task<> reload(std::vector<ostrel::Photo> merging, std::vector<ostrel::Photo> relinking,
                       std::unordered_set<ostrel::Uuid> removing);
  // Recomputes `indices`, `storage` and `collections` from `photos`.
  void rebuildLists();

  void setPhotos(std::vector<ostrel::Photo> value);
  void setStorage(std::vector<ostrel::StorageNode> value);
  void setCollections(std::vector<std::string> value);
  void setLoaded(bool value);
  void setHistory(EditHistory value);

private:
  // Every field and the helpers of the commands (WorkspaceState.hpp).
  struct State;
  std::unique_ptr<State> state_;
};

// A two-way binding onto one field of the workspace's selection, for the filter controls:
// reading gives the field of the current selection; writing stores a copy of the selection with
// the field changed (its change reaction runs) and refreshes the visible list.
template <class T> class LibraryFilter {
public:
  LibraryFilter(Workspace& workspace, T ostrel::Selection::*field)
      : workspace_(&workspace), field_(field) {}

  const T& get() const { return workspace_->selection().*field_; }
  void set(T value) const {
    ostrel::Selection copy = workspace_->selection();
    copy.*field_ = std::move(value);
    workspace_->setSelection(std::move(copy));
    workspace_->refresh();
  }

private:
  Workspace* workspace_;
  T ostrel::Selection::*field_;
};

template <class T> LibraryFilter<T> Workspace::libraryFilter(T ostrel::Selection::*field) {
  return LibraryFilter<T>(*this, field);
}

} // namespace pelorin
