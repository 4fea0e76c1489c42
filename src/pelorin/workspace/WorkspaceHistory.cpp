// Undo, redo and revert: the records kept in the edit history go back into the catalog through
// `apply`, which publishes and saves them (checking the originals when the entry was a develop
// change) and keeps capture metadata read meanwhile.

#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

// One undo (or redo) step: the records of the moved entry are published and saved, and the
// status line says "撤销" or "重做" followed by the entry's name. Needs `canAct`.
void Workspace::moveHistory(bool redo) {
  if (!canAct()) {
    return;
  }
  const EditHistory::Entry* moved = state_->history.move(redo);
  // Moving ends a drag's merging even when there was nothing to move.
  state_->markChanged(State::Field::history);
  if (moved == nullptr) {
    return;
  }
  std::vector<ostrel::Photo> records = redo ? moved->after : moved->before;
  const bool verify = moved->verify;
  const QString name = QString::fromStdString(moved->name);
  apply(std::move(records), verify, true);
  setStatus((redo ? QStringLiteral("重做") : QStringLiteral("撤销")) + name);
}

// Undoes the entry at `from` (0 is the oldest) and every newer one in one step, without a
// status text. Needs `canAct`; an index outside the undo stack does nothing.
void Workspace::revertHistory(std::ptrdiff_t from) {
  if (!canAct() || from < 0) {
    return;
  }
  std::optional<EditHistory::Reverted> reverted =
      state_->history.revert(static_cast<std::size_t>(from));
  if (!reverted) {
    return;
  }
  state_->markChanged(State::Field::history);
  apply(std::move(reverted->photos), reverted->verify, true);
}

} // namespace pelorin
