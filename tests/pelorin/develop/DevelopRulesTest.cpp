// The develop screen's rules as tables: the fit limit, the preview request, compatibility, and
// what is displayed for each combination of preview, drafts, failure and crop.

#include "pelorin/develop/DevelopRules.hpp"

#include "fixtures/SamplePhotos.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pelorin;
using ostrel::Photo;
using ostrel::Recipe;

// The path is built from the index, so equal indexes give equal paths. Several rows also need
// photo(1) and photo(2) to differ in id.
Photo photo(int index = 1) {
  Photo made = fixtures::samplePhoto(index);
  made.path = "/Photos/IMG_" + std::to_string(index) + ".cr3";
  return made;
}

Recipe exposed(double exposure) {
  Recipe recipe;
  recipe.exposure = exposure;
  return recipe;
}

// Limit 2304 is what fitLimit gives for 1376 × 800 at scale 2; an empty limit asks for full size.
// The photo is photo(1) in each request, so a test that wants another one replaces it afterwards.
PreviewRequest request(const Recipe& recipe = Recipe(), std::optional<int> limit = 2304,
                       int retry = 0, bool original = false) {
  PreviewRequest made;
  made.photo = photo();
  made.photo.recipe = recipe;
  made.limit = limit;
  made.retry = retry;
  made.original = original;
  return made;
}

// The width serves as a label: previews are 10 wide and frames 20 by default, so a test can tell
// from the width alone which image was picked.
QImage image(int width) {
  QImage made(width, 2, QImage::Format_RGBA8888);
  made.fill(Qt::gray);
  return made;
}

// The histogram mark sits at [0][7], while frameOf marks [1][9], so reading [1][9] shows which of
// the two a histogram came from. The input size of 4000 × 3000 is far from the 10 × 2 image, which
// keeps the two sizes from being confused.
Preview previewOf(const PreviewRequest& made, QString capture = QStringLiteral("CR3    ISO 100")) {
  Preview preview{};
  preview.request = made;
  preview.image = image(10);
  preview.inputSize = QSizeF(4000, 3000);
  preview.histogram[0][7] = 1;
  preview.captureInfo = std::move(capture);
  return preview;
}

AdjustmentFrame frameOf(const PreviewRequest& made, int width = 20) {
  AdjustmentFrame frame{};
  frame.request = made;
  frame.image = image(width);
  frame.histogram[1][9] = 1;
  return frame;
}

TEST(DevelopRulesTest, TheFitLimitIsTheLongerSideInDevicePixelsUpToAMultipleOf256) {
  struct Case {
    double width, height, scale;
    int limit;
  };
  // The canvas is the width less 276: 1376 gives 1100 and 788 gives 512. The longer of canvas and
  // height is scaled, then rounded up to a step of 256, so 1000 becomes 1024 while an exact 512
  // stays. The result never drops below one step, even when the width is under 276 or everything
  // is zero.
  const Case cases[] = {
      {1376, 800, 2, 2304},  // canvas 1100 × 2 = 2200 → 9 × 256
      {1376, 800, 1, 1280},  // 1100 → 5 × 256
      {788, 1000, 1, 1024},  // the height decides: canvas 512, height 1000
      {788, 512, 1, 512},    // exactly two steps
      {200, 100, 1, 256},    // narrower than the inspector column
      {0, 0, 2, 256},        // nothing laid out yet
      {1376, 800, 1.5, 1792} // 1650 → 7 × 256
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " × " + std::to_string(c.height));
    EXPECT_EQ(fitLimit(c.width, c.height, c.scale), c.limit);
  }
}

