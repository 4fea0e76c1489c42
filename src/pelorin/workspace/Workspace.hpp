#pragma once

// The application model: one Workspace lives on the GUI thread for the whole run, and every page
// and sheet of the window reads and changes it. It holds the whole catalog in memory (`photos`,
// with the position map `indices`), the browsing state (`selection`), the page and the develop
// and crop state, the feedback of long jobs (`busy`, `status`, `notice`, `batchProgress`), the
// running long tasks, the desk preferences and the undo history. Only its catalog writer touches
// the catalog database. This header is its interface; the fields and the helpers of the commands
// are its private state (WorkspaceState.hpp), which only the workspace's own files include.
//
// Published fields have a getter, a setter and a change signal, all made from one list,
// PELORIN_WORKSPACE_FIELDS in WorkspaceFields.hpp. Every assignment counts as a change, also of
// an equal value; the signals are coalesced and go out, in the order of the list, when control
// returns to the event loop, so a view never sees the model half-way through a command.
// Assignments to `selection`, `developing`, `status` and the five preference fields run their
// reactions inside the setter; a reaction that assigns its own field again does not run twice.
//
// A new published field is one line in that list, at the place where its signal should go out:
//   X(plain, std::optional<QString>, caption, Caption, {})
// makes `caption()`, `setCaption(…)`, `captionChanged()`, its storage and its place in the
// coalescing; the kinds (plain, preference, reacting, internal, own) are explained beside the
// list. When an assignment must do more, the field is `reacting` and its reaction is
// `void reactToCaption(const std::optional<QString>& previous)` in Workspace::State, declared in
// WorkspaceState.hpp and defined beside the other reactions in Workspace.cpp; the build fails
// until it is written.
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

#include "pelorin/kit/Binding.hpp"
#include "pelorin/workspace/DeskPreferences.hpp"
#include "pelorin/workspace/LocalJob.hpp"
#include "pelorin/workspace/PhotoIndex.hpp"
#include "pelorin/workspace/WorkspaceFields.hpp"
#include "pelorin/workspace/WorkspaceServices.hpp"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <unordered_set>
#include <utility>

namespace ostrel {
struct ExportOptions;
}

namespace pelorin {

enum class AdjustmentGroup;
class Account;
class CatalogWriter;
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

  // ---- Published state: a getter for every field of the list, a setter for those of the
  // kinds plain, preference and reacting (WorkspaceFields.hpp).

#define PELORIN_WORKSPACE_GETTER(kind, Type, name, Name, initial)                                  \
  Published<Type> name() const;                                                                    \
  PELORIN_WORKSPACE_PUBLIC_SETTER_##kind(void set##Name(Type value);)
  PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_GETTER)
