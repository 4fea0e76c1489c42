// Crop mode on the develop screen over a real catalog of generated originals: the size read and
// its failure with retry, the editor replacing the canvas, the bar and the inspector column's
// crop panel, the live preview, the grid while straightening, and applying by double-click.

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/DevelopHarness.hpp"
#include "pelorin/develop/DevelopInspector.hpp"
#include "pelorin/develop/crop/CropActions.hpp"
#include "pelorin/develop/crop/CropBar.hpp"
#include "pelorin/develop/crop/CropInspector.hpp"
#include "pelorin/develop/crop/CropOverlay.hpp"
#include "pelorin/develop/crop/CropPainting.hpp"
#include "pelorin/develop/crop/CropSurface.hpp"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace develop;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::CanvasContent;

// Fills the catalog with a single photo of 600 × 400 pixels. The expected sizes in the tests below
// follow from these numbers.
std::vector<Photo> oneJpeg(const std::filesystem::path& folder) {
  return {rampJpeg(folder, 1, 600, 400)};
}

TEST(CropModeTest, EditorReadsTheSizeAndReplacesTheCanvasBarAndInspector) {
  Harness d(oneJpeg);
  ASSERT_TRUE(shown(d));
  const auto session = openCrop(d);
  // Both are checked before the next line dereferences them; without a size the rest of the test
  // would mean nothing.
  ASSERT_TRUE(session && session->inputSize());
  EXPECT_EQ(*session->inputSize(), (ostrel::Size{600, 400}));
  Harness::settle();

  pelorin::CropOverlay* overlay = d.view->cropOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->canvas()->isVisible());
  EXPECT_TRUE(d.view->cropBar()->isVisible());
  EXPECT_EQ(d.view->cropBar()->pixelSize()->text(), QStringLiteral("600 × 400 px"));
  ASSERT_NE(d.view->cropInspector(), nullptr);
  ASSERT_NE(d.view->cropActions(), nullptr);
  EXPECT_TRUE(d.view->cropInspector()->isVisible());
  EXPECT_TRUE(d.view->cropActions()->isVisible());
  EXPECT_TRUE(d.view->cropInspector()->isEnabled());
  EXPECT_TRUE(d.view->cropActions()->applyButton()->isEnabled());

  // A typed margin previews through the session; the bar follows the preview.
  session->preview(ostrel::Uuid::random(), pelorin::Adjustment::left, 0.5);
  // A left margin of 0.5 takes 300 of the 600 pixels in width and leaves the height at 400.
  Harness::settle();
  EXPECT_EQ(d.view->cropBar()->pixelSize()->text(), QStringLiteral("300 × 400 px"));

  // Cancelling leaves the recipe alone and takes the crop views away.
  d.view->cropActions()->cancelButton()->click();
  EXPECT_FALSE(d.w().cropping());
  // Crop mode ends at once, but the overlay goes away later, so the test waits for it. The
  // `overlay` pointer from above must not be used after this.
  ASSERT_TRUE(waitUntil([&] { return d.view->cropOverlay() == nullptr; }));
  EXPECT_EQ(d.view->cropInspector(), nullptr);
  EXPECT_EQ(d.view->cropActions(), nullptr);
  // The bar is hidden but still exists, while the inspector and the actions are gone and their
  // getters return null.
  EXPECT_FALSE(d.view->cropBar()->isVisible());
  EXPECT_EQ(d.current().recipe, Recipe());
}

TEST(CropModeTest, FailedSizeReadShowsTheMessageAndRetryWorksOnceTheFileReturns) {
  Harness d(oneJpeg);
  ASSERT_TRUE(shown(d));
  const std::filesystem::path original = d.current().path;
  const std::filesystem::path aside = original.string() + ".aside";
  // The file has to be away before crop mode opens, because opening it starts the read of the
  // size.
  std::filesystem::rename(original, aside);

  const auto session = openCrop(d, false);
  pelorin::CropOverlay* overlay = d.view->cropOverlay();
  // The read fails in the background, so the failure has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return overlay->failure().has_value(); }));
  EXPECT_EQ(*overlay->failure(), QStringLiteral("原片离线或无法读取"));
  EXPECT_TRUE(overlay->retryButton()->isVisible());
  EXPECT_FALSE(session->inputSize());
  EXPECT_FALSE(d.view->cropBar()->pixelSize()->isVisible());
  EXPECT_FALSE(d.view->cropActions()->applyButton()->isEnabled());
  // Cancelling needs no size, so it remains the way out of crop mode when the photo cannot be
  // read.
  EXPECT_TRUE(d.view->cropActions()->cancelButton()->isEnabled());
  EXPECT_FALSE(d.view->cropInspector()->isEnabled());

  std::filesystem::rename(aside, original);
  overlay->retryButton()->click();
  // This is checked directly after the click and before any waiting, so the message has to go when
  // the new read starts, not when it succeeds.
  EXPECT_FALSE(overlay->failure()) << "a new read hides the old failure";
  ASSERT_TRUE(waitUntil([&] { return session->inputSize().has_value(); }));
  Harness::settle();
  EXPECT_TRUE(overlay->canvas()->isVisible());
  EXPECT_EQ(overlay->retries(), 1);
  EXPECT_TRUE(d.view->cropActions()->applyButton()->isEnabled());
}

