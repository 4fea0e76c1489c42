#pragma once

// The develop screen's rules, as pure functions of its state: the one preview request that every
// image is measured against, which images are compatible with it, and what the screen shows
// (canvas content, loading indicator, histogram, the crop image, the values it reports to the
// workspace). The screen evaluates them whenever its inputs or its images change; nothing here
// touches a widget, a cache or a clock, so tests check them as tables.
//
// The request: the current photo with its recipe replaced by the render recipe (the unedited
// `Recipe()` while the original is shown; while a crop is open the crop background, the recipe
// without its crop, vignette and graduated mask, drawn under the crop box; otherwise the shown
// recipe), limited to the fit limit unless the 100 % view is on and no crop is open, with the
// screen's retry counter and original flag.
//
// Compatibility: an image made for another request may stay on screen while the exact one is
// made when it reads the same original (same id, path and stamp), shows the same mode (original
// flag), belongs to the same retry and is of the same kind (both fitted or both full size). Its
// recipe may differ: that is what a draft covers.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Geometry.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "pelorin/previews/ImageKey.hpp"
#include "pelorin/previews/PreviewRequest.hpp"

#include <QString>
#include <optional>

namespace pelorin {

// The inspector column's width in points.
inline constexpr double inspectorWidth = 276;
// Fitted previews are rendered at a multiple of this many pixels on the long side.
inline constexpr int fitStep = 256;

// A value an inspector control shows but has not committed: the entry's id, the photo it was made
// for, the recipe it was made on, and the recipe it shows.
struct DevelopEntry {
  ostrel::Uuid id;
  ostrel::Uuid photo;
  ostrel::Recipe base;
  ostrel::Recipe value;
  bool operator==(const DevelopEntry&) const = default;
};

// Everything the request is derived from.
struct DevelopInputs {
  ostrel::Photo photo;
  ostrel::Recipe recipe; // the recipe binding's value
  std::optional<DevelopEntry> entry;
  bool original = false;
  bool actualPixels = false;
  bool cropping = false;
  int retry = 0;
  double width = 0; // the whole screen, in points
  double height = 0;
  double displayScale = 1; // device pixels per point
};

// The long side of fitted previews: the larger of the canvas width (the screen less the
// inspector column) and the screen height, in device pixels, rounded up to a multiple of 256 and
// at least 256.
int fitLimit(double width, double height, double displayScale);

// The recipe the screen shows: an uncommitted entry's value while it belongs to this photo and
// was made on the recipe as it is now; otherwise the bound recipe.
const ostrel::Recipe& previewRecipe(const DevelopInputs& inputs);

PreviewRequest previewRequest(const DevelopInputs& inputs);

// Whether an image made for `candidate` may show while `current` is wanted (see above).
bool compatible(const PreviewRequest& candidate, const PreviewRequest& current);

// Whether going from the shown request to `next` only changes the recipe of the photo on
// screen: then a draft covers the change and the full render waits for the drag to rest.
bool isRecipeEdit(const PreviewRequest& shown, const PreviewRequest& next);

// The key of the fallback image of a request: its photo with the render recipe, no limit.
ImageKey fallbackKey(const PreviewRequest& request);

// The images and results the screen holds, as the loader left them.
struct DevelopImages {
  const std::optional<Preview>& preview;
  const std::optional<AdjustmentFrame>& draft; // the adjustments' live frame
  const std::optional<AdjustmentFrame>& crop;  // the crop editor's live frame
  const std::optional<PreviewFailure>& failure;
  const std::optional<PreviewRequest>& delayed;
};

// What the screen shows for one request. Pointers point into the DevelopImages it was made from.
struct DevelopDisplay {
  // The last full render when compatible; it may show an older recipe.
  const Preview* shown = nullptr;
  // The frame drawn in the shown preview's place: the crop editor's last frame bridging an
  // applied crop, else the adjustments' draft.
  const AdjustmentFrame* live = nullptr;
  bool bridge = false;
  // The failure of exactly this request.
  const PreviewFailure* failure = nullptr;
  // Neither a shown preview nor a failure: a cached image should stand in.
  bool wantsFallback = false;
  // The render has been pending for 0.24 s and nothing exact is shown.
  bool loading = false;
  // While a crop is open: the picture under the crop box, when one of its recipe exists.
  const QImage* cropImage = nullptr;
  const Histogram* histogram = nullptr;
};

DevelopDisplay display(const PreviewRequest& request, bool cropping, const DevelopImages& images);

// What the canvas area shows, the first that applies.
enum class CanvasContent { failure, cropEditor, preview, fallback, loading, nothing };
CanvasContent canvasContent(const DevelopDisplay& shown, bool cropping, bool hasFallback);

// The image the canvas draws in the preview case: the live frame's, else the shown preview's.
const QImage* canvasImage(const DevelopDisplay& shown);

// The size a live frame is drawn at in the 100 % view: the crop's output size in pixels for the
// shown preview's input and the frame's recipe, so a draft shows at the size of the finished
// render. None when no live frame is drawn or the view is fitted.
std::optional<ostrel::Size> livePixelSize(const DevelopDisplay& shown, bool full);

// The photo of which some image shows (`displayedID`), and the photo whose rendered preview
// shows without failure (`readyID`): the workspace lets the photo be edited only then.
std::optional<ostrel::Uuid> displayedValue(const ostrel::Uuid& photo, const DevelopDisplay& shown,
                                           bool hasFallback);
std::optional<ostrel::Uuid> readyValue(const ostrel::Uuid& photo, const DevelopDisplay& shown);

// Nothing in the inspector may change the recipe: the original is shown, the render failed, or
// no preview of the photo is shown yet.
bool inspectorUnavailable(bool original, const DevelopDisplay& shown);

// The bottom bar's capture text: the shown preview's capture line, else the original's file
// extension in upper case.
QString captureText(const ostrel::Photo& photo, const DevelopDisplay& shown);
// The bottom bar says "正在显影" while loading with an image on the canvas.
bool updating(const DevelopDisplay& shown, bool hasFallback);

// What the graduated-mask overlay needs to be shown over the picture.
struct MaskOverlayInputs {
  bool showMask = false;     // the inspector's mask toggle is on
  bool maskExpanded = false; // the inspector's mask section is expanded
  bool cropping = false;
  bool original = false;
  bool ready = false; // the photo's own preview shows (`readyID` is the photo)
};
// The overlay shows only while the mask is wanted and editable: toggled on, its section open, no
// crop, not the original, and the photo ready for edits.
bool maskOverlayShown(const MaskOverlayInputs& inputs);

} // namespace pelorin
