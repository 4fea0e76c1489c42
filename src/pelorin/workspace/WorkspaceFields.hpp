#pragma once

// The published fields of the workspace, in one list. Every line makes a field: its storage in
// the workspace's state, its getter, its setter, its change signal and its place in the order in
// which the coalesced change signals go out (the order of the list).
//
//   X(kind, Type, name, Name, initial)
//
// `name` is the getter and, with "Changed", the signal; `Name` makes the setter `setName`;
// `initial` is the value the field starts with. A type with a comma in it needs an alias first.
// The kind says how the field is set:
//   plain       a public setter stores the value;
//   preference  a public setter stores it and records the desk preferences (a debounced save);
//               the value itself is saved and read back through DeskPreferences,
//               Workspace::preferences() and start();
//   reacting    a public setter stores it, then runs the field's reaction,
//               `void State::reactTo<Name>(const Type& previous)` (WorkspaceState.hpp), which
//               does not run again when it assigns its own field;
//   internal    a protected setter stores it: only the workspace and its tests set the field;
//   own         storage, getter and setter are written by hand (Workspace.cpp): the photo
//               list, kept shared for snapshots, and the selection, which can change in place.
// Every assignment is announced, also of an equal value.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/browse/Selection.hpp"
#include "ostrel/browse/Storage.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/workspace/DeskPage.hpp"
#include "pelorin/workspace/EditHistory.hpp"
#include "pelorin/workspace/Feedback.hpp"
#include "pelorin/workspace/ImportRequest.hpp"
#include "pelorin/workspace/LibraryAction.hpp"

#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// clang-format off
#define PELORIN_WORKSPACE_FIELDS(X)                                                               \
  /* The running export. */                                                                       \
  X(plain, std::shared_ptr<TaskHandle>, exportTask, ExportTask, {})                               \
  /* The running local job: import scan, capture reading, relink scan, offline previews,       */ \
  /* copies.                                                                                   */ \
  X(plain, std::shared_ptr<TaskHandle>, localTask, LocalTask, {})                                 \
  /* How far the running batch job is. */                                                         \
  X(plain, std::optional<BatchProgress>, batchProgress, BatchProgress, {})                        \
  /* The settings sheet is open. */                                                               \
  X(plain, bool, showPreferences, ShowPreferences, false)                                         \
  /* The outcome of the last catalog backup, check or restore. */                                 \
  X(plain, std::optional<CatalogResult>, catalogResult, CatalogResult, {})                        \
  /* Return to the focused photo at the next start. */                                            \
  X(preference, bool, rememberFocus, RememberFocus, true)                                         \
  /* The time of the last successful catalog backup. */                                           \
  X(preference, std::optional<ostrel::Date>, backupDate, BackupDate, {})                          \
  /* Show the destination folder after an export. */                                              \
  X(preference, bool, revealExportFolder, RevealExportFolder, true)                               \
  /* The whole catalog, in the order the catalog store returns it (see Workspace::photos). */     \
  X(own, std::vector<ostrel::Photo>, photos, Photos, {})                                          \
  /* Scope, filters, order, the visible positions into `photos`, the selected ids and the      */ \
  /* focus (see Workspace::changeSelection).                                                   */ \
  X(own, ostrel::Selection, selection, Selection, {})                                             \
  /* The develop page of the current photo is shown; leaving it resets the develop view.       */ \
  X(reacting, bool, developing, Developing, false)                                                \
  /* The develop view shows the unedited original. */                                             \
  X(plain, bool, original, Original, false)                                                       \
  /* The photo whose develop preview is ready. */                                                 \
  X(plain, std::optional<ostrel::Uuid>, readyID, ReadyID, {})                                     \
  /* The photo the develop view displays. */                                                      \
  X(plain, std::optional<ostrel::Uuid>, displayedID, DisplayedID, {})                             \
  /* The develop view shows 100 % instead of fitting. */                                          \
  X(plain, bool, actualPixels, ActualPixels, false)                                               \
  /* The open crop of one photo. Dropping it (null) does not apply it. */                         \
  X(plain, std::shared_ptr<CropSession>, cropping, Cropping, {})                                  \
  /* The keyboard shortcuts sheet is open. */                                                     \
  X(plain, bool, showShortcuts, ShowShortcuts, false)                                             \
  /* The page of the window. */                                                                   \
  X(plain, DeskPage, page, Page, DeskPage::library)                                               \
  /* The account sheet is open. */                                                                \
  X(plain, bool, showAccount, ShowAccount, false)                                                 \
  /* A rubber-band selection drag is running (set by the grid's mouse layer). */                  \
  X(plain, bool, marqueeActive, MarqueeActive, false)                                             \
  /* The text of a running long operation. */                                                     \
  X(plain, std::optional<QString>, busy, Busy, {})                                                \
  /* The status line; a non-empty text clears itself after the status delay. */                  \
  X(reacting, QString, status, Status, {})                                                        \
  /* The inspected import waiting for confirmation. */                                            \
  X(plain, std::optional<ImportRequest>, request, Request, {})                                    \
  /* The alert to show; it stays until the window clears it. */                                   \
  X(plain, std::optional<Notice>, notice, Notice, {})                                             \
  /* The copied develop recipe. */                                                                \
  X(plain, std::optional<ostrel::Recipe>, clipboard, Clipboard, {})                               \
  /* The library sidebar is shown. */                                                             \
  X(preference, bool, showSidebar, ShowSidebar, true)                                             \
  /* The grid's cell size in points. */                                                           \
  X(preference, double, size, Size, 176)                                                          \
  /* The folder tree of the originals' sources. */                                                \
  X(internal, std::vector<ostrel::StorageNode>, storage, Storage, {})                             \
  /* Ids of the expanded folder-tree nodes. */                                                    \
  X(plain, std::set<std::string>, expandedFolders, ExpandedFolders, {})                           \
  /* The sorted names of every collection in the catalog. */                                      \
  X(internal, std::vector<std::string>, collections, Collections, {})                             \
  /* The catalog has been loaded. */                                                              \
  X(internal, bool, loaded, Loaded, false)                                                        \
  /* The library command sheet being shown. */                                                    \
  X(plain, std::optional<LibraryAction>, action, Action, {})                                      \
  /* Undo and redo of photo edits; every change of it is published. */                            \
  X(internal, EditHistory, history, History, {})

