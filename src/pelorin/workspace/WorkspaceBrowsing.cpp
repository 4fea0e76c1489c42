// The small commands with which the window moves between pages, scopes and filters, the photo
// lists other views work on, and the hand-offs to the export and upload sheets, the account
// sheet, the develop page and the recipe clipboard. None of them reports an error: a closed gate
// makes a command do nothing.

#include "pelorin/account/Account.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <algorithm>
#include <set>

namespace pelorin {

using ostrel::Photo;
using ostrel::Selection;

void Workspace::navigate(DeskPage page) {
  if (cropping_ || !canInteract()) {
    return;
  }
  // Also when the page is shown already: choosing it leaves the develop page.
  setDeveloping(false);
  setPage(page);
}

void Workspace::scope(ostrel::Scope scope) {
  setPage(DeskPage::library);
  Selection copy = selection_;
  copy.scope = std::move(scope);
  setSelection(std::move(copy));
  setDeveloping(false);
  refresh();
}

void Workspace::clearSelectionFilters() {
  Selection copy = selection_;
  copy.clearFilters();
  setSelection(std::move(copy));
}

void Workspace::clearFilters() {
  clearSelectionFilters();
  refresh();
}

void Workspace::setOrder(ostrel::PhotoOrder order, std::optional<bool> descending) {
  if (!canAct()) {
    return;
  }
  Selection ordered = selection_;
  ordered.order = order;
  setSelection(std::move(ordered));
  Selection directed = selection_;
  // Import order and file names read naturally from the start; the other orders show the
  // newest, best or largest first.
  directed.descending =
      descending.value_or(order != ostrel::PhotoOrder::added && order != ostrel::PhotoOrder::name);
  setSelection(std::move(directed));
  refresh();
}

void Workspace::showAllPhotos() {
  clearSelectionFilters();
  scope(ostrel::Scope::all());
}

void Workspace::selectDuplicates(const std::unordered_set<ostrel::Uuid>& ids) {
  setAction(std::nullopt);
  showAllPhotos();
  const std::vector<std::size_t>& visible = selection_.visible();
  std::vector<std::ptrdiff_t> positions;
  for (std::size_t position = 0; position < visible.size(); ++position) {
    if (ids.contains(photos()[visible[position]].id)) {
      positions.push_back(static_cast<std::ptrdiff_t>(position));
    }
  }
  const std::optional<std::ptrdiff_t> focus =
      positions.empty() ? std::nullopt : std::optional(positions.front());
  Selection copy = selection_;
  copy.selectMarquee(std::move(positions), focus, false, false);
  setSelection(std::move(copy));
}

void Workspace::copyRecipe() {
  const Photo* photo = current();
  setClipboard(photo ? std::optional(photo->recipe) : std::nullopt);
  setStatus(QStringLiteral("已复制调整"));
}

void Workspace::export_() {
  if (!canAct() || selection_.selected().empty()) {
    return;
  }
  setAction(LibraryAction::export_);
}

void Workspace::upload() {
  if (!canAct() || account_->busy()) {
    return;
  }
  if (account_->credentials()) {
    setAction(LibraryAction::upload);
    return;
  }
  setBusy(QStringLiteral("正在读取账号…"));
  restoreSessionThenUpload();
}

QCoro::Task<> Workspace::restoreSessionThenUpload() {
  // Nobody awaits this task: it catches everything, and it touches the workspace only while the
  // workspace exists.
  const QPointer<Workspace> self(this);
  try {
    co_await account_->restore(false);
  } catch (...) {
  }
  if (!self) {
    co_return;
  }
  setBusy(std::nullopt);
  // A sheet or a long job that appeared meanwhile suppresses the hand-off.
  if (!canAct()) {
    co_return;
  }
  if (account_->credentials()) {
    setAction(LibraryAction::upload);
  } else {
    setShowAccount(true);
  }
}

void Workspace::developLocal(const ostrel::Uuid& id) {
  if (cropping_ || !canInteract() || !loaded_) {
    return;
  }
  const std::optional<std::size_t> found = indices_.find(id);
  if (!found) {
    return;
  }
  const std::size_t index = *found;
  const std::vector<std::size_t>& shown = selection_.visible();
  if (std::find(shown.begin(), shown.end(), index) != shown.end()) {
    navigate(DeskPage::library);
  } else {
    showAllPhotos();
  }
  if (selectVisible(index)) {
    setDeveloping(true);
  }
}

std::vector<Photo> Workspace::selectedPhotos() const {
  const std::unordered_set<ostrel::Uuid>& selected = selection_.selected();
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
  for (const std::size_t index : selection_.visible()) {
    if (selected.contains((*photos_)[index].id)) {
      photos.push_back((*photos_)[index]);
    }
  }
  return photos;
}

std::optional<Photo> Workspace::firstSelectedPhoto() const {
  const std::unordered_set<ostrel::Uuid>& selected = selection_.selected();
  if (selected.size() == 1) {
    if (const Photo* photo = current()) {
      return *photo;
    }
  }
  if (selected.empty()) {
    return std::nullopt;
  }
  for (const std::size_t index : selection_.visible()) {
    if (selected.contains((*photos_)[index].id)) {
      return (*photos_)[index];
    }
  }
  return std::nullopt;
}

std::vector<Photo> Workspace::neighbors() const {
  const std::optional<std::size_t>& position = selection_.position();
  if (!position) {
    return {};
  }
  const std::vector<std::size_t>& visible = selection_.visible();
  const auto at = static_cast<std::ptrdiff_t>(*position);
  const std::ptrdiff_t direction = selection_.direction();
  std::vector<Photo> photos;
  // The photo ahead in the direction of travel first.
  for (const std::ptrdiff_t neighbor : {at + direction, at - direction}) {
    if (neighbor >= 0 && static_cast<std::size_t>(neighbor) < visible.size()) {
      photos.push_back((*photos_)[visible[static_cast<std::size_t>(neighbor)]]);
    }
  }
  return photos;
}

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
