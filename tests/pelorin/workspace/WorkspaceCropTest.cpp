// Opening, guarding and closing a crop on a real catalog with real originals: who may open one,
// what moving to another photo does to it, and what applying it commits, undoes and drops.

#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::CropSession;
using pelorin::Workspace;

// A started workspace over three real JPEG originals, the first focused on the develop page
// with its preview ready.
struct CropHarness : OriginalsHarness {
  CropHarness() : OriginalsHarness(3) {
    click(w(), 0);
    w().setDeveloping(true);
    w().setReadyID(w().selection().focus());
  }

  // Opens a crop and frames it: the image size known, a quarter turn, an angle and insets.
  std::shared_ptr<CropSession> framedCrop() const {
    w().beginCrop();
    std::shared_ptr<CropSession> session = w().cropping();
    EXPECT_TRUE(session);
    if (!session) {
      return session;
    }
    session->setInputSize(ostrel::Size{16, 12});
    Recipe framed = session->recipe();
    framed.rotation = 1;
    framed.setAngle(2.5);
    framed.left = 0.1;
    framed.top = 0.2;
    session->setRecipe(framed);
    return session;
  }
};

TEST(WorkspaceCropTest, ACropOpensOnlyOnTheEditableDevelopedPhoto) {
  const CropHarness d;
  struct Case {
    const char* name;
    std::function<void(Workspace&)> arrange;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"ready", [](Workspace&) {}, true},
      {"not developing", [](Workspace& w) { w.setDeveloping(false); }, false},
      {"preview not ready", [](Workspace& w) { w.setReadyID(std::nullopt); }, false},
      {"original shown", [](Workspace& w) { w.setOriginal(true); }, false},
      {"sheet open", [](Workspace& w) { w.setAction(pelorin::LibraryAction::info); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.w().setDeveloping(true);
    d.w().setReadyID(d.w().selection().focus());
    c.arrange(d.w());
    d.w().beginCrop();
    EXPECT_EQ(d.w().cropping() != nullptr, c.opens);
    if (d.w().cropping()) {
      EXPECT_EQ(d.w().cropping()->photo(), d.originals[0]);
    }
    d.w().setCropping(nullptr);
    d.w().setAction(std::nullopt);
    d.w().setOriginal(false);
  }

  // A second begin keeps the open session.
  d.w().beginCrop();
  const std::shared_ptr<CropSession> first = d.w().cropping();
  d.w().beginCrop();
  EXPECT_EQ(d.w().cropping(), first);
}

TEST(WorkspaceCropTest, ApplyingCommitsOnlyTheCropAsOneUndoStepOfItsOwn) {
  const CropHarness d;
  // A slider step just before: the crop must not merge into its entry.
  pelorin::Binding<Recipe> binding = d.w().photoBinding();
  Recipe edited = binding.get();
  edited.contrast = 0.3;
  binding.set(edited);
  ASSERT_EQ(d.w().history().past.size(), 1u);

  const std::shared_ptr<CropSession> session = d.framedCrop();
  // The session's other values are not the photo's: only the crop panel is committed.
  Recipe sessionRecipe = session->recipe();
  sessionRecipe.exposure = 2;
  session->setRecipe(sessionRecipe);
  d.w().finishCrop(session, true);

  EXPECT_EQ(d.w().cropping(), nullptr);
  ASSERT_EQ(d.w().history().past.size(), 2u);
  EXPECT_EQ(d.w().history().past.back().name, "显影调整");
  Recipe expected = Recipe();
  expected.contrast = 0.3;
  expected.rotation = 1;
  expected.setAngle(2.5);
  expected.left = 0.1;
  expected.top = 0.2;
  EXPECT_EQ(d.shown(0).recipe, expected);
  EXPECT_EQ(d.stored(0).recipe, expected);

  // One undo takes the whole crop back, and only the crop.
  d.w().moveHistory(false);
  Recipe contrastOnly = Recipe();
  contrastOnly.contrast = 0.3;
  EXPECT_EQ(d.shown(0).recipe, contrastOnly);
}

TEST(WorkspaceCropTest, ClosingKeepsDropsOrIgnores) {
  const CropHarness d;
  // Without the image size, an apply leaves the session open.
  d.w().beginCrop();
  const std::shared_ptr<CropSession> unsized = d.w().cropping();
  d.w().finishCrop(unsized, true);
  EXPECT_EQ(d.w().cropping(), unsized);

  // Another session than the open one changes nothing.
  const auto stranger = std::make_shared<CropSession>(d.originals[0]);
  stranger->setInputSize(ostrel::Size{16, 12});
  d.w().finishCrop(stranger, true);
  d.w().finishCrop(stranger, false);
  EXPECT_EQ(d.w().cropping(), unsized);

  // Closing without applying drops the crop; the caller may pass the field itself.
  d.w().finishCrop(d.w().cropping(), false);
  EXPECT_EQ(d.w().cropping(), nullptr);
  EXPECT_TRUE(d.w().history().past.empty());
  EXPECT_EQ(d.shown(0).recipe, Recipe());
}

TEST(WorkspaceCropTest, ACropOfARelinkedOriginalIsDropped) {
  const CropHarness d;
  const std::shared_ptr<CropSession> session = d.framedCrop();
  // Meanwhile the record is pointed at another file (a relink): other path and stamp.
  Photo relinked = d.shown(0);
  const std::filesystem::path moved = d.h.dir / "Moved.jpg";
  std::filesystem::copy_file(relinked.path, moved);
  relinked.path = moved.string();
  relinked.stamp = ostrel::Stamp::of(moved);
  d.w().apply({relinked}, true, false);

  d.w().finishCrop(session, true);
  EXPECT_EQ(d.w().cropping(), nullptr);
  EXPECT_TRUE(d.w().history().past.empty());
  EXPECT_EQ(d.shown(0).recipe, Recipe());
  EXPECT_EQ(d.stored(0).recipe, Recipe());
}

TEST(WorkspaceCropTest, MovingToAnotherPhotoAppliesTheCropFirst) {
  const CropHarness d;
  // Nothing open: any visible position passes the gate, none outside.
  EXPECT_TRUE(d.w().prepareToSelectPhoto(1));
  EXPECT_FALSE(d.w().prepareToSelectPhoto(-1));
  EXPECT_FALSE(d.w().prepareToSelectPhoto(3));

  const std::shared_ptr<CropSession> session = d.framedCrop();
  // The cropped photo's own position: the crop stays open.
  EXPECT_FALSE(d.w().prepareToSelectPhoto(0));
  EXPECT_EQ(d.w().cropping(), session);
  // Outside the visible photos: nothing happens.
  EXPECT_FALSE(d.w().prepareToSelectPhoto(7));
  EXPECT_EQ(d.w().cropping(), session);
  // While the workspace cannot interact: nothing happens either.
  d.w().setShowShortcuts(true);
  EXPECT_FALSE(d.w().prepareToSelectPhoto(1));
  EXPECT_EQ(d.w().cropping(), session);
  d.w().setShowShortcuts(false);

  // Another photo: the crop is applied and the gate answers.
  EXPECT_TRUE(d.w().prepareToSelectPhoto(1));
  EXPECT_EQ(d.w().cropping(), nullptr);
  EXPECT_EQ(d.shown(0).recipe.left, 0.1);
  EXPECT_EQ(d.w().history().past.size(), 1u);
}

} // namespace
