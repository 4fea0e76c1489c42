/*
 * Holds the working crop of one photo and turns box changes into recipe insets, which are shares
 * of the picture's width and height. Ratio presets and flips go through fit, which works in pixels
 * and hands its box to framing. Values typed or dragged for one parameter go through preview and
 * constrained instead, and live in a separate entry that overrides the working recipe in
 * proposed() until it ends. Setters store through assign, which posts the shared change notice
 * only when a value differs.
 */
#include "pelorin/workspace/CropSession.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace pelorin {

using ostrel::CropGeometry;
using ostrel::Recipe;
using ostrel::Rect;
using ostrel::Size;

namespace {

// The inset being changed, the one opposite it and the two of the other axis.
struct InsetAxes {
  double& changed;
  double& opposite;
  double& first; // top for a horizontal inset, left for a vertical one
  double& second;
  bool horizontal;
};

// The result holds references into `recipe`, so writing through it changes that recipe, which must
// outlive it. Everything that is not left, right or top lands on bottom, so callers check isInset
// first.
InsetAxes insetAxes(Recipe& recipe, Adjustment inset) {
  switch (inset) {
  case Adjustment::left:
    return {recipe.left, recipe.right, recipe.top, recipe.bottom, true};
  case Adjustment::right:
    return {recipe.right, recipe.left, recipe.top, recipe.bottom, true};
  case Adjustment::top:
    return {recipe.top, recipe.bottom, recipe.left, recipe.right, false};
  default:
    return {recipe.bottom, recipe.top, recipe.left, recipe.right, false};
  }
}

bool isInset(Adjustment parameter) {
  return parameter == Adjustment::left || parameter == Adjustment::right ||
         parameter == Adjustment::top || parameter == Adjustment::bottom;
}

// The width-to-height ratio a preset fits, or nothing for the presets that keep the box.
std::optional<double> presetRatio(CropAspect aspect, const CropGeometry& geometry) {
  switch (aspect) {
  case CropAspect::free:
  case CropAspect::current:
    return std::nullopt;
  case CropAspect::original:
    // Long side over short side, so like the other presets it is at least 1; setAspect inverts it
    // for a portrait box.
    return std::max(geometry.size.width, geometry.size.height) /
           std::min(geometry.size.width, geometry.size.height);
  case CropAspect::square:
    return 1.0;
  case CropAspect::classic:
    return 1.5;
  case CropAspect::standard:
    return 4.0 / 3.0;
  case CropAspect::print:
    return 1.25;
  case CropAspect::wide:
    return 16.0 / 9.0;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 5> guideTitles = {"三分线", "网格", "黄金分割", "对角线",
                                                         "隐藏"};
// Indexed by the enum's value, so the order must follow CropAspect, not the order of a menu.
constexpr std::array<std::string_view, 8> aspectTitles = {
    "自由", "原始比例", "1 × 1", "3 × 2", "4 × 3", "5 × 4", "16 × 9", "当前比例"};

} // namespace

std::string_view rawValue(CropGuide guide) {
  return guideTitles[static_cast<std::size_t>(guide)];
}

std::string_view rawValue(CropAspect aspect) {
  return aspectTitles[static_cast<std::size_t>(aspect)];
}

Recipe framing(const Recipe& recipe, const Rect& rect, Size size) {
  // (0.98 − x) + x rounds back to exactly 0.98 for every x in 0 … 0.98, so a pair limited this
  // way never fails validation.
  Recipe framed = recipe;
  // Left is settled first and right gets only what remains of 0.98. For a box from 990 to 1000 in
  // a width of 1000, left is cut from 0.99 to 0.98 and right becomes 0.
  framed.left = std::max(std::min(rect.minX() / size.width, Recipe::maxInset), 0.0);
  framed.right =
      std::max(std::min(1 - rect.maxX() / size.width, Recipe::maxInset - framed.left), 0.0);
  framed.top = std::max(std::min(rect.minY() / size.height, Recipe::maxInset), 0.0);
  framed.bottom =
      std::max(std::min(1 - rect.maxY() / size.height, Recipe::maxInset - framed.top), 0.0);
  return framed;
}

Recipe cropBackground(const Recipe& recipe) {
  Recipe background = recipe;
  apply(AdjustmentGroup::crop, Recipe(), background);
  key(Adjustment::vignette).set(background, 0);
  apply(AdjustmentGroup::mask, Recipe(), background);
  return background;
}

// The recipe is copied from the member photo_, because the parameter has already been moved from;
// this relies on photo_ being declared before recipe_.
CropSession::CropSession(ostrel::Photo photo, QObject* parent)
    : QObject(parent), photo_(std::move(photo)), recipe_(photo_.recipe),
      notice_(this, [this] { Q_EMIT changed(); }) {}

template <class T> void CropSession::assign(T& field, const T& value) {
  if (field == value) {
    return;
  }
  field = value;
  notice_.post();
}

void CropSession::setInputSize(std::optional<Size> size) {
  assign(inputSize_, size);
}

void CropSession::setRecipe(const Recipe& recipe) {
  assign(recipe_, recipe);
}

void CropSession::setGuide(CropGuide guide) {
  assign(guide_, guide);
}

void CropSession::cycleGuide() {
  const std::size_t next = (static_cast<std::size_t>(guide_) + 1) % allCropGuides.size();
  setGuide(allCropGuides[next]);
}

void CropSession::setMaskOpacity(double opacity) {
  assign(maskOpacity_, opacity);
}

void CropSession::setLeveling(bool leveling) {
  assign(leveling_, leveling);
}

void CropSession::setAspect(CropAspect aspect) {
  if (!inputSize_) {
    return;
  }
  const CropGeometry geometry(*inputSize_, proposed());
  if (std::optional<double> ratio = presetRatio(aspect, geometry)) {
    // A portrait box stays portrait.
    if (geometry.frame.width() < geometry.frame.height()) {
      *ratio = 1 / *ratio;
    }
    // Infinity sets no preferred width, so only the picture's edges limit the box.
    fit(*ratio, geometry, std::numeric_limits<double>::infinity());
  }
  assign(aspect_, aspect);
}

void CropSession::flipAspect() {
  if (!inputSize_) {
    return;
  }
  const CropGeometry geometry(*inputSize_, proposed());
  const Rect& box = geometry.frame;
  if (std::abs(box.width() - box.height()) <= 1e-7) {
    return;
  }
  // A 600 × 400 box in a 1000 × 800 picture gets the ratio 2/3 and a preferred width of 400, which
  // gives 400 × 600.
  fit(box.height() / box.width(), geometry,
      geometry.size.height * (1 - recipe_.top - recipe_.bottom));
}

void CropSession::fit(double ratio, const CropGeometry& geometry, double preferredWidth) {
  const double W = geometry.size.width;
  const double H = geometry.size.height;
  // Limiting the width by ratio * H keeps the height within H. Both sides then fit the picture, so
  // the centre limits below cannot cross.
  const double width = std::min(std::min(preferredWidth, ratio * H), W);
  const double height = width / ratio;
  const double x = std::min(std::max(geometry.frame.midX(), width / 2), W - width / 2);
  const double y = std::min(std::max(geometry.frame.midY(), height / 2), H - height / 2);
  setRecipe(
      framing(recipe_, Rect::make(x - width / 2, y - height / 2, width, height), geometry.size));
}

Recipe CropSession::constrained(const Recipe& recipe, Adjustment changing) const {
  Recipe result = recipe;
  if (isInset(changing)) {
    const InsetAxes insets = insetAxes(result, changing);
    insets.changed = std::min(insets.changed, Recipe::maxInset - insets.opposite);
    if (aspect_ != CropAspect::free) {
      // The ratio of the box before this change, as the other axis's share per unit of this one.
      const double w0 = 1 - recipe_.left - recipe_.right;
      const double h0 = 1 - recipe_.top - recipe_.bottom;
      // With left and right at 0.1 and top and bottom at 0.2, w0 is 0.8, h0 is 0.6 and k is 0.75.
      // Moving left to 0.3 leaves an extent of 0.6, so the height share becomes 0.45 and top and
      // bottom 0.275 each.
      const double k = insets.horizontal ? h0 / w0 : w0 / h0;
      double extent = 1 - insets.changed - insets.opposite;
      // The lower bound keeps 2 % on both axes, since the other one gets k * extent. The upper
      // bound stops the other axis at the full picture and the changed inset at 0.
      const double lower = std::max(smallestCropShare, smallestCropShare / k);
      const double upper = std::min(1 / k, 1 - insets.opposite);
      extent = std::min(std::max(extent, lower), upper);
      insets.changed = std::max(1 - extent - insets.opposite, 0.0);
      // The other axis keeps its centre where it can.
      const double total = std::max(1 - k * extent, 0.0);
      // The centre stays put when first − second is unchanged while their sum becomes total, which
      // gives this half sum. The limits slide the box along the edge when the centre cannot be
      // kept.
      insets.first = std::min(std::max((insets.first - insets.second + total) / 2, 0.0), total);
      insets.second = total - insets.first;
    }
  }
  return result.isValid() ? result : recipe_;
}

void CropSession::preview(const ostrel::Uuid& id, Adjustment parameter,
                          std::optional<double> value) {
  if (value) {
    // Starts from the working recipe, not the previous entry, so the steps of a drag do not add
    // up.
    Recipe changed = recipe_;
    key(parameter).set(changed, *value);
    assign(entry_, std::optional<CropEntry>(CropEntry{id, constrained(changed, parameter)}));
    return;
  }
  // A late end from an earlier entry must not remove the one that replaced it.
  if (entry_ && entry_->id == id) {
    assign(entry_, std::optional<CropEntry>());
  }
}

void CropSession::updateAdjustments(const Recipe& photoRecipe) {
  Recipe adopted = photoRecipe;
  // Copies the session's crop over the photo's recipe; the reverse direction would lose the
  // outside change.
  apply(AdjustmentGroup::crop, recipe_, adopted);
  setRecipe(adopted);
}

void CropSession::reset() {
  assign(entry_, std::optional<CropEntry>());
  assign(aspect_, CropAspect::free);
  assign(leveling_, false);
  Recipe cleared = recipe_;
  apply(AdjustmentGroup::crop, Recipe(), cleared);
  setRecipe(cleared);
}

} // namespace pelorin
