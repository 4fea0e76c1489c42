// Opening, guarding and closing the crop session. A crop belongs to one photo and ends either
// dropped or committed through the edit pipeline as one undoable step of its own; moving to
// another photo applies it first.

#include "pelorin/workspace/Adjustment.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

namespace pelorin {

using ostrel::Photo;

// Opens a crop on the current photo: only while developing, with no crop open and the current
// photo editable (its preview ready). Otherwise nothing happens.
void Workspace::beginCrop() {
  if (!state_->developing || state_->cropping || !canEditCurrent()) {
    return;
  }
  const Photo* photo = current();
  if (photo == nullptr) {
    return;
  }
  setCropping(std::make_shared<CropSession>(*photo));
}

// Asked before the focus moves to the visible position `index` (photo cells, the mouse layer,
// the arrow keys): false while the workspace cannot interact, for a position outside the
// visible photos, and for the cropped photo's own position (the crop stays open). A crop of
// another photo is applied first; then the answer is `canAct`.
bool Workspace::prepareToSelectPhoto(std::ptrdiff_t index) {
  if (!canInteract()) {
    return false;
  }
  const std::vector<std::size_t>& visible = state_->selection.visible();
  if (index < 0 || static_cast<std::size_t>(index) >= visible.size()) {
    return false;
  }
  if (state_->cropping) {
    if (photos()[visible[static_cast<std::size_t>(index)]].id == state_->cropping->photo().id) {
      return false;
    }
    finishCrop(state_->cropping, true);
  }
  return canAct();
}

// Closes `session` when it is the open crop; with `apply`, commits its angle, insets and
// quarter turns to the photo as one undoable step of its own. An apply before the crop views
// know the image size leaves the session open; an apply after the photo's original changed
// (relinked, replaced) or with an invalid recipe drops the crop silently. Taken by value: the
// caller may pass `cropping()` itself, which this clears.
void Workspace::finishCrop(std::shared_ptr<CropSession> session, bool apply) {
  if (!session || session != state_->cropping) {
    return;
  }
  if (!apply) {
    setCropping(nullptr);
    return;
  }
  // Without the image size the crop views have not shown the crop yet: nothing to commit, and
  // the session stays open.
  if (!session->inputSize()) {
    return;
  }
  setCropping(nullptr);

  // The crop was made on this very original; a relinked or replaced one (another path or stamp)
  // may have another size and framing, so the crop is dropped.
  const Photo* photo = current();
  const Photo& cropped = session->photo();
  if (photo == nullptr || photo->id != cropped.id || photo->path != cropped.path ||
      photo->stamp != cropped.stamp || !session->recipe().isValid()) {
    return;
  }
  const ostrel::Recipe& framed = session->recipe();
  edit(EditScope{.currentOnly = true, .verifyOriginals = true, .separate = true},
       [&](Photo& edited) { pelorin::apply(AdjustmentGroup::crop, framed, edited.recipe); });
}

} // namespace pelorin