TEST(DevelopRulesTest, TheRequestCarriesTheRenderRecipeTheLimitRetryAndMode) {
  const Photo p = photo();
  Recipe cropped = exposed(1);
  cropped.left = 0.2;
  cropped.rotation = 1;
  ostrel::Effects vignetted;
  vignetted.vignette = 0.5;
  cropped.setAdjustments(vignetted);
  // An entry names its photo, the recipe it was made on and the edited recipe. Only this one
  // matches both the photo and the bound recipe, so only its exposure of 2 may reach the request;
  // the next two each break one of those matches.
  const DevelopEntry typing{fixtures::samplePhoto(9).id, p.id, cropped, exposed(2)};
  const DevelopEntry stale{fixtures::samplePhoto(9).id, p.id, Recipe(), exposed(3)};
  const DevelopEntry elsewhere{fixtures::samplePhoto(9).id, photo(2).id, cropped, exposed(4)};

  // The recipe and limit are the expected results, the other fields are inputs. An empty limit
  // means the render is not scaled down to the canvas.
  struct Case {
    const char* name;
    std::optional<DevelopEntry> entry;
    bool original, actualPixels, cropping;
    Recipe recipe;
    std::optional<int> limit;
  };
  // In a crop the expected recipe is plain exposed(1): the left edge, the rotation and the
  // vignette are all gone and only the light remains. That row also sets actualPixels, yet keeps
  // 2304, because cropping overrides 100 %.
  const std::vector<Case> cases = {
      {"bound recipe", std::nullopt, false, false, false, cropped, 2304},
      {"100 %", std::nullopt, false, true, false, cropped, std::nullopt},
      {"original", std::nullopt, true, false, false, Recipe(), 2304},
      {"original at 100 %", std::nullopt, true, true, false, Recipe(), std::nullopt},
      {"crop: background, still fitted", std::nullopt, false, true, true, exposed(1), 2304},
      {"typed entry", typing, false, false, false, exposed(2), 2304},
      {"entry made on an older recipe", stale, false, false, false, cropped, 2304},
      {"entry of another photo", elsewhere, false, false, false, cropped, 2304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevelopInputs inputs;
    inputs.photo = p;
    inputs.recipe = cropped;
    inputs.entry = c.entry;
    inputs.original = c.original;
    inputs.actualPixels = c.actualPixels;
    inputs.cropping = c.cropping;
    // A retry other than zero proves the value is carried over, not left at a default.
    inputs.retry = 3;
    inputs.width = 1376;
    inputs.height = 800;
    inputs.displayScale = 2;
    const PreviewRequest made = previewRequest(inputs);
    EXPECT_EQ(made.photo.recipe, c.recipe);
    EXPECT_EQ(made.limit, c.limit);
    EXPECT_EQ(made.retry, 3);
    EXPECT_EQ(made.original, c.original);
    EXPECT_EQ(made.photo.id, p.id);
  }
}

TEST(DevelopRulesTest, CompatibleImagesReadTheSameSourceInTheSameModeRetryAndKind) {
  const PreviewRequest current = request(exposed(1));
  // Each call changes a fresh copy of the current request, so a row differs from it in just the
  // fields its lambda touches.
  const auto with = [&](const std::function<void(PreviewRequest&)>& change) {
    PreviewRequest changed = current;
    change(changed);
    return changed;
  };
  struct Case {
    const char* name;
    PreviewRequest candidate;
    bool compatible;
    bool recipeEdit;
  };
  // A recipe edit needs both a compatible candidate and a different recipe. The retry and
  // full-size rows also change the exposure, yet expect false, since they are not compatible. Two
  // fitted limits, 1280 and 2304, go together, but a fitted and a full-size request do not. The
  // stamp row writes through the optional, so the sample photo must come with a stamp.
  const std::vector<Case> cases = {
      {"same", current, true, false},
      {"older recipe", request(exposed(0.5)), true, true},
      {"other fit limit", request(exposed(1), 1280), true, false},
      {"other photo", with([](PreviewRequest& r) { r.photo.id = photo(2).id; }), false, false},
      {"other path", with([](PreviewRequest& r) { r.photo.path = "/Moved/IMG_1.cr3"; }), false,
       false},
      {"other stamp", with([](PreviewRequest& r) { r.photo.stamp->bytes += 1; }), false, false},
      {"no stamp", with([](PreviewRequest& r) { r.photo.stamp.reset(); }), false, false},
      {"original", request(Recipe(), 2304, 0, true), false, false},
      {"other retry", request(exposed(0.5), 2304, 1), false, false},
      {"full size", request(exposed(0.5), std::nullopt), false, false},
      {"rating only", with([](PreviewRequest& r) { r.photo.rating = 5; }), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compatible(c.candidate, current), c.compatible);
    EXPECT_EQ(isRecipeEdit(c.candidate, current), c.recipeEdit);
  }
}

// The screen's images for one table row.
struct Held {
  std::optional<Preview> preview;
  std::optional<AdjustmentFrame> draft;
  std::optional<AdjustmentFrame> crop;
  std::optional<PreviewFailure> failure;
  std::optional<PreviewRequest> delayed;

  // The setters return a reference to the object they were called on. A chain that starts from a
  // temporary Held() must therefore be copied within the same statement, as the tables do; a
  // reference kept to it would dangle.
  Held& with(Preview value) {
    preview = std::move(value);
    return *this;
  }
  Held& drafted(AdjustmentFrame value) {
    draft = std::move(value);
    return *this;
  }
  Held& cropped(AdjustmentFrame value) {
    crop = std::move(value);
    return *this;
  }
  Held& failed(PreviewFailure value) {
    failure = std::move(value);
    return *this;
  }
  Held& pending(PreviewRequest value) {
    delayed = std::move(value);
    return *this;
  }

  // The draft and the crop frame have the same type, so swapping them in this list would still
  // compile. The display holds pointers that tests read after this call, which is why each Held
  // lives in a named variable or table row meanwhile.
  DevelopDisplay shows(const PreviewRequest& wanted, bool cropping) const {
    return display(wanted, cropping, DevelopImages{preview, draft, crop, failure, delayed});
  }
};

TEST(DevelopRulesTest, WhatShowsWhileTheExactPreviewIsMade) {
  const PreviewRequest wanted = request(exposed(1));
  const PreviewRequest older = request(exposed(0.5));
  // Same light as the wanted request, so only the photo can make its preview unusable.
  const PreviewRequest otherPhoto = [] {
    PreviewRequest r = request(exposed(1));
    r.photo = photo(2);
    r.photo.recipe = exposed(1);
    return r;
  }();
  // Both failures carry the same text and flag and differ only in their request, so whether one is
  // shown must depend on that request.
  const PreviewFailure failed(wanted, QStringLiteral("原片离线或无法读取"), true);
  const PreviewFailure failedBefore(older, QStringLiteral("原片离线或无法读取"), true);

  enum Live { none, draft, bridge };
  struct Case {
    const char* name;
    Held held;
    bool shown;
    Live live;
    bool failure, fallback, loading;
    CanvasContent content; // with no fallback image found
    bool ready;
  };
  // A fallback is wanted exactly when there is neither a usable preview nor a failure of this
  // request. Loading needs a pending request, but an exact preview or a failure ends it. A draft
  // may have any compatible recipe, such as 0.7 against a wanted 1, and needs an inexact preview
  // beneath it; a bridging crop frame must have the wanted recipe itself, and wins over a draft.
  const std::vector<Case> cases = {
      {"nothing yet", {}, false, none, false, true, false, CanvasContent::nothing, false},
      {"slow render", Held().pending(wanted), false, none, false, true, true,
       CanvasContent::loading, false},
      {"exact preview", Held().with(previewOf(wanted)).pending(wanted), true, none, false, false,
       false, CanvasContent::preview, true},
      {"older recipe with its draft", Held().with(previewOf(older)).drafted(frameOf(wanted)), true,
       draft, false, false, false, CanvasContent::preview, true},
      {"a draft of any compatible recipe",
       Held().with(previewOf(older)).drafted(frameOf(request(exposed(0.7)))), true, draft, false,
       false, false, CanvasContent::preview, true},
      {"no draft over the exact preview", Held().with(previewOf(wanted)).drafted(frameOf(older)),
       true, none, false, false, false, CanvasContent::preview, true},
      {"no draft without a preview", Held().drafted(frameOf(wanted)), false, none, false, true,
       false, CanvasContent::nothing, false},
      {"preview of another photo", Held().with(previewOf(otherPhoto)), false, none, false, true,
       false, CanvasContent::nothing, false},
      {"fitted preview while 100 % is wanted",
       Held().with(previewOf(request(exposed(1), std::nullopt))), false, none, false, true, false,
       CanvasContent::nothing, false},
      {"crop frame bridges an applied crop",
       Held().with(previewOf(older)).drafted(frameOf(older)).cropped(frameOf(wanted)), true, bridge,
       false, false, false, CanvasContent::preview, true},
      {"crop frame of another recipe does not",
       Held().with(previewOf(older)).cropped(frameOf(older)), true, none, false, false, false,
       CanvasContent::preview, true},
      {"bridge without a preview", Held().cropped(frameOf(wanted)), false, bridge, false, true,
       false, CanvasContent::nothing, false},
      {"failure of this request", Held().failed(failed).pending(wanted), false, none, true, false,
       false, CanvasContent::failure, false},
      {"failure of an older request is hidden", Held().with(previewOf(older)).failed(failedBefore),
       true, none, false, false, false, CanvasContent::preview, true},
      {"loading over an older preview", Held().with(previewOf(older)).pending(wanted), true, none,
       false, false, true, CanvasContent::preview, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevelopDisplay shown = c.held.shows(wanted, false);
    EXPECT_EQ(shown.shown != nullptr, c.shown);
    // The bridge flag counts only when a live frame exists, so the null check comes first; a live
    // frame without the flag is a draft.
    EXPECT_EQ(shown.live == nullptr ? none : shown.bridge ? bridge : draft, c.live);
    EXPECT_EQ(shown.failure != nullptr, c.failure);
    EXPECT_EQ(shown.wantsFallback, c.fallback);
    EXPECT_EQ(shown.loading, c.loading);
    EXPECT_EQ(canvasContent(shown, false, false), c.content);
    EXPECT_EQ(readyValue(wanted.photo.id, shown).has_value(), c.ready);
    EXPECT_EQ(displayedValue(wanted.photo.id, shown, false).has_value(), c.ready);
    EXPECT_EQ(inspectorUnavailable(false, shown), !c.ready);
    // A true first argument makes the inspector unavailable by itself, even in the rows that are
    // ready.
    EXPECT_TRUE(inspectorUnavailable(true, shown));
    // The canvas draws the live frame in the preview's place.
    if (c.content == CanvasContent::preview) {
      const QImage* drawn = canvasImage(shown);
      ASSERT_NE(drawn, nullptr);
      EXPECT_EQ(drawn->width(), shown.live != nullptr ? 20 : 10);
    }
  }
}

TEST(DevelopRulesTest, AFallbackImageStandsInOnlyWithoutPreviewOrFailure) {
  const PreviewRequest wanted = request(exposed(1));
  // The same held state without a fallback gives loading, as in the slow render row above; an
  // available fallback takes precedence over that.
  const Held waiting = Held().pending(wanted);
  const DevelopDisplay shown = waiting.shows(wanted, false);
  EXPECT_EQ(canvasContent(shown, false, true), CanvasContent::fallback);
  // A fallback makes the photo displayed, but not ready: nothing may be edited on it.
  EXPECT_EQ(displayedValue(wanted.photo.id, shown, true), wanted.photo.id);
  EXPECT_EQ(readyValue(wanted.photo.id, shown), std::nullopt);
  EXPECT_TRUE(updating(shown, true));
  EXPECT_FALSE(updating(shown, false));
  EXPECT_EQ(captureText(wanted.photo, shown), QStringLiteral("CR3"));

  const Held exact = Held().with(previewOf(wanted));
  EXPECT_EQ(captureText(wanted.photo, exact.shows(wanted, false)),
            QStringLiteral("CR3    ISO 100"));
  // The last argument below says a fallback is available, yet nothing counts as displayed: the
  // failure outranks it.
  const Held failedHeld = Held().failed(PreviewFailure(wanted, QStringLiteral("x"), false));
  EXPECT_EQ(displayedValue(wanted.photo.id, failedHeld.shows(wanted, false), true), std::nullopt);
}

TEST(DevelopRulesTest, InACropTheEditorShowsAnImageOfTheCropBackground) {
  Recipe framed = exposed(1);
  framed.left = 0.25;
  framed.setAngle(3);
  // The wanted request has the framing removed, while the next one keeps it. Both have exposure 1,
  // so a preview of the framed recipe can still serve as background; the third, at exposure 2,
  // cannot.
  const PreviewRequest wanted = request(cropBackground(framed));
  const PreviewRequest framedRequest = request(framed);
  const PreviewRequest otherLight = request(exposed(2));

  struct Case {
    const char* name;
    Held held;
    bool editor;
    int width; // of the crop image
    bool cropHistogram;
  };
  // In the last row the crop frame is 20 wide but the editor still draws the 10 wide preview: that
  // frame supplies only the histogram. The width of 0 is not checked, as that row opens no editor.
  const std::vector<Case> cases = {
      {"the framed preview underneath", Held().with(previewOf(framedRequest)), true, 10, false},
      {"its draft", Held().with(previewOf(otherLight)).drafted(frameOf(wanted)), true, 20, false},
      {"another light", Held().with(previewOf(otherLight)), false, 0, false},
      {"the crop's own frame gives the histogram",
       Held().with(previewOf(wanted)).cropped(frameOf(request(framed))), true, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevelopDisplay shown = c.held.shows(wanted, true);
    EXPECT_EQ(canvasContent(shown, true, false) == CanvasContent::cropEditor, c.editor);
    if (c.editor) {
      ASSERT_NE(shown.cropImage, nullptr);
      EXPECT_EQ(shown.cropImage->width(), c.width);
    }
    // No bridge while the crop is open.
    EXPECT_FALSE(shown.bridge);
    ASSERT_NE(shown.histogram, nullptr);
    // Only frameOf sets this mark, so it must be present when the histogram comes from the crop's
    // frame or from a live draft, and absent when it comes from the preview.
    EXPECT_EQ((*shown.histogram)[1][9] == 1, c.cropHistogram || shown.live != nullptr);
  }
}

TEST(DevelopRulesTest, ADraftAt100PercentIsDrawnAtTheSizeOfTheFinishedRender) {
  Recipe framed = exposed(1);
  framed.left = 0.5;
  const PreviewRequest wanted = request(framed, std::nullopt);
  // The preview is uncropped and the draft is only 20 × 2, so the expected size can come from
  // neither image: it is the preview's input size with the draft's crop applied, 4000 × (1 − 0.5)
  // = 2000 wide and the full 3000 high.
  const Held held =
      Held().with(previewOf(request(exposed(1), std::nullopt))).drafted(frameOf(wanted));
  const DevelopDisplay shown = held.shows(wanted, false);
  // Input 4000 × 3000, half the width cropped away.
  EXPECT_EQ(livePixelSize(shown, true), (ostrel::Size{2000, 3000}));
  EXPECT_EQ(livePixelSize(shown, false), std::nullopt);
}

TEST(DevelopRulesTest, TheMaskOverlayShowsOnlyWhileTheMaskIsWantedAndEditable) {
  // This is the one combination that shows the overlay. Each row below flips a single field of it,
  // which proves that every condition can hide the overlay alone.
  const MaskOverlayInputs shown{true, true, false, false, true};
  EXPECT_TRUE(maskOverlayShown(shown));
  const struct {
    const char* name;
    bool MaskOverlayInputs::*field;
    bool value;
  } cases[] = {
      {"toggled off", &MaskOverlayInputs::showMask, false},
      {"section collapsed", &MaskOverlayInputs::maskExpanded, false},
      {"a crop is open", &MaskOverlayInputs::cropping, true},
      {"the original is shown", &MaskOverlayInputs::original, true},
      {"the photo is not ready", &MaskOverlayInputs::ready, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // A new copy per row keeps one flip from carrying into the next.
    MaskOverlayInputs changed = shown;
    changed.*each.field = each.value;
    EXPECT_FALSE(maskOverlayShown(changed));
  }
}

} // namespace