TEST(CropModeTest, GridShowsWhileTheAngleChangesAndForAWhileAfter) {
  Harness d(oneJpeg);
  ASSERT_TRUE(shown(d));
  const auto session = openCrop(d);
  ASSERT_TRUE(session && session->inputSize());
  pelorin::CropOverlay* overlay = d.view->cropOverlay();
  EXPECT_FALSE(overlay->turning());

  // Starts from the session's present recipe, so that only the angle differs from one call to the
  // next.
  const auto turnTo = [&](double angle) {
    Recipe recipe = session->recipe();
    recipe.setAngle(angle);
    session->setRecipe(recipe);
    Harness::settle();
  };
  turnTo(1);
  EXPECT_TRUE(overlay->turning());
  EXPECT_TRUE(overlay->canvas()->rotating());
  // The second change comes 0.3 s after the first. The check 0.5 s later is 0.8 s after the first
  // change, so it fails if the second one does not restart the count; 60 ms more makes 0.56 s,
  // just past the 0.55 s.
  d.h.clock->advance(300ms);
  turnTo(2);
  d.h.clock->advance(500ms);
  EXPECT_TRUE(overlay->turning()) << "0.55 s count from the last change";
  d.h.clock->advance(60ms);
  EXPECT_FALSE(overlay->turning());
  EXPECT_FALSE(overlay->canvas()->rotating());

  // Other changes leave the guides alone.
  Recipe framed = session->recipe();
  // A margin is changed while the angle stays at 2°, so the guides must not come back.
  framed.left = 0.1;
  session->setRecipe(framed);
  Harness::settle();
  EXPECT_FALSE(overlay->turning());
}

TEST(CropModeTest, LivePreviewFollowsEveryProposedRecipeAt2048Pixels) {
  Harness d(oneJpeg);
  ASSERT_TRUE(shown(d));
  const auto session = openCrop(d);
  ASSERT_TRUE(session && session->inputSize());
  pelorin::AdjustmentPreview& live = d.loader().cropPreview();
  // Frames arrive in the background, so this waits for one made for exactly this recipe. Frames of
  // earlier recipes may come first and do not count, and there may be no frame at all yet.
  const auto shows = [&](const Recipe& recipe) {
    return waitUntil([&] {
      return live.frame() && live.frame()->request.photo.recipe == recipe &&
             live.frame()->request.limit == 2048;
    });
  };
  EXPECT_TRUE(shows(session->proposed())) << "the first frame once the size is known";
  Recipe framed = session->recipe();
  framed.top = 0.2;
  // The effects are edited as a copy, so they have to be written back with setAdjustments().
  // Changing a margin and an effect together shows that both reach the preview.
  ostrel::Effects effects = framed.adjustments();
  effects.vignette = 0.5;
  framed.setAdjustments(effects);
  session->setRecipe(framed);
  Harness::settle();
  EXPECT_TRUE(shows(framed));
}

TEST(CropModeTest, DraggingPansAndADoubleClickInsideAppliesOneUndoStep) {
  Harness d(oneJpeg);
  ASSERT_TRUE(shown(d));
  const auto session = openCrop(d);
  ASSERT_TRUE(session && session->inputSize());
  Harness::settle();
  Recipe framed = session->recipe();
  // A quarter cut from each side leaves picture all round the box; a box over the whole picture
  // would have nowhere to pan.
  framed.left = framed.right = framed.top = framed.bottom = 0.25;
  session->setRecipe(framed);
  Harness::settle();

  pelorin::CropSurface* canvas = d.view->cropOverlay()->canvas();
  const QRectF box = pelorin::CropPainting::boxOf(*canvas->viewport());
  const QPoint centre = box.center().toPoint();
  // The count is taken after settle(), so that renders caused by the new margins are not blamed on
  // the drag.
  const std::size_t renders = d.worker.count();
  support::press(canvas, centre);
  // The move is purely sideways, which is why the top margin can be compared with exactly 0.25 at
  // the end.
  support::move(canvas, centre + QPoint(40, 0));
  support::release(canvas, centre + QPoint(40, 0));
  Harness::settle();
  EXPECT_EQ(d.worker.count(), renders) << "the picture under the box is not rendered again";
  EXPECT_LT(session->recipe().left, 0.25) << "the picture moved right under the box";
  const Recipe panned = session->recipe();

  support::doubleClick(canvas, centre);
  EXPECT_FALSE(d.w().cropping());
  // The session's recipe changed twice, by the margins and by the pan, yet the history gets a
  // single entry when the crop is applied.
  ASSERT_EQ(d.w().history().past.size(), 1u);
  EXPECT_EQ(d.current().recipe.left, panned.left);
  EXPECT_EQ(d.current().recipe.top, 0.25);
}

} // namespace
