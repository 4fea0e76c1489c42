// The workspace's fields, the reactions that run when some of them are assigned, and the two
// command gates.

#include "pelorin/workspace/Workspace.hpp"

#include "imaging/system/HeapSettings.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/CaptureKeys.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <array>

namespace pelorin {

using ostrel::Photo;
using ostrel::Selection;

Workspace::Workspace(std::filesystem::path database, Account* account, bool exclusive,
                     WorkspaceServices services, QObject* parent)
    : Workspace(std::make_unique<CatalogWriter>(std::move(database), exclusive), account,
                std::move(services), parent) {}

Workspace::Workspace(std::unique_ptr<CatalogWriter> store, Account* account,
                     WorkspaceServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      changes_(*this, [this](std::size_t field) { emitChange(field); }) {
  databaseURL_ = store->url();
  store_ = std::move(store);
  if (account == nullptr) {
    ownAccount_ = std::make_unique<Account>();
    account = ownAccount_.get();
  }
  account_ = account;
}

Workspace::~Workspace() {
  QObject::disconnect(closing_);
  pendingPreferences_.cancel();
  dismissStatus_.cancel();
  for (const std::shared_ptr<TaskHandle>& task : {exportTask_, localTask_}) {
    if (task) {
      task->cancel();
    }
  }
}

// ---- Gates.

const Photo* Workspace::current() const {
  const std::optional<ostrel::Uuid>& focus = selection_.focus();
  if (!focus) {
    return nullptr;
  }
  const std::optional<std::size_t> found = indices_.find(*focus);
  return found ? &photos()[*found] : nullptr;
}

bool Workspace::canInteract() const {
  return !action_ && !showPreferences_ && !marqueeActive_ && !showShortcuts_ && !showAccount_ &&
         !busy_ && !request_ && !notice_;
}

bool Workspace::canAct() const {
  return page_ == DeskPage::library && loaded_ && !cropping_ && canInteract();
}

// ---- Fields with reactions.

void Workspace::setSelection(Selection value) {
  changeSelection([&value](Selection& selection) {
    selection = std::move(value);
    return true;
  });
}

void Workspace::changeSelection(const std::function<bool(Selection&)>& change) {
  const std::optional<ostrel::Uuid> focus = selection_.focus();
  const ostrel::PhotoOrder order = selection_.order;
  const bool descending = selection_.descending;
  if (!change(selection_)) {
    return;
  }
  ++selectionRevision_;
  markChanged(Field::selection);
  reactOnce(Field::selection, [&] {
    // A crop belongs to one photo: it ends, unapplied, when another photo (or none) gets the
    // focus.
    if (cropping_ && (!selection_.focus() || cropping_->photo().id != *selection_.focus())) {
      setCropping(nullptr);
    }
    if (selection_.focus() != focus || selection_.order != order ||
        selection_.descending != descending) {
      recordPreferences();
    }
  });
}

void Workspace::setDeveloping(bool value) {
  const bool previous = developing_;
  assign(developing_, value, Field::developing);
  reactOnce(Field::developing, [&] { reactToDeveloping(previous); });
}

void Workspace::reactToDeveloping(bool previous) {
  if (developing_) {
    return;
  }
  // Leaving develop (or confirming that it is left) resets the develop view.
  setCropping(nullptr);
  setOriginal(false);
  setReadyID(std::nullopt);
  setDisplayedID(std::nullopt);
  setActualPixels(false);
  // While developing, the photo stays visible even when an edit made it leave the edited or
  // unedited filter; leaving develop applies the filter again.
  if (previous && selection_.adjustment != ostrel::PhotoAdjustmentFilter::all) {
    Selection copy = selection_;
    copy.rebuild(photos(), std::nullopt);
    setSelection(std::move(copy));
  }
}

void Workspace::setStatus(QString value) {
  assign(status_, std::move(value), Field::status);
  reactOnce(Field::status, [this] { reactToStatus(); });
}

void Workspace::reactToStatus() {
  dismissStatus_.cancel();
  if (status_.isEmpty()) {
    return;
  }
  // A text stays for the status delay after its last assignment; the clearing planned for an
  // earlier text is cancelled above, so it never clears a later one.
  dismissStatus_ =
      services_.clock->schedule(services_.timing.status, this, [this] { setStatus(QString()); });
}

void Workspace::reactOnce(Field which, const std::function<void()>& react) {
  const auto bit = static_cast<std::size_t>(which);
  if (reacting_.test(bit)) {
    return;
  }
  reacting_.set(bit);
  react();
  reacting_.reset(bit);
}

// ---- Plain fields.

void Workspace::setExportTask(std::shared_ptr<TaskHandle> value) {
  assign(exportTask_, std::move(value), Field::exportTask);
}

void Workspace::setLocalTask(std::shared_ptr<TaskHandle> value) {
  assign(localTask_, std::move(value), Field::localTask);
}

void Workspace::setBatchProgress(std::optional<BatchProgress> value) {
  assign(batchProgress_, value, Field::batchProgress);
}

void Workspace::setShowPreferences(bool value) {
  assign(showPreferences_, value, Field::showPreferences);
}

void Workspace::setCatalogResult(std::optional<CatalogResult> value) {
  assign(catalogResult_, std::move(value), Field::catalogResult);
}

void Workspace::setPhotos(std::vector<Photo> value) {
  assign(photos_, std::make_shared<std::vector<Photo>>(std::move(value)), Field::photos);
}

void Workspace::releaseInBackground(std::shared_ptr<const std::vector<Photo>> previous) {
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

std::vector<Photo>& Workspace::editablePhotos() {
  // Only the GUI thread hands out new references, so a count of 1 stays 1 while this runs; a
  // count above 1 that drops meanwhile costs one needless copy.
  if (photos_.use_count() > 1) {
    photos_ = std::make_shared<std::vector<Photo>>(*photos_);
  } else {
    // Changed in place, the list keeps the identity of the snapshots taken of it earlier: the
    // capture keys checked against those must be checked again.
    CaptureKeys::editingInPlace();
  }
  return *photos_;
}

bool Workspace::samePhotos(const std::vector<Photo>& other) const {
  return &other == photos_.get() || other == *photos_;
}

void Workspace::setOriginal(bool value) {
  assign(original_, value, Field::original);
}

void Workspace::setReadyID(std::optional<ostrel::Uuid> value) {
  assign(readyID_, value, Field::readyID);
}

void Workspace::setDisplayedID(std::optional<ostrel::Uuid> value) {
  assign(displayedID_, value, Field::displayedID);
}

void Workspace::setActualPixels(bool value) {
  assign(actualPixels_, value, Field::actualPixels);
}

void Workspace::setCropping(std::shared_ptr<CropSession> value) {
  assign(cropping_, std::move(value), Field::cropping);
}

void Workspace::setShowShortcuts(bool value) {
  assign(showShortcuts_, value, Field::showShortcuts);
}

void Workspace::setPage(DeskPage value) {
  assign(page_, value, Field::page);
}

void Workspace::setShowAccount(bool value) {
  assign(showAccount_, value, Field::showAccount);
}

void Workspace::setMarqueeActive(bool value) {
  assign(marqueeActive_, value, Field::marqueeActive);
}

void Workspace::setBusy(std::optional<QString> value) {
  assign(busy_, std::move(value), Field::busy);
}

void Workspace::setRequest(std::optional<ImportRequest> value) {
  assign(request_, std::move(value), Field::request);
}

void Workspace::setNotice(std::optional<Notice> value) {
  assign(notice_, std::move(value), Field::notice);
}

void Workspace::setClipboard(std::optional<ostrel::Recipe> value) {
  assign(clipboard_, std::move(value), Field::clipboard);
}

void Workspace::setStorage(std::vector<ostrel::StorageNode> value) {
  assign(storage_, std::move(value), Field::storage);
}

void Workspace::setExpandedFolders(std::set<std::string> value) {
  assign(expandedFolders_, std::move(value), Field::expandedFolders);
}

void Workspace::setCollections(std::vector<std::string> value) {
  assign(collections_, std::move(value), Field::collections);
}

void Workspace::setLoaded(bool value) {
  assign(loaded_, value, Field::loaded);
}

void Workspace::setAction(std::optional<LibraryAction> value) {
  assign(action_, value, Field::action);
}

void Workspace::setHistory(EditHistory value) {
  assign(history_, std::move(value), Field::history);
}

void Workspace::emitChange(std::size_t field) {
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
  (this->*changeSignals[field])();
}

} // namespace pelorin