// Which kinds have a part; each gives its arguments for the kinds that have it, nothing for the
// others. A public setter:
#define PELORIN_WORKSPACE_PUBLIC_SETTER_plain(...) __VA_ARGS__
#define PELORIN_WORKSPACE_PUBLIC_SETTER_preference(...) __VA_ARGS__
#define PELORIN_WORKSPACE_PUBLIC_SETTER_reacting(...) __VA_ARGS__
#define PELORIN_WORKSPACE_PUBLIC_SETTER_internal(...)
#define PELORIN_WORKSPACE_PUBLIC_SETTER_own(...)
// A protected setter:
#define PELORIN_WORKSPACE_PROTECTED_SETTER_plain(...)
#define PELORIN_WORKSPACE_PROTECTED_SETTER_preference(...)
#define PELORIN_WORKSPACE_PROTECTED_SETTER_reacting(...)
#define PELORIN_WORKSPACE_PROTECTED_SETTER_internal(...) __VA_ARGS__
#define PELORIN_WORKSPACE_PROTECTED_SETTER_own(...)
// Generated storage, getter and setter:
#define PELORIN_WORKSPACE_GENERATED_plain(...) __VA_ARGS__
#define PELORIN_WORKSPACE_GENERATED_preference(...) __VA_ARGS__
#define PELORIN_WORKSPACE_GENERATED_reacting(...) __VA_ARGS__
#define PELORIN_WORKSPACE_GENERATED_internal(...) __VA_ARGS__
#define PELORIN_WORKSPACE_GENERATED_own(...)
// clang-format on

namespace pelorin {

class CropSession;

// How a getter gives a published field: a scalar (bool, double, an enumeration) by value,
// anything else by reference into the workspace's state.
template <class T> using Published = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

} // namespace pelorin
