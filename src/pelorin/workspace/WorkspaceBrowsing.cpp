// The small commands with which the window moves between pages, scopes and filters, the photo
// lists other views work on, and the hand-offs to the export and upload sheets, the account
// sheet, the develop page and the recipe clipboard. None of them reports an error: a closed gate
// makes a command do nothing.

#include "pelorin/account/Account.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <algorithm>
#include <set>

namespace pelorin {

using ostrel::Photo;
using ostrel::Selection;

void Workspace::navigate(DeskPage page) {
  if (state_->cropping || !canInteract()) {
    return;
  }
  // Also when the page is shown already: choosing it leaves the develop page.
  setDeveloping(false);
  setPage(page);
}

void Workspace::scope(ostrel::Scope scope) {
  setPage(DeskPage::library);
  Selection copy = state_->selection;
  copy.scope = std::move(scope);
  setSelection(std::move(copy));
  setDeveloping(false);
  refresh();
}

void Workspace::State::clearSelectionFilters() {
  Selection copy = selection;
  copy.clearFilters();
  workspace.setSelection(std::move(copy));
}

void Workspace::clearFilters() {
  state_->clearSelectionFilters();
  refresh();
}

// Sorts by `order`, descending when asked or, without a direction, for every order but
// `added` and `name`. Needs `canAct`.
void Workspace::setOrder(ostrel::PhotoOrder order, std::optional<bool> descending) {
  if (!canAct()) {
    return;
  }
  Selection ordered = state_->selection;
  ordered.order = order;
  setSelection(std::move(ordered));
  Selection directed = state_->selection;
  // Import order and file names read naturally from the start; the other orders show the
  // newest, best or largest first.
  directed.descending =
      descending.value_or(order != ostrel::PhotoOrder::added && order != ostrel::PhotoOrder::name);
  setSelection(std::move(directed));
  refresh();
}

void Workspace::showAllPhotos() {
  state_->clearSelectionFilters();
  scope(ostrel::Scope::all());
}

void Workspace::selectDuplicates(const std::unordered_set<ostrel::Uuid>& ids) {
  setAction(std::nullopt);
  showAllPhotos();
  const std::vector<std::size_t>& visible = state_->selection.visible();
  std::vector<std::ptrdiff_t> positions;
  for (std::size_t position = 0; position < visible.size(); ++position) {
    if (ids.contains(photos()[visible[position]].id)) {
      positions.push_back(static_cast<std::ptrdiff_t>(position));
    }
  }
  const std::optional<std::ptrdiff_t> focus =
      positions.empty() ? std::nullopt : std::optional(positions.front());
  Selection copy = state_->selection;
  copy.selectMarquee(std::move(positions), focus, false, false);
  setSelection(std::move(copy));
}

void Workspace::copyRecipe() {
  const Photo* photo = current();
  setClipboard(photo ? std::optional(photo->recipe) : std::nullopt);
  setStatus(QStringLiteral("已复制调整"));
}

void Workspace::export_() {
  if (!canAct() || state_->selection.selected().empty()) {
    return;
  }
  setAction(LibraryAction::export_);
}

// Opens the upload sheet when signed in; otherwise reads the stored session first and opens
// the upload sheet or, without a session, the account sheet.
void Workspace::upload() {
  if (!canAct() || state_->account->busy()) {
    return;
  }
  if (state_->account->credentials()) {
    setAction(LibraryAction::upload);
    return;
  }
  setBusy(QStringLiteral("正在读取账号…"));
  state_->restoreSessionThenUpload();
}

QCoro::Task<> Workspace::State::restoreSessionThenUpload() {
  // Nobody awaits this task: it catches everything, and it touches the workspace only while the
  // workspace exists.
  const QPointer<Workspace> self(&workspace);
  try {
    co_await account->restore(false);
  } catch (...) {
  }
  if (!self) {
    co_return;
  }
  workspace.setBusy(std::nullopt);
  // A sheet or a long job that appeared meanwhile suppresses the hand-off.
  if (!workspace.canAct()) {
    co_return;
  }
  if (account->credentials()) {
    workspace.setAction(LibraryAction::upload);
  } else {
    workspace.setShowAccount(true);
  }
}

void Workspace::developLocal(const ostrel::Uuid& id) {
  if (state_->cropping || !canInteract() || !state_->loaded) {
    return;
  }
  const std::optional<std::size_t> found = state_->indices.find(id);
  if (!found) {
    return;
  }
  const std::size_t index = *found;
  const std::vector<std::size_t>& shown = state_->selection.visible();
  if (std::find(shown.begin(), shown.end(), index) != shown.end()) {
    navigate(DeskPage::library);
  } else {
    showAllPhotos();
  }
  if (state_->selectVisible(index)) {
    setDeveloping(true);
  }
}

std::vector<Photo> Workspace::selectedPhotos() const {
  const std::unordered_set<ostrel::Uuid>& selected = state_->selection.selected();
  if (selected.size() == 1) {
    if (const Photo* photo = current()) {
      return {*photo};
    }
  }
  std::vector<Photo> photos;
  if (selected.empty()) {
    return photos;
  }
  // In grid order; selected photos that the filters hide are left out.
  for (const std::size_t index : state_->selection.visible()) {
    if (selected.contains((*state_->photos)[index].id)) {
      photos.push_back((*state_->photos)[index]);
    }
  }
  return photos;
}

std::optional<Photo> Workspace::firstSelectedPhoto() const {
  const std::unordered_set<ostrel::Uuid>& selected = state_->selection.selected();
  if (selected.size() == 1) {
    if (const Photo* photo = current()) {
      return *photo;
    }
  }
  if (selected.empty()) {
    return std::nullopt;
  }
  for (const std::size_t index : state_->selection.visible()) {
    if (selected.contains((*state_->photos)[index].id)) {
      return (*state_->photos)[index];
    }
  }
  return std::nullopt;
}

std::vector<Photo> Workspace::neighbors() const {
  const std::optional<std::size_t>& position = state_->selection.position();
  if (!position) {
    return {};
  }
  const std::vector<std::size_t>& visible = state_->selection.visible();
  const auto at = static_cast<std::ptrdiff_t>(*position);
  const std::ptrdiff_t direction = state_->selection.direction();
  std::vector<Photo> photos;
  // The photo ahead in the direction of travel first.
  for (const std::ptrdiff_t neighbor : {at + direction, at - direction}) {
    if (neighbor >= 0 && static_cast<std::size_t>(neighbor) < visible.size()) {
      photos.push_back((*state_->photos)[visible[static_cast<std::size_t>(neighbor)]]);
    }
  }
  return photos;
}

// The folders above the current original, nearest first, ending at its volume's root folder
// or at the top-level folder.
std::vector<std::filesystem::path> Workspace::parentFolders() const {
  const Photo* photo = current();
  if (photo == nullptr) {
    return {};
  }
  // The list ends at the volume's mount folder for an original on a mounted volume, and at the
  // top-level folder below "/" for any other.
  const std::filesystem::path root = ostrel::StorageNode::root(photo->path);
  std::vector<std::filesystem::path> folders;
  for (std::filesystem::path folder = photo->url().parent_path();
       folder.has_relative_path() && folder != "/Volumes"; folder = folder.parent_path()) {
    folders.push_back(folder);
    if (folder == root) {
      break;
    }
  }
  return folders;
}

} // namespace pelorin
