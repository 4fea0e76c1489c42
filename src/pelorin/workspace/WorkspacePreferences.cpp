// Saving the desk preferences: the snapshot, the fields whose changes record it, the debounced
// save and the immediate one. Reading and applying the file belong to start().

#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

DeskPreferences Workspace::preferences() const {
  DeskPreferences snapshot;
  snapshot.size = state_->size;
  snapshot.sidebar = state_->showSidebar;
  snapshot.order = state_->selection.order;
  snapshot.descending = state_->selection.descending;
  snapshot.rememberFocus = state_->rememberFocus;
  snapshot.focus = state_->rememberFocus ? state_->selection.focus() : std::nullopt;
  snapshot.revealExportFolder = state_->revealExportFolder;
  snapshot.backupDate = state_->backupDate;
  return snapshot;
}

void Workspace::recordPreferences() {
  // Nothing is written before a start has loaded the catalog: applying the file at start sets
  // the same fields.
  if (!state_->loaded || !state_->preferencesReady) {
    return;
  }
  // Replacing the timer cancels the pending save, so a burst of changes writes once, after the
  // last of them.
  state_->pendingPreferences = state_->services.clock->schedule(
      state_->services.timing.preferencesDelay, this, [this] { savePreferences(); });
}

void Workspace::savePreferences() {
  state_->pendingPreferences.cancel();
  if (!state_->loaded || !state_->preferencesReady) {
    return;
  }
  state_->store->savePreferences(preferences(), DeskPreferences::fileFor(state_->databaseURL), this,
                                 [this] { setStatus(QStringLiteral("设置未能保存")); });
}

void Workspace::setSize(double value) {
  state_->assign(state_->size, value, State::Field::size);
  state_->reactOnce(State::Field::size, [this] { recordPreferences(); });
}

void Workspace::setShowSidebar(bool value) {
  state_->assign(state_->showSidebar, value, State::Field::showSidebar);
  state_->reactOnce(State::Field::showSidebar, [this] { recordPreferences(); });
}

void Workspace::setRememberFocus(bool value) {
  state_->assign(state_->rememberFocus, value, State::Field::rememberFocus);
  state_->reactOnce(State::Field::rememberFocus, [this] { recordPreferences(); });
}

void Workspace::setRevealExportFolder(bool value) {
  state_->assign(state_->revealExportFolder, value, State::Field::revealExportFolder);
  state_->reactOnce(State::Field::revealExportFolder, [this] { recordPreferences(); });
}

void Workspace::setBackupDate(std::optional<ostrel::Date> value) {
  state_->assign(state_->backupDate, value, State::Field::backupDate);
  state_->reactOnce(State::Field::backupDate, [this] { recordPreferences(); });
}

} // namespace pelorin
