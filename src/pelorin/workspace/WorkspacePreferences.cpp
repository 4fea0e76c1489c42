// Saving the desk preferences: the snapshot, the fields whose changes record it, the debounced
// save and the immediate one. Reading and applying the file belong to start().

#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"

namespace pelorin {

DeskPreferences Workspace::preferences() const {
  DeskPreferences snapshot;
  snapshot.size = size_;
  snapshot.sidebar = showSidebar_;
  snapshot.order = selection_.order;
  snapshot.descending = selection_.descending;
  snapshot.rememberFocus = rememberFocus_;
  snapshot.focus = rememberFocus_ ? selection_.focus() : std::nullopt;
  snapshot.revealExportFolder = revealExportFolder_;
  snapshot.backupDate = backupDate_;
  return snapshot;
}

void Workspace::recordPreferences() {
  // Nothing is written before a start has loaded the catalog: applying the file at start sets
  // the same fields.
  if (!loaded_ || !preferencesReady_) {
    return;
  }
  // Replacing the timer cancels the pending save, so a burst of changes writes once, after the
  // last of them.
  pendingPreferences_ = services_.clock->schedule(services_.timing.preferencesDelay, this,
                                                  [this] { savePreferences(); });
}

void Workspace::savePreferences() {
  pendingPreferences_.cancel();
  if (!loaded_ || !preferencesReady_) {
    return;
  }
  store_->savePreferences(preferences(), DeskPreferences::fileFor(databaseURL_), this,
                          [this] { setStatus(QStringLiteral("设置未能保存")); });
}

void Workspace::setSize(double value) {
  assign(size_, value, Field::size);
  reactOnce(Field::size, [this] { recordPreferences(); });
}

void Workspace::setShowSidebar(bool value) {
  assign(showSidebar_, value, Field::showSidebar);
  reactOnce(Field::showSidebar, [this] { recordPreferences(); });
}

void Workspace::setRememberFocus(bool value) {
  assign(rememberFocus_, value, Field::rememberFocus);
  reactOnce(Field::rememberFocus, [this] { recordPreferences(); });
}

void Workspace::setRevealExportFolder(bool value) {
  assign(revealExportFolder_, value, Field::revealExportFolder);
  reactOnce(Field::revealExportFolder, [this] { recordPreferences(); });
}

void Workspace::setBackupDate(std::optional<ostrel::Date> value) {
  assign(backupDate_, value, Field::backupDate);
  reactOnce(Field::backupDate, [this] { recordPreferences(); });
}

} // namespace pelorin
