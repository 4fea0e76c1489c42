/*
 * Works in two steps: the screen's inputs become one preview request, then the images at hand are
 * sorted by how well they fit it. `previewRequest` settles recipe and limit, `display` matches the
 * images against that request, and the canvas, inspector and bar rules read the DevelopDisplay it
 * returns. That result holds pointers into the caller's images, so it must be used before they are
 * replaced. Nothing is kept between calls.
 */
#include "pelorin/develop/DevelopRules.hpp"

#include "ostrel/model/CropGeometry.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace pelorin {

using ostrel::Recipe;

// A 1500 by 900 point screen at scale 2 has a canvas 1224 points wide, so 2448 pixels on the long
// side; that is 9.56 steps, rounded up to 10, and the limit is 2560. Rounding keeps the limit, and
// with it the request, unchanged through small resizes.
int fitLimit(double width, double height, double displayScale) {
  const double canvasWidth = width - inspectorWidth;
  const double longest = std::max(canvasWidth, height) * displayScale;
  const double steps = std::ceil(longest / fitStep);
  // A screen narrower than the inspector, or an empty one, still renders something.
  if (!(steps >= 1)) {
    // The negated comparison also sends NaN here; `steps < 1` would let it through to the integer
    // cast, which is undefined for NaN.
    return fitStep;
  }
  return static_cast<int>(steps) * fitStep;
}

// The result refers into `inputs`, which must outlive it. An entry whose base no longer equals the
// bound recipe, for example after its value was committed, is ignored without having to be cleared
// first.
const Recipe& previewRecipe(const DevelopInputs& inputs) {
  const std::optional<DevelopEntry>& entry = inputs.entry;
  if (entry && entry->photo == inputs.photo.id && entry->base == inputs.recipe) {
    return entry->value;
  }
  return inputs.recipe;
}

PreviewRequest previewRequest(const DevelopInputs& inputs) {
  PreviewRequest request;
  request.photo = inputs.photo;
  if (inputs.original) {
    request.photo.recipe = Recipe();
  } else if (inputs.cropping) {
    request.photo.recipe = cropBackground(previewRecipe(inputs));
  } else {
    request.photo.recipe = previewRecipe(inputs);
  }
  // An open crop is fitted even while the 100 % view is on, so the view's setting can stay as it
  // is during the crop.
  const bool full = !inputs.cropping && inputs.actualPixels;
  if (!full) {
    request.limit = fitLimit(inputs.width, inputs.height, inputs.displayScale);
  } else {
    // The 100 % view renders only what it shows.
    request.byRegion = true;
  }
  request.retry = inputs.retry;
  request.original = inputs.original;
  return request;
}

// Limits are compared by presence alone: a render limited to 1280 may stand in while one at 2560
// is made, but a fitted render never stands in for a full-size one.
bool compatible(const PreviewRequest& candidate, const PreviewRequest& current) {
  return candidate.matchesSource(current) && candidate.original == current.original &&
         candidate.retry == current.retry &&
         candidate.limit.has_value() == current.limit.has_value();
}

// A resize or a raised retry alone gives false: the first leaves the recipes equal, the second
// makes the requests incompatible.
bool isRecipeEdit(const PreviewRequest& shown, const PreviewRequest& next) {
  return compatible(shown, next) && shown.photo.recipe != next.photo.recipe;
}

ImageKey fallbackKey(const PreviewRequest& request) {
  return ImageKey(request.photo);
}

namespace {

// The frame drawn in the shown preview's place, if any, and whether it bridges a crop.
std::pair<const AdjustmentFrame*, bool> liveFrame(const PreviewRequest& request, bool cropping,
                                                  const Preview* shown,
                                                  const DevelopImages& images) {
  // Exact is full equality, so a shown render that is merely compatible still leaves room for a
  // live frame.
  const bool shownIsExact = shown != nullptr && shown->request == request;
  // After a crop is applied, the crop editor's last frame stays until the new render comes.
  if (!cropping && !shownIsExact && images.crop && compatible(images.crop->request, request) &&
      images.crop->request.photo.recipe == request.photo.recipe) {
    return {&*images.crop, true};
  }
  // The draft's recipe is not compared, so during a drag the frame of the previous step stays
  // until the next arrives. A draft needs a shown preview below it, since it replaces that
  // picture.
  if (shown != nullptr && !shownIsExact && images.draft &&
      compatible(images.draft->request, request)) {
    return {&*images.draft, false};
  }
  return {nullptr, false};
}

} // namespace