#undef PELORIN_WORKSPACE_GETTER

  // The photo list, shared and never changed afterwards: the first edit while a snapshot is held
  // gives the workspace a copy of its own to change, and a reload a new list. Taking one costs no
  // copy, so it is what work off the GUI thread, or beyond this turn of the event loop, reads.
  // `photos()` itself is changed in place by edits (a reference to a record stays valid until
  // the next reload, or until an edit while a snapshot is held elsewhere).
  std::shared_ptr<const std::vector<ostrel::Photo>> photoSnapshot() const;
  void setSelection(ostrel::Selection value);
  // Changes the selection in place (a rubber band's move changes a few of many selected photos,
  // where a new selection would copy them all); `change` returns whether it changed anything,
  // and only then is the change announced.
  void changeSelection(const std::function<bool(ostrel::Selection&)>& change);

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

  // The first load: the desk preferences, then the catalog under its lease; nothing when the
  // catalog is loaded or something is busy. A failed load may be retried.
  QCoro::Task<> start();
  // Recomputes the visible list from `photos` and keeps the develop state consistent with it.
  void refresh();
  // The termination handler: saves the desk preferences and waits for the catalog writer.
  void shutdown();

  // ---- Desk preferences (WorkspacePreferences.cpp).

  // The snapshot to save; the focus only while remembering it is on.
  DeskPreferences preferences() const;
  // Saves the preferences after the debounce delay, restarting it on every call.
  void recordPreferences();
  // Saves the preferences now (queued on the catalog writer).
  void savePreferences();

  // ---- Browsing and hand-off commands (WorkspaceBrowsing.cpp).

  // Leaves develop and shows `page`; nothing while a crop is open or nothing can interact.
  void navigate(DeskPage page);
  // Shows the scope on the library page, outside develop. Works even while a sheet is open.
  void scope(ostrel::Scope scope);
  // Clears the query and every filter; scope, order, selection and focus stay.
  void clearFilters();
  // Sorts by `order`; without a direction, descending for every order but `added` and `name`.
  void setOrder(ostrel::PhotoOrder order, std::optional<bool> descending = std::nullopt);
  // Clears the filters and shows every photo.
  void showAllPhotos();
  // Closes the sheet, shows every photo and selects those with these ids, focusing the first.
  void selectDuplicates(const std::unordered_set<ostrel::Uuid>& ids);
  // Copies the current photo's recipe (or nothing without one) and says "已复制调整".
  void copyRecipe();
  // Opens the export sheet for the selection. (`export` is a C++ keyword.)
  void export_();
  // Opens the upload sheet, or the account sheet when no session can be restored.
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
  // The folders above the current original, nearest first, up to its volume's root folder.
  std::vector<std::filesystem::path> parentFolders() const;
  // A two-way binding onto one field of the selection's filters (LibraryFilter.hpp).
  template <class T> LibraryFilter<T> libraryFilter(T ostrel::Selection::*field);

  // ---- The edit pipeline (WorkspaceEdit.cpp).

  // Passes copies of the photos `scope` names to `change`, records what changed in the history
  // and saves it; nothing unless the gate is open, a photo is focused and something changed.
  void edit(EditScope scope, const std::function<void(ostrel::Photo&)>& change);
  // The culling commands: the rating (0…5), the flag (-1 rejected, 0 none, 1 picked) or the
  // colour label (a label's raw value, empty for none) of every selected photo, as one edit.
  void rate(int rating);
  void mark(int flag);
  void label(std::string color);
  // The current photo may be edited from the develop screen (also while a crop is open).
  bool canEditCurrent() const;
  // Publishes whole records, each replacing the one with its id, and queues their save.
  void apply(std::vector<ostrel::Photo> updates, bool verify, bool refreshGrid);
  // Copies the chosen panels of `recipe` into every selected photo, as one undo step.
  void applyRecipe(const ostrel::Recipe& recipe, const std::set<AdjustmentGroup>& groups);
  // The full paste: every panel of the copied recipe; nothing when nothing was copied.
  void paste();
  // The develop screen's recipe of the current photo, bound to the photo focused now.
  Binding<ostrel::Recipe> photoBinding();
  // Adds `collection` and `tags` to the selected photos, or with `subtract` removes them.
  void organize(const std::string& collection, const std::set<std::string>& tags, bool subtract);
  // Takes the rating, colour and keywords read from XMP sidecars where not edited here.
  void applyXMP(const std::vector<ostrel::Photo>& updates);

  // ---- The crop session (WorkspaceCrop.cpp).

  // Opens a crop on the current photo while developing, when it is editable.
  void beginCrop();
  // Asked before the focus moves to the visible position `index`; applies a crop of another
  // photo first.
  bool prepareToSelectPhoto(std::ptrdiff_t index);
  // Closes `session` when it is the open crop; with `apply`, commits it as one undo step.
  void finishCrop(std::shared_ptr<CropSession> session, bool apply);

  // ---- Undo and redo (WorkspaceHistory.cpp).

  // One undo (or redo) step, said in the status line. Needs `canAct`.
  void moveHistory(bool redo);
  // Undoes the entry at `from` (0 is the oldest) and every newer one in one step.
  void revertHistory(std::ptrdiff_t from);

  // ---- Capture metadata, import, relink and removal (CaptureIndex.cpp, WorkspaceImport.cpp,
  // WorkspaceRelink.cpp).

  // Receives the photos with their capture metadata read; replaces or clears `busy` itself.
  using CaptureCommit = std::function<QCoro::Task<>(std::vector<ostrel::Photo>)>;
  // Reads the capture metadata of `photos` as the local task, then hands them to `commit`.
  void prepareCapture(std::vector<ostrel::Photo> photos, bool importing, CaptureCommit commit);
  // Reads and saves the metadata of the photos in scope that lack it.
  void readMissingCapture();
  // Asks for photos and folders, or one Lightroom Classic catalog, and inspects the choice.
  void choose(bool catalog);
  // Scans the files and folders, or reads the one catalog through the root `mapping`, as the
  // local task, and publishes the result as `request`.
  void inspect(std::vector<std::filesystem::path> urls,
               std::map<std::string, std::filesystem::path> mapping);
  // Reads the capture metadata of the pending request's photos and merges them.
  void confirmImport();
  // Asks for a new original of the focused photo and commits it. Needs `canAct`.
  void reconnect();
  // Commits the focused photo's record, already pointed at its new original.
  void reconnectPhoto(ostrel::Photo photo);
  // Asks where the folder went and relinks the photos found there.
  void relinkFolder(const std::filesystem::path& oldFolder);
  // Removes the selected photos from the catalog (never their files), then their offline
  // previews. Needs `canAct`.
  QCoro::Task<> removeSelected();

  // ---- Export (WorkspaceExport.cpp).

  // Asks for the destination folder of the export sheet's selection and starts the export.
  void chooseOutput(const ostrel::ExportOptions& options);
  // Exports the selected photos into `folder` as the export task; returns at once.
  void exportTo(std::filesystem::path folder, const ostrel::ExportOptions& options);
  // Asks the running export to stop ("正在取消导出…").
  void cancelExport();

  // ---- Local batch jobs and the cancel command (WorkspaceJobs.cpp).

  // Runs the job over the selected photos as the local task; returns at once.
  void performLocal(LocalJob job);
  // Asks for a folder and archives verified copies of the selected originals into it.
  void archive();
  // The one cancel command: cancels the export when one runs, else the local task ("正在取消…").
  void cancelWork();

  // ---- Catalog backup and restore (WorkspaceCatalog.cpp): the settings sheet's catalog
  // buttons. Each leaves its outcome in `catalogResult`.

  // Answers whether to restore a verified backup holding the given number of photos.
  using RestoreConfirmation = std::function<bool(std::int64_t)>;

  // Asks for a folder and starts a backup into it, named for the current local time.
  void chooseBackupFolder();
  // Writes a verified backup of the loaded catalog to `target`. Never throws.
  QCoro::Task<> backupCatalog(std::filesystem::path target);
  // Asks for a backup file and checks it; with `restore`, offers to restore from it.
  void chooseBackup(bool restore);
  // Verifies the backup at `file`; with `confirmRestore`, asks it and restores. Never throws.
  QCoro::Task<> checkBackup(std::filesystem::path file, RestoreConfirmation confirmRestore = {});
  // Replaces the catalog's records with those of the checked backup at `from`.
  QCoro::Task<> replaceCatalog(std::filesystem::path from, ostrel::Stamp stamp);
  // The folder "Recovery" beside the catalog, which keeps the copies made before each restore.
  std::filesystem::path recoveryFolder() const;
  // "Pelorin yyyy-MM-dd HHmmss.sqlite" for `time`, in ASCII digits and a 24-hour clock.
  static QString backupName(const QDateTime& time);

Q_SIGNALS:
#define PELORIN_WORKSPACE_SIGNAL(kind, Type, name, Name, initial) void name##Changed();
  PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_SIGNAL)
#undef PELORIN_WORKSPACE_SIGNAL

protected:
  // Every change of the catalog's membership comes back into memory here: applies the removals,
  // the merge and the relinked records through the catalog writer and brings the workspace in
  // line with the catalog it returns. Never throws: a failure ends in a notice.
  QCoro::Task<> reload(std::vector<ostrel::Photo> merging, std::vector<ostrel::Photo> relinking,
                       std::unordered_set<ostrel::Uuid> removing);
  // Recomputes `indices`, `storage` and `collections` from `photos`.
  void rebuildLists();
  // The setters of the photo list and of the fields of the kind internal.
  void setPhotos(std::vector<ostrel::Photo> value);
#define PELORIN_WORKSPACE_SETTER(kind, Type, name, Name, initial)                                  \
  PELORIN_WORKSPACE_PROTECTED_SETTER_##kind(void set##Name(Type value);)
  PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_SETTER)
#undef PELORIN_WORKSPACE_SETTER

private:
  // Every field, and the helpers of the commands (WorkspaceState.hpp).
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace pelorin
