#pragma once

// The private part of the workspace: every field, published or not, the change queue that
// announces the published ones, and the helpers of the commands. Only the workspace's own source
// files include it (Workspace*.cpp, CaptureIndex.cpp); everything else goes through the API in
// Workspace.hpp.
//
// The helpers act on the workspace through `workspace`: its setters publish what they change.
// They read the fields here directly. The jobs among them run as coroutines after the command
// that started them has returned; each holds a guard on the workspace and touches the state only
// while the workspace (and so its state) still exists.

#include "pelorin/kit/ChangeQueue.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QMetaObject>
#include <bitset>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace pelorin {

struct ExportDelivery;

struct Workspace::State {
  State(Workspace& workspace, std::unique_ptr<CatalogWriter> store, Account* account,
        WorkspaceServices services);

  // The published fields, in the order of the list, which is the order their signals go out.
#define PELORIN_WORKSPACE_FIELD(kind, Type, name, Name, initial) name,
  enum class Field : std::size_t { PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_FIELD) count };
#undef PELORIN_WORKSPACE_FIELD
  static_assert(static_cast<std::size_t>(Field::count) <= ChangeQueue::maxFields);

  // ---- Published fields: storing and announcing changes (Workspace.cpp).

  // Stores a field's new value and marks it changed.
  template <class T> void assign(T& field, T value, Field which) {
    field = std::move(value);
    markChanged(which);
  }
  // Marks a field changed in place (the photos of an edit, the history).
  void markChanged(Field which) {
    changes.mark(static_cast<std::size_t>(which));
  }
  // Runs `react` unless the field's reaction is running already (a reaction that assigns its
  // own field again).
  void reactOnce(Field which, const std::function<void()>& react);
  void emitChange(std::size_t field);
  // The reactions of the fields of the kind reacting, run by their setters after the
  // assignment with the value before it.
  void reactToDeveloping(bool previous);
  void reactToStatus(const QString& previous);

  // Lets go of a replaced photo list off the GUI thread and gives the memory it freed back.
  static void releaseInBackground(std::shared_ptr<const std::vector<ostrel::Photo>> previous);
  // The photo list to change in place; a copy first when a snapshot of it is held elsewhere.
  std::vector<ostrel::Photo>& editablePhotos();
  // `other` is the list held now, or equal to it.
  bool samePhotos(const std::vector<ostrel::Photo>& other) const;

  // ---- The catalog lifecycle (WorkspaceStart.cpp).

  // The lists derived from a photo list, the visible list rebuilt beside them, and a loaded
  // catalog with both.
  struct CatalogLists;
  struct RebuiltSelection;
  struct LoadedCatalog;
  // Safe on any thread: `home` is the user's home folder, `preservedSource` the source folder
  // whose tree nodes stay.
  static CatalogLists derive(const std::vector<ostrel::Photo>& photos, const std::string& home,
                             const std::optional<std::string>& preservedSource);
  void adopt(CatalogLists lists);
  std::optional<std::string> preservedSource() const;
  // The distinct collection names of the photos, sorted by plain byte order.
  static std::vector<std::string> collectionNames(const std::vector<ostrel::Photo>& photos);
  // The scope is a collection that no photo holds any more.
  bool collectionInScopeGone() const;
  // The user-facing text of a failure.
  static QString describe(const std::exception_ptr& failure);
  // Fetches the catalog through the writer and derives its lists off the GUI thread.
  QCoro::Task<LoadedCatalog> load(std::vector<ostrel::Photo> merging,
                                  std::vector<ostrel::Photo> relinking,
                                  std::unordered_set<ostrel::Uuid> removing);
  void reportReloadFailure(const std::exception_ptr& failure);
  // Shows the first records a prefetch read as the first screen, when they are that screen
  // (WorkspaceStart.cpp); whether it did.
  bool showFirstScreen(std::vector<ostrel::Photo> first, const DeskPreferences& stored);
  // Takes a selection rebuilt off the GUI thread when the browsing state it was made from is
  // still the current one; refreshes otherwise.
  void refreshWith(RebuiltSelection rebuilt);
  // Shows a rebuilt selection, leaving develop when its photo is gone.
  void showRebuilt(ostrel::Selection rebuilt);
  // The photo that develop keeps shown through a refresh.
  std::optional<ostrel::Uuid> developingID() const;
  // After a removal: a collection or source folder in scope that lost its last photo gives way
  // to all photos.
  void leaveEmptiedScope();
  void showImported(const std::string& firstPath, long long grown);
  // A fresh browsing state with the given order and direction, in three assignments.
  void resetSelection(ostrel::PhotoOrder order, bool descending);
  // Selects the first visible position showing photos[index], alone; false when none does.
  bool selectVisible(std::size_t index);
  void clearSelectionFilters();
  QCoro::Task<> restoreSessionThenUpload();

  // ---- The edit pipeline (WorkspaceEdit.cpp).

  std::vector<std::size_t> editedPositions(EditScope scope) const;
  bool refreshesGrid(EditScope scope, const ostrel::Photo& before,
                     const ostrel::Photo& after) const;
  void writeRecipe(const std::optional<ostrel::Uuid>& boundFocus, const ostrel::Recipe& recipe);
  // A save failed: tells the user, stops the local job and reloads the catalog after it ended.
  void reportFailedWrite(const std::exception_ptr& failure);
  QCoro::Task<> reloadAfterFailedWrite(std::shared_ptr<TaskHandle> stopping);

  // ---- The capture, import, relink, export and local jobs.

  static QStringList imageExtensions();
  QCoro::Task<> readCapture(std::shared_ptr<TaskHandle> task, std::vector<ostrel::Photo> photos,
                            std::shared_ptr<const std::vector<ostrel::Photo>> snapshot,
                            bool importing, CaptureCommit commit);
  QCoro::Task<> commitMissingCapture(std::vector<ostrel::Photo> prepared);
  QCoro::Task<> inspectJob(std::shared_ptr<TaskHandle> task,
                           std::vector<std::filesystem::path> urls,
                           std::map<std::string, std::filesystem::path> mapping,
                           std::shared_ptr<const std::vector<ostrel::Photo>> base, bool catalog);
  QCoro::Task<> commitReconnect(std::vector<ostrel::Photo> prepared, ostrel::Photo old);
  QCoro::Task<> relinkJob(std::shared_ptr<TaskHandle> task,
                          std::shared_ptr<const std::vector<ostrel::Photo>> snapshot,
                          std::filesystem::path oldFolder, std::filesystem::path newFolder);
  // Asks, and starts the relink when confirmed and the photos did not change; whether it did.
  bool confirmRelink(std::vector<ostrel::Photo> plan, const std::vector<ostrel::Photo>& snapshot,
                     const std::filesystem::path& oldFolder,
                     const std::filesystem::path& newFolder);
  QCoro::Task<> exportJob(std::shared_ptr<TaskHandle> task, std::vector<ostrel::Photo> photos,
                          std::filesystem::path folder, ostrel::ExportOptions options);
  void reportExport(const ExportDelivery& delivery, const std::filesystem::path& folder);
  QCoro::Task<> localJob(std::shared_ptr<TaskHandle> task, LocalJob job,
                         std::vector<ostrel::Photo> photos);
  QCoro::Task<> localWork(LocalJob job, ostrel::Photo photo, ostrel::CancelToken cancel);

  // ---- Fields.

  // The workspace this is the state of.
  Workspace& workspace;

  // Fields that are not published.
  std::filesystem::path databaseURL;
  std::unique_ptr<CatalogWriter> store;
  std::unique_ptr<Account> ownAccount;
  Account* account = nullptr;
  WorkspaceServices services;
  bool preferencesReady = false;
  Timer pendingPreferences;
  Timer dismissStatus;
  std::function<void(bool)> finishMarquee;
  PhotoIndex indices;
  // Counts the changes of `selection`.
  std::uint64_t selectionRevision = 0;
  QMetaObject::Connection closing;

  // Published fields: the photo list and the selection, whose storage is written by hand, and
  // the rest of the list.
  // Never null; shared with the snapshots taken of it.
  std::shared_ptr<std::vector<ostrel::Photo>> photos =
      std::make_shared<std::vector<ostrel::Photo>>();
  ostrel::Selection selection;
#define PELORIN_WORKSPACE_STORAGE(kind, Type, name, Name, initial)                                 \
  PELORIN_WORKSPACE_GENERATED_##kind(Type name = initial;)
  PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_STORAGE)
#undef PELORIN_WORKSPACE_STORAGE

  // The fields whose reaction is running.
  std::bitset<ChangeQueue::maxFields> reacting;
  ChangeQueue changes;
};

} // namespace pelorin
