/*
 * Keeps a search listing and a set of picked ids over the workspace's photo list, which it reads
 * in place and never copies as a whole. A search text or catalog change ends in relist(), which
 * rebuilds the listed positions and signals the views; picks change separately and survive both.
 * Search keys are made lazily by syncKeys() and must line up with the catalog before relist()
 * scans them, so catalogChanged() syncs first and lists second.
 */
#include "pelorin/memories/LocalMemoryPicker.hpp"

#include "ostrel/base/Text.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <unordered_map>

namespace pelorin {

// The picks are the picker's own set, so toggling here leaves the library's selection as it was.
// With no listing yet, every photo counts as listed.
LocalMemoryPicker::LocalMemoryPicker(Workspace& workspace, QObject* parent)
    : QObject(parent), workspace_(workspace), selected_(workspace.selection().selected()),
      listedFrom_(workspace.photos().size()) {
  connect(&workspace_, &Workspace::photosChanged, this, &LocalMemoryPicker::catalogChanged);
}

LocalMemoryPicker::~LocalMemoryPicker() = default;

const std::vector<ostrel::Photo>& LocalMemoryPicker::catalog() const {
  return workspace_.photos();
}

void LocalMemoryPicker::follow() {
  // Compares sizes, which catches photos added or removed before the announcement arrives;
  // photosChanged still runs catalogChanged() afterwards.
  if (listedFrom_ != catalog().size()) {
    catalogChanged();
  }
}

void LocalMemoryPicker::setFilter(const QString& filter) {
  if (filter == filter_) {
    return;
  }
  filter_ = filter;
  relist();
}

std::size_t LocalMemoryPicker::count() const {
  return listed_ ? listed_->size() : catalog().size();
}

// The position must be below count(); it is not checked. Without a search, listed and catalog
// positions are the same.
std::size_t LocalMemoryPicker::catalogPosition(std::size_t position) const {
  return listed_ ? (*listed_)[position] : position;
}

const ostrel::Photo& LocalMemoryPicker::photo(std::size_t position) const {
  return catalog()[catalogPosition(position)];
}

void LocalMemoryPicker::toggle(const ostrel::Uuid& id) {
  // erase() returns how many ids it removed, so 0 means the photo was not picked and is added now.
  if (!selected_.erase(id)) {
    selected_.insert(id);
  }
  Q_EMIT selectionChanged();
}

void LocalMemoryPicker::clear() {
  if (selected_.empty()) {
    return;
  }
  selected_.clear();
  Q_EMIT selectionChanged();
}

// Walks the picks, not the catalog: with 5 picked and 2 of those photos gone, the count is 3.
std::size_t LocalMemoryPicker::selectedCount() const {
  const PhotoIndex& index = workspace_.indices();
  std::size_t count = 0;
  for (const auto& id : selected_) {
    count += index.contains(id) ? 1 : 0;
  }
  return count;
}

std::vector<ostrel::Photo> LocalMemoryPicker::chosen() const {
  std::vector<ostrel::Photo> photos;
  // Looping over the catalog rather than the unordered set is what gives catalog order. The photos
  // are copied, so the result does not depend on later catalog changes.
  for (const auto& photo : catalog()) {
    if (selected_.contains(photo.id)) {
      photos.push_back(photo);
    }
  }
  return photos;
}

const std::vector<std::string>& LocalMemoryPicker::keys() {
  syncKeys();
  return keys_;
}

void LocalMemoryPicker::catalogChanged() {
  // No keys means no search has needed them yet, so they stay unmade. Existing ones must be synced
  // before relist(), whose own test compares sizes and would miss a moved or renamed photo.
  if (!keys_.empty()) {
    syncKeys();
  }
  relist();
  // The picks are the same, but selectedCount() may differ now that the catalog has changed.
  Q_EMIT selectionChanged();
}

void LocalMemoryPicker::syncKeys() {
  const auto& photos = catalog();
  // Whether the key stored at `at` still fits catalog photo i: same id and same path.
  const auto unchanged = [&](std::size_t i, std::size_t at) {
    return at < keys_.size() && keyIds_[at] == photos[i].id && keyPaths_[at] == photos[i].path;
  };
  bool aligned = keys_.size() == photos.size();
  for (std::size_t i = 0; aligned && i < photos.size(); ++i) {
    aligned = unchanged(i, i);
  }
  if (aligned) {
    return;
  }
  // Photos came, went or moved: keep the keys of those whose path stayed, wherever they are.
  std::unordered_map<ostrel::Uuid, std::size_t> before;
  before.reserve(keys_.size());
  for (std::size_t at = 0; at < keyIds_.size(); ++at) {
    before.emplace(keyIds_[at], at);
  }
  std::vector<std::string> keys(photos.size());
  std::vector<ostrel::Uuid> ids(photos.size());
  std::vector<std::string> paths(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const auto found = before.find(photos[i].id);
    // Only the key is moved out of the old arrays; ids and paths stay intact there because this
    // test keeps reading them. If B leaves A, B, C, then C at 1 finds its key at 2 and takes it
    // over.
    if (found != before.end() && unchanged(i, found->second)) {
      keys[i] = std::move(keys_[found->second]);
    } else {
      keys[i] = ostrel::Text::searchKey(photos[i].path);
    }
    ids[i] = photos[i].id;
    paths[i] = photos[i].path;
  }
  keys_ = std::move(keys);
  keyIds_ = std::move(ids);
  keyPaths_ = std::move(paths);
}

void LocalMemoryPicker::relist() {
  listedFrom_ = catalog().size();
  if (filter_.isEmpty()) {
    listed_.reset();
  } else {
    // A changed catalog has brought its keys up to date already; only the first search, or one
    // before that announcement, has them made here.
    if (keys_.size() != catalog().size()) {
      syncKeys();
    }
    // The text goes through the same conversion as the paths, otherwise the two could not be
    // compared.
    const std::string needle = ostrel::Text::searchKey(filter_.toStdString());
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (ostrel::Text::containsKey(keys_[i], needle)) {
        listed.push_back(i);
      }
    }
    // A search without hits stores an empty list, which counts 0, unlike an absent list, which
    // means every photo. Positions were added in rising order, so catalog order holds.
    listed_ = std::move(listed);
  }
  Q_EMIT listingChanged();
}

} // namespace pelorin
