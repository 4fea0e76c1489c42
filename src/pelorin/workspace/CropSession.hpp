#pragma once

// The open crop of one photo. The develop screen opens a session on the current photo; the crop
// canvas, the crop views and the crop inspector show and change it; closing it drops it or
// commits its crop (angle, insets, quarter turns) through the workspace's edit pipeline as one
// undoable step.
//
// Crop geometry is measured in pixels of the picture after its quarter turns, y growing
// downward. Every axis keeps at least 2 % of the image (insets of at most 0.98 together).

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/CropGeometry.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/CoalescedSignal.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QObject>
#include <array>
#include <optional>
#include <string_view>

namespace pelorin {

// The composition guide drawn in the crop box. Raw values are the titles of the guide picker.
enum class CropGuide { thirds, grid, golden, diagonal, none };
inline constexpr std::array<CropGuide, 5> allCropGuides = {
    CropGuide::thirds, CropGuide::grid, CropGuide::golden, CropGuide::diagonal, CropGuide::none};
std::string_view rawValue(CropGuide guide);

// The ratio preset of the crop box. Raw values are the titles of the aspect menu. Every preset
// but `free` locks the box's ratio; `free` and `current` leave the box as it is.
enum class CropAspect { free, original, square, classic, standard, print, wide, current };
inline constexpr std::array<CropAspect, 8> allCropAspects = {
    CropAspect::free,     CropAspect::original, CropAspect::square, CropAspect::classic,
    CropAspect::standard, CropAspect::print,    CropAspect::wide,   CropAspect::current};
std::string_view rawValue(CropAspect aspect);

// A crop parameter being typed or dragged in the inspector, not committed yet.
struct CropEntry {
  ostrel::Uuid id;
  ostrel::Recipe recipe;
  bool operator==(const CropEntry&) const = default;
};

// The smallest share of each axis a crop keeps: 1 − 0.98, computed in floating point (0.02).
inline constexpr double smallestCropShare = 1 - ostrel::Recipe::maxInset;

// The recipe with its insets set from `rect`, a box in pixels of an image of `size`; everything
// else is kept. Each inset stays in 0 … 0.98, and when opposite insets conflict the left and top
// ones win, so the result keeps at least 2 % of each axis and is valid when `recipe` was.
ostrel::Recipe framing(const ostrel::Recipe& recipe, const ostrel::Rect& rect, ostrel::Size size);

// The recipe of the picture drawn under the crop box: no straightening, insets or quarter turns,
// no vignette and no graduated mask (both depend on the crop); every other adjustment kept.
ostrel::Recipe cropBackground(const ostrel::Recipe& recipe);

class CropSession : public QObject {
  Q_OBJECT

public:
  // A session on the photo as it is now, with its recipe, the thirds guide, a mask opacity of
  // 0.62, the free aspect, the level tool off and no entry.
  explicit CropSession(ostrel::Photo photo, QObject* parent = nullptr);

  // The photo as it was when the session opened (not published).
  const ostrel::Photo& photo() const { return photo_; }

  // The pixel size of the decoded original before crop and rotation, once the crop views know
  // it. Until then the operations that need geometry do nothing.
  const std::optional<ostrel::Size>& inputSize() const { return inputSize_; }
  void setInputSize(std::optional<ostrel::Size> size);

  // The working recipe; every committed change of the crop lands here.
  const ostrel::Recipe& recipe() const { return recipe_; }
  void setRecipe(const ostrel::Recipe& recipe);

  CropGuide guide() const { return guide_; }
  void setGuide(CropGuide guide);
  // Advances the guide to the next one, from `none` back to `thirds`.
  void cycleGuide();

  // Opacity of the shade outside the crop box.
  double maskOpacity() const { return maskOpacity_; }
  void setMaskOpacity(double opacity);

  // The level tool (straighten along a drawn line) is armed.
  bool leveling() const { return leveling_; }
  void setLeveling(bool leveling);

  CropAspect aspect() const { return aspect_; }
  // Chooses a ratio preset and refits the box to it: the largest box of that ratio about the
  // present centre, portrait when the box is. Does nothing at all, not even storing the aspect,
  // while the input size is unknown.
  void setAspect(CropAspect aspect);
  // Turns the box between landscape and portrait at the same ratio, no wider than the box was
  // high. Does nothing for a square box or while the input size is unknown.
  void flipAspect();

  // The live preview of a crop parameter, if one is being typed or dragged.
  const std::optional<CropEntry>& entry() const { return entry_; }
  // The recipe the canvas shows: the entry's, else the working recipe.
  const ostrel::Recipe& proposed() const { return entry_ ? entry_->recipe : recipe_; }

  // `recipe` after `changing` was set in it, with the changed inset limited so its axis keeps
  // 2 % and, while the ratio is locked, the other axis following about its centre; the working
  // recipe when the result would be invalid.
  ostrel::Recipe constrained(const ostrel::Recipe& recipe, Adjustment changing) const;

  // With a value, starts or updates the entry `id` with the working recipe with `parameter` set
  // to it (constrained). Without one, ends the entry only while `id` is still the current one.
  void preview(const ostrel::Uuid& id, Adjustment parameter, std::optional<double> value);

  // Adopts the photo's recipe after a change made outside the crop while the session is open,
  // keeping the session's own angle, insets and quarter turns.
  void updateAdjustments(const ostrel::Recipe& photoRecipe);

  // Clears the crop: no entry, the free aspect, the level tool off, and no straightening,
  // insets or quarter turns. The guide and the mask opacity stay.
  void reset();

Q_SIGNALS:
  // Any published field changed; sent once per turn of the event loop.
  void changed();

private:
  // Places the largest box of `ratio` (width to height), at most `preferredWidth` wide, about the
  // present box's centre; only the insets of the working recipe change.
  void fit(double ratio, const ostrel::CropGeometry& geometry, double preferredWidth);

  template <class T> void assign(T& field, const T& value);

  ostrel::Photo photo_;
  std::optional<ostrel::Size> inputSize_;
  ostrel::Recipe recipe_;
  CropGuide guide_ = CropGuide::thirds;
  double maskOpacity_ = 0.62;
  bool leveling_ = false;
  CropAspect aspect_ = CropAspect::free;
  std::optional<CropEntry> entry_;
  CoalescedSignal notice_;
};

} // namespace pelorin