DevelopDisplay display(const PreviewRequest& request, bool cropping, const DevelopImages& images) {
  DevelopDisplay result;
  if (images.preview && compatible(images.preview->request, request)) {
    result.shown = &*images.preview;
  }
  std::tie(result.live, result.bridge) = liveFrame(request, cropping, result.shown, images);
  // Equality, not compatibility: any recipe change or retry makes an old failure disappear at
  // once.
  if (images.failure && images.failure->request() == request) {
    result.failure = &*images.failure;
  }
  result.wantsFallback = result.shown == nullptr && result.failure == nullptr;
  const bool exactShown = result.shown != nullptr && result.shown->request == request;
  result.loading =
      images.delayed && *images.delayed == request && !exactShown && result.failure == nullptr;

  if (cropping) {
    const PreviewRequest* made = result.live != nullptr    ? &result.live->request
                                 : result.shown != nullptr ? &result.shown->request
                                                           : nullptr;
    if (made != nullptr && cropBackground(made->photo.recipe) == request.photo.recipe) {
      result.cropImage = result.live != nullptr ? &result.live->image : &result.shown->image;
    }
  }

  // `liveFrame` never returns the crop editor's frame while a crop is open, so the histogram takes
  // it from the images directly.
  if (cropping && images.crop) {
    result.histogram = &images.crop->histogram;
  } else if (result.live != nullptr) {
    result.histogram = &result.live->histogram;
  } else if (result.shown != nullptr) {
    result.histogram = &result.shown->histogram;
  }
  return result;
}

// The order matters: a failure hides even a compatible older preview, and an open crop falls
// through to the ordinary preview until its own picture exists.
CanvasContent canvasContent(const DevelopDisplay& shown, bool cropping, bool hasFallback) {
  if (shown.failure != nullptr) {
    return CanvasContent::failure;
  }
  if (cropping && shown.cropImage != nullptr) {
    return CanvasContent::cropEditor;
  }
  if (shown.shown != nullptr) {
    return CanvasContent::preview;
  }
  if (hasFallback) {
    return CanvasContent::fallback;
  }
  return shown.loading ? CanvasContent::loading : CanvasContent::nothing;
}

const QImage* canvasImage(const DevelopDisplay& shown) {
  if (shown.live != nullptr) {
    return &shown.live->image;
  }
  return shown.shown != nullptr ? &shown.shown->image : nullptr;
}

// Combines the input size known from the full render with the crop of the frame's recipe, since
// the two may have been made for different recipes.
std::optional<ostrel::Size> livePixelSize(const DevelopDisplay& shown, bool full) {
  if (!full || shown.live == nullptr || shown.shown == nullptr) {
    return std::nullopt;
  }
  const ostrel::Size input{shown.shown->inputSize.width(), shown.shown->inputSize.height()};
  return ostrel::CropGeometry(input, shown.live->request.photo.recipe).pixelFrame.size;
}

std::optional<ostrel::Uuid> displayedValue(const ostrel::Uuid& photo, const DevelopDisplay& shown,
                                           bool hasFallback) {
  if (shown.failure == nullptr && (shown.shown != nullptr || hasFallback)) {
    return photo;
  }
  return std::nullopt;
}

// Stricter than `displayedValue`: a fallback image does not make the photo ready, but a compatible
// render of an older recipe does.
std::optional<ostrel::Uuid> readyValue(const ostrel::Uuid& photo, const DevelopDisplay& shown) {
  if (shown.shown != nullptr && shown.failure == nullptr) {
    return photo;
  }
  return std::nullopt;
}

bool inspectorUnavailable(bool original, const DevelopDisplay& shown) {
  return original || shown.failure != nullptr || shown.shown == nullptr;
}

QString captureText(const ostrel::Photo& photo, const DevelopDisplay& shown) {
  if (shown.shown != nullptr) {
    return shown.shown->captureInfo;
  }
  std::string extension = std::filesystem::path(photo.path).extension().string();
  if (!extension.empty()) {
    // `extension()` keeps the dot: a path ending in shot.dng gives ".dng", shown as DNG.
    extension.erase(0, 1);
  }
  return QString::fromStdString(extension).toUpper();
}

// With no image on the canvas the loading page carries the message instead.
bool updating(const DevelopDisplay& shown, bool hasFallback) {
  return shown.loading && (shown.shown != nullptr || hasFallback);
}

bool maskOverlayShown(const MaskOverlayInputs& inputs) {
  return inputs.showMask && inputs.maskExpanded && !inputs.cropping && !inputs.original &&
         inputs.ready;
}

} // namespace pelorin
