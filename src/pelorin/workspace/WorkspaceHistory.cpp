// Undo, redo and revert: the records kept in the edit history go back into the catalog through
// `apply`, which publishes and saves them (checking the originals when the entry was a develop
// change) and keeps capture metadata read meanwhile.

#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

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
