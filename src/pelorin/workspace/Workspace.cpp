// The workspace's fields: the getters and setters made from the field list, the two fields whose
// storage is written by hand, the reactions that run when some fields are assigned, the change
// signals, and the two command gates.

#include "imaging/system/HeapSettings.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/CaptureKeys.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <array>
#include <utility>

namespace pelorin {

using ostrel::Photo;
using ostrel::Selection;

Workspace::Workspace(std::filesystem::path database, Account* account, bool exclusive,
                     WorkspaceServices services, QObject* parent)
    : Workspace(std::make_unique<CatalogWriter>(std::move(database), exclusive), account,
                std::move(services), parent) {}

Workspace::Workspace(std::unique_ptr<CatalogWriter> store, Account* account,
                     WorkspaceServices services, QObject* parent)
    : QObject(parent),
      state_(std::make_unique<State>(*this, std::move(store), account, std::move(services))) {}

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

// ---- The fields made from the list.

// The getter and setter of each kind that has them generated. Every setter stores the value and
// marks the field changed; a preference then records the desk preferences, a reacting field runs
// its reaction with the value from before.
#define PELORIN_WORKSPACE_GETTER(Type, name)                                                       \
  Published<Type> Workspace::name() const {                                                        \
    return state_->name;                                                                           \
  }
#define PELORIN_WORKSPACE_ASSIGN(name)                                                             \
  state_->assign(state_->name, std::move(value), State::Field::name)
#define PELORIN_WORKSPACE_plain(Type, name, Name)                                                  \
  PELORIN_WORKSPACE_GETTER(Type, name)                                                             \
  void Workspace::set##Name(Type value) {                                                          \
    PELORIN_WORKSPACE_ASSIGN(name);                                                                \
  }
#define PELORIN_WORKSPACE_internal(Type, name, Name) PELORIN_WORKSPACE_plain(Type, name, Name)
#define PELORIN_WORKSPACE_preference(Type, name, Name)                                             \
  PELORIN_WORKSPACE_GETTER(Type, name)                                                             \
  void Workspace::set##Name(Type value) {                                                          \
    PELORIN_WORKSPACE_ASSIGN(name);                                                                \
    state_->reactOnce(State::Field::name, [this] { recordPreferences(); });                        \
  }
#define PELORIN_WORKSPACE_reacting(Type, name, Name)                                               \
  PELORIN_WORKSPACE_GETTER(Type, name)                                                             \
  void Workspace::set##Name(Type value) {                                                          \
    const Type previous = std::exchange(state_->name, std::move(value));                           \
    state_->markChanged(State::Field::name);                                                       \
    state_->reactOnce(State::Field::name, [&] { state_->reactTo##Name(previous); });               \
  }
#define PELORIN_WORKSPACE_own(Type, name, Name)
#define PELORIN_WORKSPACE_DEFINE(kind, Type, name, Name, initial)                                  \
  PELORIN_WORKSPACE_##kind(Type, name, Name)
PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_DEFINE)
#undef PELORIN_WORKSPACE_DEFINE
#undef PELORIN_WORKSPACE_own
#undef PELORIN_WORKSPACE_reacting
#undef PELORIN_WORKSPACE_preference
#undef PELORIN_WORKSPACE_internal
#undef PELORIN_WORKSPACE_plain
#undef PELORIN_WORKSPACE_ASSIGN
#undef PELORIN_WORKSPACE_GETTER

void Workspace::State::emitChange(std::size_t field) {
#define PELORIN_WORKSPACE_SIGNAL(kind, Type, name, Name, initial) &Workspace::name##Changed,
  static constexpr std::array changeSignals{PELORIN_WORKSPACE_FIELDS(PELORIN_WORKSPACE_SIGNAL)};
#undef PELORIN_WORKSPACE_SIGNAL
  static_assert(changeSignals.size() == static_cast<std::size_t>(Field::count));
  (workspace.*changeSignals[field])();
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

// ---- The photo list.

const std::vector<Photo>& Workspace::photos() const {
  return *state_->photos;
}

std::shared_ptr<const std::vector<Photo>> Workspace::photoSnapshot() const {
  return state_->photos;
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

// ---- The selection.

const Selection& Workspace::selection() const {
  return state_->selection;
}

void Workspace::setSelection(Selection value) {
  changeSelection([&value](Selection& selection) {
    selection = std::move(value);
    return true;
  });
}

void Workspace::changeSelection(const std::function<bool(Selection&)>& change) {
  Selection& selection = state_->selection;
  const std::optional<ostrel::Uuid> focus = selection.focus();
  const ostrel::PhotoOrder order = selection.order;
  const bool descending = selection.descending;
  if (!change(selection)) {
    return;
  }
  ++state_->selectionRevision;
  state_->markChanged(State::Field::selection);
  state_->reactOnce(State::Field::selection, [&] {
    // A crop belongs to one photo: it ends, unapplied, when another photo (or none) gets the
    // focus.
    const std::shared_ptr<CropSession>& crop = state_->cropping;
    if (crop && (!selection.focus() || crop->photo().id != *selection.focus())) {
      setCropping(nullptr);
    }
    if (selection.focus() != focus || selection.order != order ||
        selection.descending != descending) {
      recordPreferences();
    }
  });
}

// ---- Reactions.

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
    copy.rebuild(*photos, std::nullopt);
    workspace.setSelection(std::move(copy));
  }
}

void Workspace::State::reactToStatus(const QString&) {
  dismissStatus.cancel();
  if (status.isEmpty()) {
    return;
  }
  // A text stays for the status delay after its last assignment; the clearing planned for an
  // earlier text is cancelled above, so it never clears a later one.
  dismissStatus = services.clock->schedule(services.timing.status, &workspace,
                                           [this] { workspace.setStatus(QString()); });
}

// ---- Fields that are not published.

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

const PhotoIndex& Workspace::indices() const {
  return state_->indices;
}

const std::function<void(bool)>& Workspace::finishMarquee() const {
  return state_->finishMarquee;
}

void Workspace::setFinishMarquee(std::function<void(bool)> value) {
  state_->finishMarquee = std::move(value);
}

bool Workspace::preferencesReady() const {
  return state_->preferencesReady;
}

// ---- Gates.

const Photo* Workspace::current() const {
  const std::optional<ostrel::Uuid>& focus = state_->selection.focus();
  if (!focus) {
    return nullptr;
  }
  const std::optional<std::size_t> found = state_->indices.find(*focus);
  return found ? &(*state_->photos)[*found] : nullptr;
}

bool Workspace::canInteract() const {
  const State& state = *state_;
  return !state.action && !state.showPreferences && !state.marqueeActive && !state.showShortcuts &&
         !state.showAccount && !state.busy && !state.request && !state.notice;
}

bool Workspace::canAct() const {
  return state_->page == DeskPage::library && state_->loaded && !state_->cropping && canInteract();
}

} // namespace pelorin
