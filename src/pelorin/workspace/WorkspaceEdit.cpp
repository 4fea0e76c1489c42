// The edit pipeline: every change the workspace makes to photo records (develop recipes, crop
// commits, presets, ratings, flags, colour labels, collections, keywords, XMP values) goes through
// `edit`, which records it in the undo history, and `apply`, which publishes the records and
// queues their save on the catalog writer.
//
// Every step of a slider drag is one edit, so the cost of an edit must not grow with the catalog:
// the photos are found through the position map, only the changed records are copied, compared,
// recorded and written, and they replace the stored ones in place. The visible list is rebuilt
// only when the edit can change what a filter shows.

#include "pelorin/workspace/Adjustment.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <algorithm>
#include <unordered_map>

namespace pelorin {

using ostrel::Photo;
using ostrel::Recipe;

// Changes photo records: the photos `scope` names, each passed to `change` as a copy, in
// catalog order. A change is recorded in the history and saved, with the originals checked
// first for a develop change. Needs `canAct`, or, for a develop change of the current photo,
// `canEditCurrent` (which admits edits while a crop is open). Without a focus, or when nothing
// changed, nothing happens at all.
void Workspace::edit(EditScope scope, const std::function<void(Photo&)>& change) {
  // Develop changes of the current photo have a gate of their own, which admits them while a
  // crop is open.
  if (!canAct() && !(scope.currentOnly && scope.verifyOriginals && canEditCurrent())) {
    return;
  }
  const std::vector<std::size_t> positions = state_->editedPositions(scope);
  if (positions.empty()) {
    return;
  }
  std::vector<Photo> before;
  before.reserve(positions.size());
  for (const std::size_t position : positions) {
    before.push_back(photos()[position]);
  }
  std::vector<Photo> after = before;
  for (Photo& photo : after) {
    change(photo);
  }
  if (after == before) {
    return;
  }

  const bool refreshGrid = state_->refreshesGrid(scope, before.front(), after.front());
  const bool identityChanged = !std::equal(before.begin(), before.end(), after.begin(),
                                           [](const Photo& was, const Photo& is) {
                                             return was.path == is.path && was.stamp == is.stamp;
                                           });
  if (identityChanged) {
    // The history's records would put the photo back on another original: it starts anew.
    setHistory(EditHistory());
  } else {
    state_->history.record(std::move(before), after, scope.verifyOriginals,
                           scope.currentOnly && scope.verifyOriginals && !scope.separate,
                           state_->services.clock->now());
    state_->markChanged(State::Field::history);
  }
  apply(std::move(after), scope.verifyOriginals, refreshGrid);
}

std::vector<std::size_t> Workspace::State::editedPositions(EditScope scope) const {
  // A selection without focus is never edited.
  const std::optional<ostrel::Uuid>& focus = selection.focus();
  if (!focus) {
    return {};
  }
  std::vector<std::size_t> positions;
  const auto add = [&](const ostrel::Uuid& id) {
    const std::optional<std::size_t> found = indices.find(id);
    if (found && *found < workspace.photos().size()) {
      positions.push_back(*found);
    }
  };
  if (scope.currentOnly) {
    add(*focus);
    return positions;
  }
  positions.reserve(selection.selected().size());
  for (const ostrel::Uuid& id : selection.selected()) {
    add(id);
  }
  // In catalog order.
  std::sort(positions.begin(), positions.end());
  return positions;
}

bool Workspace::State::refreshesGrid(EditScope scope, const Photo& before,
                                     const Photo& after) const {
  if (!(scope.currentOnly && scope.verifyOriginals)) {
    return true;
  }
  // A develop change can only move the photo in or out of the edited and unedited filters, and
  // while developing the photo stays shown anyway.
  if (developing || selection.adjustment == ostrel::PhotoAdjustmentFilter::all) {
    return false;
  }
  return (before.recipe == Recipe()) != (after.recipe == Recipe());
}

// Publishes whole records, each replacing the one with its id, and queues their save. All or
// nothing: an unknown id changes nothing. Capture metadata read meanwhile for the same
// original is kept. When the collections changed, the collection list follows and a scope on a
// collection that no photo holds any more gives way to all photos. `refreshGrid` rebuilds the
// visible list afterwards.
void Workspace::apply(std::vector<Photo> updates, bool verify, bool refreshGrid) {
  // All or nothing: every id is looked up before anything changes.
  std::vector<std::size_t> positions;
  positions.reserve(updates.size());
  for (const Photo& update : updates) {
    const std::optional<std::size_t> found = state_->indices.find(update.id);
    if (!found || *found >= photos().size()) {
      return;
    }
    positions.push_back(*found);
  }

  bool collectionsChanged = false;
  std::vector<Photo>& editable = state_->editablePhotos();
  for (std::size_t index = 0; index < updates.size(); ++index) {
    Photo& update = updates[index];
    Photo& stored = editable[positions[index]];
    collectionsChanged = collectionsChanged || update.collections != stored.collections;
    // A capture read in the background after the caller took its copy stays, in memory and in
    // the catalog, as long as the record still describes the same original.
    if (!update.capture && stored.capture && update.path == stored.path &&
        update.stamp == stored.stamp) {
      update.capture = stored.capture;
    }
    stored = update;
  }
  state_->markChanged(State::Field::photos);

  if (collectionsChanged) {
    setCollections(State::collectionNames(photos()));
    if (state_->collectionInScopeGone()) {
      ostrel::Selection copy = state_->selection;
      copy.scope = ostrel::Scope::all();
      setSelection(std::move(copy));
    }
  }
  // The writer calls back only while the workspace exists.
  state_->store->write(std::move(updates), verify, this, [this](const std::exception_ptr& failure) {
    state_->reportFailedWrite(failure);
  });
  if (refreshGrid) {
    refresh();
  }
}

void Workspace::State::reportFailedWrite(const std::exception_ptr& failure) {
  workspace.setStatus(QString());
  // The writer drops every later write until the catalog is fetched again: the published photos
  // may show changes that are not saved, which the reload below takes back.
  workspace.setNotice(Notice::make(QStringLiteral("本次及后续更改未保存"), describe(failure)));
  std::shared_ptr<TaskHandle> stopping = localTask;
  if (stopping) {
    stopping->cancel();
  }
  reloadAfterFailedWrite(std::move(stopping));
}

QCoro::Task<> Workspace::State::reloadAfterFailedWrite(std::shared_ptr<TaskHandle> stopping) {
  // Nobody awaits this task: it catches everything, and it touches the workspace only while the
  // workspace exists. The cancelled job ends first, so that it does not publish into the
  // reloaded catalog.
  const QPointer<Workspace> self(&workspace);
  try {
    if (stopping) {
      co_await stopping->finished();
    }
    if (!self) {
      co_return;
    }
    co_await workspace.reload({}, {}, {});
  } catch (...) {
  }
}

// Copies the chosen panels of `recipe` into the recipe of every selected photo, as one undo
// step of its own, and says "已应用到 N 张" (N counts the whole selection). Silently nothing
// while a crop is open, when the current photo cannot be edited, with no panel or an invalid
// recipe; with an offline original in the selection, the notice "选区中有离线原片" and no
// photo changed. The one way presets, selective paste and the full paste reach the photos.
void Workspace::applyRecipe(const Recipe& recipe, const std::set<AdjustmentGroup>& groups) {
  if (state_->cropping || !canEditCurrent() || groups.empty() || !recipe.isValid()) {
    return;
  }
  const auto& selected = state_->selection.selected();
  for (const Photo& photo : photos()) {
    if (!photo.stamp && selected.contains(photo.id)) {
      setNotice(
          Notice::make(QStringLiteral("选区中有离线原片"), QStringLiteral("请先重新关联原片。")));
      return;
    }
  }
  const std::size_t count = selected.size();
  edit(EditScope{.verifyOriginals = true}, [&](Photo& photo) {
    for (const AdjustmentGroup group : groups) {
      pelorin::apply(group, recipe, photo.recipe);
    }
  });
  setStatus(QStringLiteral("已应用到 ") + QString::number(count) + QStringLiteral(" 张"));
}

void Workspace::paste() {
  if (state_->clipboard) {
    applyRecipe(*state_->clipboard, {allAdjustmentGroups.begin(), allAdjustmentGroups.end()});
  }
}

void Workspace::rate(int rating) {
  edit({}, [rating](Photo& photo) { photo.rate(rating); });
}

void Workspace::mark(int flag) {
  edit({}, [flag](Photo& photo) { photo.mark(flag); });
}

void Workspace::label(std::string color) {
  edit({}, [&color](Photo& photo) { photo.label(color); });
}

// The current photo may be edited from the develop screen: the library page of a loaded
// catalog with nothing in the way, the edited photo shown, the current photo with a stamp and,
// while developing, its preview ready. An open crop does not close it.
bool Workspace::canEditCurrent() const {
  if (state_->page != DeskPage::library || !state_->loaded || !canInteract() || state_->original) {
    return false;
  }
  const Photo* photo = current();
  if (photo == nullptr || !photo->stamp) {
    return false;
  }
  // On the develop page, only once the preview of this photo is ready.
  return !state_->developing || state_->readyID == state_->selection.focus();
}

// The develop screen's recipe of the current photo. Made for the photo focused now: a write
// after the focus moved, or while the photo cannot be edited, is ignored. While a crop is open
// a write keeps the stored straightening angle and crop insets. Every write is one edit.
Binding<Recipe> Workspace::photoBinding() {
  const QPointer<Workspace> self(this);
  const std::optional<ostrel::Uuid> focus = state_->selection.focus();
  Binding<Recipe> binding;
  binding.get = [self] {
    const Photo* photo = self ? self->current() : nullptr;
    return photo != nullptr ? photo->recipe : Recipe();
  };
  binding.set = [self, focus](const Recipe& recipe) {
    if (self) {
      self->state_->writeRecipe(focus, recipe);
    }
  };
  return binding;
}

void Workspace::State::writeRecipe(const std::optional<ostrel::Uuid>& boundFocus,
                                   const Recipe& recipe) {
  // A slider still dragged after the focus moved must not edit the next photo.
  if (selection.focus() != boundFocus || !workspace.canEditCurrent()) {
    return;
  }
  workspace.edit(EditScope{.currentOnly = true, .verifyOriginals = true}, [&](Photo& photo) {
    Recipe written = recipe;
    if (cropping) {
      // The geometry of a crop in progress belongs to the crop session: slider changes keep the
      // stored angle and insets. The quarter turns are not part of that geometry and stay as
      // written.
      const int rotation = written.rotation;
      pelorin::apply(AdjustmentGroup::crop, photo.recipe, written);
      written.rotation = rotation;
    }
    photo.recipe = std::move(written);
  });
}

// Adds `collection` and `tags` to the selected photos, or with `subtract` removes them. Empty
// arguments leave their field alone; keywords end sorted, without repeats, marked as edited.
void Workspace::organize(const std::string& collection, const std::set<std::string>& tags,
                         bool subtract) {
  edit({}, [&](Photo& photo) {
    if (!collection.empty()) {
      std::vector<ostrel::SharedText>& names = photo.collections;
      if (subtract) {
        std::erase(names, collection);
      } else if (std::find(names.begin(), names.end(), collection) == names.end()) {
        names.push_back(collection);
      }
    }
    if (!tags.empty()) {
      photo.editedFields.insert("keywords");
      // A set orders by plain byte comparison and drops repeats.
      std::set<std::string> keywords(photo.keywords.begin(), photo.keywords.end());
      if (subtract) {
        for (const std::string& tag : tags) {
          keywords.erase(tag);
        }
      } else {
        keywords.insert(tags.begin(), tags.end());
      }
      photo.keywords.assign(keywords.begin(), keywords.end());
    }
  });
}

// Takes the rating, colour and keywords read from XMP sidecars for the selected photos, each
// only when it was not edited here (a rating only over 0, a colour only over none). Proposals
// for another original (path or stamp) are ignored. Closes the XMP sheet; nothing while
// another sheet is open.
void Workspace::applyXMP(const std::vector<Photo>& updates) {
  if (state_->action && *state_->action != LibraryAction::xmp) {
    return;
  }
  // The sheet closes first, so that the edit's gate can pass.
  setAction(std::nullopt);
  std::unordered_map<ostrel::Uuid, const Photo*> proposals;
  for (const Photo& update : updates) {
    // The first proposal for a photo wins.
    proposals.emplace(update.id, &update);
  }
  edit({}, [&](Photo& photo) {
    const auto found = proposals.find(photo.id);
    if (found == proposals.end()) {
      return;
    }
    const Photo& update = *found->second;
    // A sidecar read for another original says nothing about this one.
    if (update.path != photo.path || update.stamp != photo.stamp) {
      return;
    }
    // Values edited here win over the sidecar.
    const auto edited = [&](const char* field) { return photo.editedFields.contains(field); };
    if (!edited("rating") && photo.rating == 0) {
      photo.rating = update.rating;
    }
    if (!edited("color") && photo.color.empty()) {
      photo.color = update.color;
    }
    if (!edited("keywords")) {
      photo.keywords = update.keywords;
    }
  });
}

} // namespace pelorin
