// The workspace's fields, the reactions that run when some of them are assigned, and the two
// command gates.

#include "pelorin/workspace/Workspace.hpp"

#include "imaging/system/HeapSettings.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/CaptureKeys.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <array>

namespace pelorin {

using ostrel::Photo;
using ostrel::Selection;

Workspace::Workspace(std::filesystem::path database, Account* account, bool exclusive,
                     WorkspaceServices services, QObject* parent)
    : Workspace(std::make_unique<CatalogWriter>(std::move(database), exclusive), account,
                std::move(services), parent) {}

Workspace::State::State(Workspace& workspace, std::unique_ptr<CatalogWriter> store,
                        Account* account, WorkspaceServices services)
    : workspace(workspace), databaseURL(store->url()), store(std::move(store)),
      services(std::move(services)),
      changes(workspace, [this](std::size_t field) { emitChange(field); }) {
  if (account == nullptr) {
    ownAccount = std::make_unique<Account>();
    account = ownAccount.get();
  }
  this->account = account;
}

Workspace::Workspace(std::unique_ptr<CatalogWriter> store, Account* account,
                     WorkspaceServices services, QObject* parent)
    : QObject(parent),
      state_(std::make_unique<State>(*this, std::move(store), account, std::move(services))) {}

Workspace::~Workspace() {
  QObject::disconnect(state_->closing);
  state_->pendingPreferences.cancel();
  state_->dismissStatus.cancel();
  for (const std::shared_ptr<TaskHandle>& task : {state_->exportTask, state_->localTask}) {
    if (task) {
      task->cancel();
    }
  }
}

// ---- Getters.

const std::filesystem::path& Workspace::databaseURL() const {
  return state_->databaseURL;
}

CatalogWriter& Workspace::store() const {
  return *state_->store;
}

Account& Workspace::account() const {
  return *state_->account;
}

const WorkspaceServices& Workspace::services() const {
  return state_->services;
}

const std::shared_ptr<TaskHandle>& Workspace::exportTask() const {
  return state_->exportTask;
}

const std::shared_ptr<TaskHandle>& Workspace::localTask() const {
  return state_->localTask;
}

const std::optional<BatchProgress>& Workspace::batchProgress() const {
  return state_->batchProgress;
}

bool Workspace::showPreferences() const {
  return state_->showPreferences;
}

const std::optional<CatalogResult>& Workspace::catalogResult() const {
  return state_->catalogResult;
}

bool Workspace::rememberFocus() const {
  return state_->rememberFocus;
}

const std::optional<ostrel::Date>& Workspace::backupDate() const {
  return state_->backupDate;
}

bool Workspace::revealExportFolder() const {
  return state_->revealExportFolder;
}

const std::vector<ostrel::Photo>& Workspace::photos() const {
  return *state_->photos;
}

std::shared_ptr<const std::vector<ostrel::Photo>> Workspace::photoSnapshot() const {
  return state_->photos;
}

const ostrel::Selection& Workspace::selection() const {
  return state_->selection;
}

bool Workspace::developing() const {
  return state_->developing;
}

bool Workspace::original() const {
  return state_->original;
}

const std::optional<ostrel::Uuid>& Workspace::readyID() const {
  return state_->readyID;
}

const std::optional<ostrel::Uuid>& Workspace::displayedID() const {
  return state_->displayedID;
}

bool Workspace::actualPixels() const {
  return state_->actualPixels;
}

const std::shared_ptr<CropSession>& Workspace::cropping() const {
  return state_->cropping;
}

bool Workspace::showShortcuts() const {
  return state_->showShortcuts;
}

DeskPage Workspace::page() const {
  return state_->page;
}

bool Workspace::showAccount() const {
  return state_->showAccount;
}

bool Workspace::marqueeActive() const {
  return state_->marqueeActive;
}

const std::optional<QString>& Workspace::busy() const {
  return state_->busy;
}

const QString& Workspace::status() const {
  return state_->status;
}

const std::optional<ImportRequest>& Workspace::request() const {
  return state_->request;
}

const std::optional<Notice>& Workspace::notice() const {
  return state_->notice;
}

const std::optional<ostrel::Recipe>& Workspace::clipboard() const {
  return state_->clipboard;
}

bool Workspace::showSidebar() const {
  return state_->showSidebar;
}

double Workspace::size() const {
  return state_->size;
}

const std::vector<ostrel::StorageNode>& Workspace::storage() const {
  return state_->storage;
}

const std::set<std::string>& Workspace::expandedFolders() const {
  return state_->expandedFolders;
}

const std::vector<std::string>& Workspace::collections() const {
  return state_->collections;
}

bool Workspace::loaded() const {
  return state_->loaded;
}

const std::optional<LibraryAction>& Workspace::action() const {
  return state_->action;
}

const EditHistory& Workspace::history() const {
  return state_->history;
}

const PhotoIndex& Workspace::indices() const {
  return state_->indices;
}

bool Workspace::preferencesReady() const {
  return state_->preferencesReady;
}

const std::function<void(bool)>& Workspace::finishMarquee() const {
  return state_->finishMarquee;
}

void Workspace::setFinishMarquee(std::function<void(bool)> value) {
  state_->finishMarquee = std::move(value);
}

// ---- Gates.

const Photo* Workspace::current() const {
  const std::optional<ostrel::Uuid>& focus = state_->selection.focus();
  if (!focus) {
    return nullptr;
  }
  const std::optional<std::size_t> found = state_->indices.find(*focus);
  return found ? &photos()[*found] : nullptr;
}

bool Workspace::canInteract() const {
  return !state_->action && !state_->showPreferences && !state_->marqueeActive &&
         !state_->showShortcuts && !state_->showAccount && !state_->busy && !state_->request &&
         !state_->notice;
}

bool Workspace::canAct() const {
  return state_->page == DeskPage::library && state_->loaded && !state_->cropping && canInteract();
}

// ---- Fields with reactions.

void Workspace::setSelection(Selection value) {
  changeSelection([&value](Selection& selection) {
    selection = std::move(value);
    return true;
  });
}

void Workspace::changeSelection(const std::function<bool(Selection&)>& change) {
  const std::optional<ostrel::Uuid> focus = state_->selection.focus();
  const ostrel::PhotoOrder order = state_->selection.order;
  const bool descending = state_->selection.descending;
  if (!change(state_->selection)) {
    return;
  }
  ++state_->selectionRevision;
  state_->markChanged(State::Field::selection);
  state_->reactOnce(State::Field::selection, [&] {
    // A crop belongs to one photo: it ends, unapplied, when another photo (or none) gets the
    // focus.
    if (state_->cropping && (!state_->selection.focus() ||
                             state_->cropping->photo().id != *state_->selection.focus())) {
      setCropping(nullptr);
    }
    if (state_->selection.focus() != focus || state_->selection.order != order ||
        state_->selection.descending != descending) {
      recordPreferences();
    }
  });
}

void Workspace::setDeveloping(bool value) {
  const bool previous = state_->developing;
  state_->assign(state_->developing, value, State::Field::developing);
  state_->reactOnce(State::Field::developing, [&] { state_->reactToDeveloping(previous); });
}

void Workspace::State::reactToDeveloping(bool previous) {
  if (developing) {
    return;
  }
  // Leaving develop (or confirming that it is left) resets the develop view.
  workspace.setCropping(nullptr);
  workspace.setOriginal(false);
  workspace.setReadyID(std::nullopt);
  workspace.setDisplayedID(std::nullopt);
  workspace.setActualPixels(false);
  // While developing, the photo stays visible even when an edit made it leave the edited or
  // unedited filter; leaving develop applies the filter again.
  if (previous && selection.adjustment != ostrel::PhotoAdjustmentFilter::all) {
    Selection copy = selection;
    copy.rebuild(workspace.photos(), std::nullopt);
    workspace.setSelection(std::move(copy));
  }
}

void Workspace::setStatus(QString value) {
  state_->assign(state_->status, std::move(value), State::Field::status);
  state_->reactOnce(State::Field::status, [this] { state_->reactToStatus(); });
}

void Workspace::State::reactToStatus() {
  dismissStatus.cancel();
  if (status.isEmpty()) {
    return;
  }
  // A text stays for the status delay after its last assignment; the clearing planned for an
  // earlier text is cancelled above, so it never clears a later one.
  dismissStatus = services.clock->schedule(services.timing.status, &workspace,
                                           [this] { workspace.setStatus(QString()); });
}

void Workspace::State::reactOnce(Field which, const std::function<void()>& react) {
  const auto bit = static_cast<std::size_t>(which);
  if (reacting.test(bit)) {
    return;
  }
  reacting.set(bit);
  react();
  reacting.reset(bit);
}

// ---- Plain fields.

void Workspace::setExportTask(std::shared_ptr<TaskHandle> value) {
  state_->assign(state_->exportTask, std::move(value), State::Field::exportTask);
}

void Workspace::setLocalTask(std::shared_ptr<TaskHandle> value) {
  state_->assign(state_->localTask, std::move(value), State::Field::localTask);
}

void Workspace::setBatchProgress(std::optional<BatchProgress> value) {
  state_->assign(state_->batchProgress, value, State::Field::batchProgress);
}

void Workspace::setShowPreferences(bool value) {
  state_->assign(state_->showPreferences, value, State::Field::showPreferences);
}

void Workspace::setCatalogResult(std::optional<CatalogResult> value) {
  state_->assign(state_->catalogResult, std::move(value), State::Field::catalogResult);
}

void Workspace::setPhotos(std::vector<Photo> value) {
  state_->assign(state_->photos, std::make_shared<std::vector<Photo>>(std::move(value)),
                 State::Field::photos);
}

void Workspace::State::releaseInBackground(std::shared_ptr<const std::vector<Photo>> previous) {
  if (!previous || previous->empty()) {
    // The empty list before the first load: nothing worth giving back while the first screen
    // is drawn.
    return;
  }
  Async::run([previous = std::move(previous)]() mutable {
    // While a snapshot held elsewhere still keeps the list, only what is free now goes back.
    previous.reset();
    imaging::returnFreeMemory();
  });
}

std::vector<Photo>& Workspace::State::editablePhotos() {
  // Only the GUI thread hands out new references, so a count of 1 stays 1 while this runs; a
  // count above 1 that drops meanwhile costs one needless copy.
  if (photos.use_count() > 1) {
    photos = std::make_shared<std::vector<Photo>>(*photos);
  } else {
    // Changed in place, the list keeps the identity of the snapshots taken of it earlier: the
    // capture keys checked against those must be checked again.
    CaptureKeys::editingInPlace();
  }
  return *photos;
}

bool Workspace::State::samePhotos(const std::vector<Photo>& other) const {
  return &other == photos.get() || other == *photos;
}

void Workspace::setOriginal(bool value) {
  state_->assign(state_->original, value, State::Field::original);
}

void Workspace::setReadyID(std::optional<ostrel::Uuid> value) {
  state_->assign(state_->readyID, value, State::Field::readyID);
}

void Workspace::setDisplayedID(std::optional<ostrel::Uuid> value) {
  state_->assign(state_->displayedID, value, State::Field::displayedID);
}

void Workspace::setActualPixels(bool value) {
  state_->assign(state_->actualPixels, value, State::Field::actualPixels);
}

void Workspace::setCropping(std::shared_ptr<CropSession> value) {
  state_->assign(state_->cropping, std::move(value), State::Field::cropping);
}

void Workspace::setShowShortcuts(bool value) {
  state_->assign(state_->showShortcuts, value, State::Field::showShortcuts);
}

void Workspace::setPage(DeskPage value) {
  state_->assign(state_->page, value, State::Field::page);
}

void Workspace::setShowAccount(bool value) {
  state_->assign(state_->showAccount, value, State::Field::showAccount);
}

void Workspace::setMarqueeActive(bool value) {
  state_->assign(state_->marqueeActive, value, State::Field::marqueeActive);
}

void Workspace::setBusy(std::optional<QString> value) {
  state_->assign(state_->busy, std::move(value), State::Field::busy);
}

void Workspace::setRequest(std::optional<ImportRequest> value) {
  state_->assign(state_->request, std::move(value), State::Field::request);
}

void Workspace::setNotice(std::optional<Notice> value) {
  state_->assign(state_->notice, std::move(value), State::Field::notice);
}

void Workspace::setClipboard(std::optional<ostrel::Recipe> value) {
  state_->assign(state_->clipboard, std::move(value), State::Field::clipboard);
}

void Workspace::setStorage(std::vector<ostrel::StorageNode> value) {
  state_->assign(state_->storage, std::move(value), State::Field::storage);
}

void Workspace::setExpandedFolders(std::set<std::string> value) {
  state_->assign(state_->expandedFolders, std::move(value), State::Field::expandedFolders);
}

void Workspace::setCollections(std::vector<std::string> value) {
  state_->assign(state_->collections, std::move(value), State::Field::collections);
}

void Workspace::setLoaded(bool value) {
  state_->assign(state_->loaded, value, State::Field::loaded);
}

void Workspace::setAction(std::optional<LibraryAction> value) {
  state_->assign(state_->action, value, State::Field::action);
}

void Workspace::setHistory(EditHistory value) {
  state_->assign(state_->history, std::move(value), State::Field::history);
}

void Workspace::State::emitChange(std::size_t field) {
  // In the order of Field.
  static constexpr std::array changeSignals{&Workspace::exportTaskChanged,
                                            &Workspace::localTaskChanged,
                                            &Workspace::batchProgressChanged,
                                            &Workspace::showPreferencesChanged,
                                            &Workspace::catalogResultChanged,
                                            &Workspace::rememberFocusChanged,
                                            &Workspace::backupDateChanged,
                                            &Workspace::revealExportFolderChanged,
                                            &Workspace::photosChanged,
                                            &Workspace::selectionChanged,
                                            &Workspace::developingChanged,
                                            &Workspace::originalChanged,
                                            &Workspace::readyIDChanged,
                                            &Workspace::displayedIDChanged,
                                            &Workspace::actualPixelsChanged,
                                            &Workspace::croppingChanged,
                                            &Workspace::showShortcutsChanged,
                                            &Workspace::pageChanged,
                                            &Workspace::showAccountChanged,
                                            &Workspace::marqueeActiveChanged,
                                            &Workspace::busyChanged,
                                            &Workspace::statusChanged,
                                            &Workspace::requestChanged,
                                            &Workspace::noticeChanged,
                                            &Workspace::clipboardChanged,
                                            &Workspace::showSidebarChanged,
                                            &Workspace::sizeChanged,
                                            &Workspace::storageChanged,
                                            &Workspace::expandedFoldersChanged,
                                            &Workspace::collectionsChanged,
                                            &Workspace::loadedChanged,
                                            &Workspace::actionChanged,
                                            &Workspace::historyChanged};
  static_assert(changeSignals.size() == static_cast<std::size_t>(Field::history) + 1);
  (workspace.*changeSignals[field])();
}

} // namespace pelorin
