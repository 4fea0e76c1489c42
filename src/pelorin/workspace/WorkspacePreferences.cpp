// Saving the desk preferences: the snapshot, the debounced save that every change of a preference
// field records (their setters are made from the field list) and the immediate one. Reading and
// applying the file belong to start().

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

} // namespace pelorin
