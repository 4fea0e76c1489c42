// The catalog lifecycle of the workspace: the first start, the one reload routine through which
// every change of the catalog's membership comes back into memory, the lists derived from the
// photos, the refresh of the visible list, and what happens when the application terminates.

#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <exception>
#include <set>
#include <tbb/blocked_range.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

namespace pelorin {

using ostrel::Photo;
using ostrel::Selection;

namespace {

// The busy text of a reload, by priority.
QString reloadBusyText(bool removing, bool relinking, bool merging) {
  if (removing) {
    return QStringLiteral("移除中…");
  }
  if (relinking) {
    return QStringLiteral("正在关联…");
  }
  if (merging) {
    return QStringLiteral("正在入库…");
  }
  return QStringLiteral("打开图库…");
}

// "<prefix><count> 张", the count in decimal digits whatever the locale.
QString countText(const char* prefix, long long count) {
  return QString::fromUtf8(prefix) + QString::number(count) + QStringLiteral(" 张");
}

// The current user's home folder, which the folder tree collapses.
std::string homeFolder() {
  return QDir::homePath().toStdString();
}

bool isUnavailableRelink(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UnavailableRelink&) {
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace

struct Workspace::State::CatalogLists {
  PhotoIndex indices;
  std::vector<ostrel::StorageNode> storage;
  std::vector<std::string> collections;
  // The source folder whose tree nodes were kept.
  std::optional<std::string> preserved;
};

struct Workspace::State::RebuiltSelection {
  // The browsing state as it was when the catalog arrived, rebuilt for the new photos.
  std::optional<ostrel::Selection> selection;
  // What it was made from: the selection's revision and the photo kept shown by develop.
  std::uint64_t revision = 0;
  std::optional<ostrel::Uuid> developingID;
};

struct Workspace::State::LoadedCatalog {
  std::vector<Photo> photos;
  CatalogLists lists;
  RebuiltSelection rebuilt;
};

// The first load: does nothing when the catalog is loaded or something is busy. Registers the
// termination handler, reads and applies the desk preferences, loads the catalog under its
// lease (busy "打开图库…"), restores the remembered photo and then allows preference writes.
// A failed load ends with the notice "图库无法更新"; calling start again retries.
QCoro::Task<> Workspace::start() {
  // No suspension between this gate and the busy text that reload sets, so a second start made
  // while the first is loading returns here.
  if (state_->loaded || state_->busy) {
    co_return;
  }
  QObject::disconnect(state_->closing);
  if (QCoreApplication* application = QCoreApplication::instance()) {
    // Bound to the workspace: the handler goes away with it.
    state_->closing =
        connect(application, &QCoreApplication::aboutToQuit, this, &Workspace::shutdown);
  }

  const DeskPreferences stored =
      DeskPreferences::load(DeskPreferences::fileFor(state_->databaseURL));
  // Applying what was read records the preferences, which writes nothing until the load below
  // has succeeded.
  state_->preferencesReady = false;
  setSize(stored.size);
  setShowSidebar(stored.sidebar);
  setRememberFocus(stored.rememberFocus);
  setRevealExportFolder(stored.revealExportFolder);
  setBackupDate(stored.backupDate);
  state_->resetSelection(stored.order, stored.descending);

  const QPointer<Workspace> self(this);
  bool firstShown = false;
  if (state_->store->hasFirstRows()) {
    setBusy(reloadBusyText(false, false, false));
    std::vector<Photo> first = co_await state_->store->firstRows();
    if (!self) {
      co_return;
    }
    firstShown = state_->showFirstScreen(std::move(first), stored);
  }
  co_await reload({}, {}, {});
  if (!self) {
    co_return;
  }
  if (firstShown && !state_->loaded) {
    // The catalog could not be read: its first screen must not stand for it.
    state_->indices = PhotoIndex();
    setPhotos({});
    refresh();
  }
  if (state_->rememberFocus && stored.focus) {
    if (const std::optional<std::size_t> found = state_->indices.find(*stored.focus)) {
      state_->selectVisible(*found);
    }
  }
  state_->preferencesReady = state_->loaded;
}

// Shows the records at the start of the display order while the whole catalog loads, as the
// first screen of the whole catalog in the stored order, whose first rows they are. A focus to
// restore elsewhere would show another screen: then nothing is shown early. Commands stay
// closed, as the load keeps the workspace busy and not loaded.
bool Workspace::State::showFirstScreen(std::vector<Photo> first, const DeskPreferences& stored) {
  const std::optional<CatalogWriter::FirstRows> wanted = CatalogWriter::firstScreen(stored);
  if (first.empty() || !wanted || selection.order != stored.order ||
      selection.descending != stored.descending || loaded) {
    return false;
  }
  indices = PhotoIndex(first);
  const std::optional<std::size_t> focused =
      rememberFocus && stored.focus ? indices.find(*stored.focus) : std::nullopt;
  if (rememberFocus && stored.focus && !focused) {
    indices = PhotoIndex();
    return false;
  }
  Selection shown = selection;
  shown.rebuild(first, std::nullopt);
  workspace.setPhotos(std::move(first));
  workspace.setSelection(std::move(shown));
  if (focused) {
    selectVisible(*focused);
  }
  return true;
}

// Every change of the catalog's membership comes back into memory here: applies the removals,
// the merge and the relinked records through the catalog writer, which returns the whole new
// catalog, and brings the workspace in line with it (busy text, status, scope). Never throws:
// a failure ends in a notice.
QCoro::Task<> Workspace::reload(std::vector<Photo> merging, std::vector<Photo> relinking,
                                std::unordered_set<ostrel::Uuid> removing) {
  setBusy(reloadBusyText(!removing.empty(), !relinking.empty(), !merging.empty()));
  const std::size_t removed = removing.size();
  const std::size_t relinked = relinking.size();
  const std::optional<std::string> firstMerged =
      merging.empty() ? std::nullopt : std::optional(merging.front().path);

  const QPointer<Workspace> self(this);
  std::optional<State::LoadedCatalog> loaded;
  std::exception_ptr failure;
  try {
    loaded = co_await state_->load(std::move(merging), std::move(relinking), std::move(removing));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    co_return;
  }
  if (failure) {
    state_->reportReloadFailure(failure);
    setBusy(std::nullopt);
    co_return;
  }

  // What was undone or redone refers to the catalog before the reload.
  setHistory(EditHistory());
  setLoaded(true);
  const std::size_t previousCount = photos().size();
  State::releaseInBackground(std::move(state_->photos));
  setPhotos(std::move(loaded->photos));
  state_->adopt(std::move(loaded->lists));

  if (removed > 0) {
    setStatus(countText("已移除 ", static_cast<long long>(removed)));
    state_->leaveEmptiedScope();
  }
  if (relinked > 0) {
    Selection scoped = state_->selection;
    scoped.scope = ostrel::Scope::all();
    setSelection(std::move(scoped));
    state_->clearSelectionFilters();
    setStatus(countText("已关联 ", static_cast<long long>(relinked)));
  }
  if (firstMerged) {
    const auto grown =
        static_cast<long long>(photos().size()) - static_cast<long long>(previousCount);
    state_->showImported(*firstMerged, grown);
  } else {
    state_->refreshWith(std::move(loaded->rebuilt));
  }
  setBusy(std::nullopt);
}

QCoro::Task<Workspace::State::LoadedCatalog>
Workspace::State::load(std::vector<Photo> merging, std::vector<Photo> relinking,
                       std::unordered_set<ostrel::Uuid> removing) {
  const QPointer<Workspace> self(&workspace);
  std::vector<Photo> fetched =
      co_await store->fetch(std::move(merging), std::move(relinking), std::move(removing));
  if (!self) {
    throw ostrel::Cancelled();
  }
  // The lists derived from a large catalog take a while: they are made off the GUI thread, which
  // stays free until the new catalog is published at once. The visible list is rebuilt there
  // too, at the same time, from the browsing state as it is now; the reload uses it unless that
  // state changes meanwhile. (The job is made in a statement of its own: GCC 12 mishandles a
  // lambda's captures as a temporary inside a co_await expression.)
  RebuiltSelection rebuilt{.selection = finishMarquee ? std::nullopt : std::optional(selection),
                           .revision = selectionRevision,
                           .developingID = developingID()};
  QFuture<LoadedCatalog> deriving =
      Async::run([photos = std::move(fetched), home = homeFolder(), preserved = preservedSource(),
                  rebuilt = std::move(rebuilt)]() mutable {
        CatalogLists lists;
        tbb::parallel_invoke([&] { lists = derive(photos, home, preserved); },
                             [&] {
                               if (rebuilt.selection) {
                                 rebuilt.selection->rebuild(photos, rebuilt.developingID);
                               }
                             });
        return LoadedCatalog{std::move(photos), std::move(lists), std::move(rebuilt)};
      });
  co_return co_await Async::take(std::move(deriving));
}

QString Workspace::State::describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UnavailableRelink& error) {
    return QString::fromStdString(error.errorDescription);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

void Workspace::State::reportReloadFailure(const std::exception_ptr& failure) {
  if (isUnavailableRelink(failure)) {
    // The catalog itself is fine: it stays loaded as it was.
    workspace.setNotice(Notice::make(QStringLiteral("无法关联文件夹"), describe(failure)));
    return;
  }
  // Photos and selection stay on screen, but the catalog commands are closed until a reload
  // succeeds.
  workspace.setLoaded(false);
  workspace.setDeveloping(false);
  workspace.setNotice(Notice::make(QStringLiteral("图库无法更新"), describe(failure)));
}

void Workspace::State::leaveEmptiedScope() {
  const ostrel::Scope& scope = selection.scope;
  const bool sourceEmptied =
      scope.kind() == ostrel::Scope::Kind::source &&
      std::none_of(workspace.photos().begin(), workspace.photos().end(),
                   [&scope](const Photo& photo) {
                     return ostrel::StorageNode::contains(photo, scope.text());
                   });
  if (collectionInScopeGone() || sourceEmptied) {
    Selection copy = selection;
    copy.scope = ostrel::Scope::all();
    workspace.setSelection(std::move(copy));
  }
}

void Workspace::State::showImported(const std::string& firstPath, long long grown) {
  // The whole catalog in the kept order, with the first imported photo focused.
  resetSelection(selection.order, selection.descending);
  workspace.setStatus(countText("新增 ", grown));
  workspace.setDeveloping(false);
  workspace.refresh();
  const std::vector<std::size_t>& visible = selection.visible();
  const auto found = std::find_if(visible.begin(), visible.end(), [&](std::size_t index) {
    return workspace.photos()[index].path == firstPath;
  });
  if (found != visible.end()) {
    selectVisible(*found);
  }
}

void Workspace::State::resetSelection(ostrel::PhotoOrder order, bool descending) {
  workspace.setSelection(Selection());
  Selection ordered = selection;
  ordered.order = order;
  workspace.setSelection(std::move(ordered));
  Selection directed = selection;
  directed.descending = descending;
  workspace.setSelection(std::move(directed));
}

Workspace::State::CatalogLists
Workspace::State::derive(const std::vector<Photo>& photos, const std::string& home,
                         const std::optional<std::string>& preservedSource) {
  CatalogLists lists;
  // Three independent walks over the photos, side by side.
  tbb::parallel_invoke(
      [&] { lists.indices = PhotoIndex(photos); },
      [&] { lists.collections = collectionNames(photos); },
      [&] { lists.storage = ostrel::StorageNode::tree(photos, home, preservedSource); });
  lists.preserved = preservedSource;
  return lists;
}

std::vector<std::string> Workspace::State::collectionNames(const std::vector<Photo>& photos) {
  // Gathered in parallel, since on a large catalog this is on the way to the first screen;
  // isolated, so that the GUI thread, which calls it after an edit, helps only with this.
  using Names = std::unordered_set<std::string_view>;
  const Names names = tbb::this_task_arena::isolate([&photos] {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, photos.size(), 8192), Names{},
        [&photos](const tbb::blocked_range<std::size_t>& range, Names found) {
          for (std::size_t i = range.begin(); i != range.end(); ++i) {
            found.insert(photos[i].collections.begin(), photos[i].collections.end());
          }
          return found;
        },
        [](Names left, Names right) {
          if (left.size() < right.size()) {
            std::swap(left, right);
          }
          left.insert(right.begin(), right.end());
          return left;
        });
  });
  // Sorted by plain byte order, not by the locale.
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool Workspace::State::collectionInScopeGone() const {
  const ostrel::Scope& scope = selection.scope;
  return scope.kind() == ostrel::Scope::Kind::collection &&
         !std::binary_search(collections.begin(), collections.end(), scope.text());
}

std::optional<std::string> Workspace::State::preservedSource() const {
  const ostrel::Scope& scope = selection.scope;
  return scope.kind() == ostrel::Scope::Kind::source ? std::optional(scope.text()) : std::nullopt;
}

void Workspace::State::adopt(CatalogLists lists) {
  indices = std::move(lists.indices);
  // The scope may have moved to another folder while the lists were made.
  if (lists.preserved != preservedSource()) {
    lists.storage = ostrel::StorageNode::tree(workspace.photos(), homeFolder(), preservedSource());
  }
  workspace.setStorage(std::move(lists.storage));
  workspace.setCollections(std::move(lists.collections));
}

void Workspace::rebuildLists() {
  state_->adopt(State::derive(photos(), homeFolder(), state_->preservedSource()));
}

std::optional<ostrel::Uuid> Workspace::State::developingID() const {
  return developing ? selection.focus() : std::nullopt;
}

void Workspace::State::refreshWith(RebuiltSelection rebuilt) {
  // Rebuilt from the browsing state of now, with no drag to end first: the same as a refresh.
  if (rebuilt.selection && rebuilt.revision == selectionRevision && !finishMarquee &&
      rebuilt.developingID == developingID()) {
    showRebuilt(std::move(*rebuilt.selection));
    return;
  }
  workspace.refresh();
}

void Workspace::refresh() {
  if (state_->finishMarquee) {
    // The drag's end removes itself from the workspace: call a copy.
    const std::function<void(bool)> finish = state_->finishMarquee;
    finish(false);
  }
  Selection copy = state_->selection;
  copy.rebuild(photos(), state_->developingID());
  state_->showRebuilt(std::move(copy));
}

void Workspace::State::showRebuilt(Selection rebuilt) {
  workspace.setSelection(std::move(rebuilt));
  // Develop ends when its photo is no longer shown.
  if (workspace.current() == nullptr) {
    workspace.setDeveloping(false);
  }
}

bool Workspace::State::selectVisible(std::size_t index) {
  const std::vector<std::size_t>& visible = selection.visible();
  const auto found = std::find(visible.begin(), visible.end(), index);
  if (found == visible.end()) {
    return false;
  }
  Selection copy = selection;
  copy.select(found - visible.begin(), false, false);
  workspace.setSelection(std::move(copy));
  return true;
}

// The termination handler: saves the desk preferences, then blocks until the catalog writer
// has written everything queued.
void Workspace::shutdown() {
  savePreferences();
  state_->store->drain();
}

} // namespace pelorin
