// The crop panel: ratio titles for portrait boxes, the lock and flip buttons, the quarter turns,
// the margins group, and the panel's availability.

#include "pelorin/develop/crop/CropInspector.hpp"

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/AdjustmentSlider.hpp"
#include "pelorin/develop/crop/CropChoice.hpp"
#include "pelorin/develop/crop/CropSurface.hpp"
#include "support/WindowInput.hpp"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using ostrel::Recipe;
using pelorin::CropAspect;
using pelorin::CropInspector;
using pelorin::CropSession;

// Passing std::nullopt for `size` gives a session that does not know the photo's size yet, which
// the title and availability tests need. The default is a landscape photo, 4 × 3.
std::shared_ptr<CropSession> session(const Recipe& recipe = Recipe(),
                                     std::optional<ostrel::Size> size = ostrel::Size{4000, 3000}) {
  ostrel::Photo photo;
  photo.recipe = recipe;
  auto made = std::make_shared<CropSession>(photo);
  made->setInputSize(size);
  return made;
}

QImage picture() {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

// Runs the events already posted, without starting an event loop. The tests call it between a
// change of the session and a check on the panel, so that queued updates are done by then.
void deliver() {
  QCoreApplication::sendPostedEvents();
}

TEST(CropInspectorTest, RatioTitlesReadPortraitForAPortraitBox) {
  // 0.3 cut from both sides leaves 0.4 of 4000, so the box is 1600 wide and still 3000 high:
  // portrait, although the photo itself is landscape.
  Recipe portrait;
  portrait.left = 0.3;
  portrait.right = 0.3; // 1600 × 3000
  const auto tall = session(portrait);
  const auto wide = session();
  // Each entry holds the title for the landscape box first and for the portrait box second. The
  // free, original, square and current titles name no direction, so both of theirs are equal.
  const std::vector<std::pair<CropAspect, std::pair<QString, QString>>> cases{
      {CropAspect::free, {"自由", "自由"}},       {CropAspect::original, {"原始比例", "原始比例"}},
      {CropAspect::square, {"1 × 1", "1 × 1"}},   {CropAspect::classic, {"3 × 2", "2 × 3"}},
      {CropAspect::standard, {"4 × 3", "3 × 4"}}, {CropAspect::print, {"5 × 4", "4 × 5"}},
      {CropAspect::wide, {"16 × 9", "9 × 16"}},   {CropAspect::current, {"当前比例", "当前比例"}}};
  for (const auto& [aspect, titles] : cases) {
    EXPECT_EQ(CropInspector::aspectTitle(aspect, *wide), titles.first);
    EXPECT_EQ(CropInspector::aspectTitle(aspect, *tall), titles.second);
  }
  // Without a known size the titles stay as they are.
  EXPECT_EQ(CropInspector::aspectTitle(CropAspect::classic, *session(portrait, std::nullopt)),
            QStringLiteral("3 × 2"));

  CropInspector panel;
  panel.setSession(tall);
  // Position 3 in the picker is the classic ratio, counted from 0 in the order of the cases above.
  // The later tests pick ratios by the same positions.
  EXPECT_EQ(panel.aspectPicker()->titles().value(3), QStringLiteral("2 × 3"));
}

TEST(CropInspectorTest, FourTurnsEitherWayGiveTheRecipeBack) {
  Recipe start;
  // The four margins all differ, so a turn that moved one of them to the wrong side could not pass
  // by chance.
  start.left = 0.1;
  start.right = 0.2;
  start.top = 0.05;
  start.bottom = 0.3;
  start.setAngle(4);
  Recipe left = start;
  Recipe right = start;
  for (int turn = 0; turn < 4; ++turn) {
    left = CropInspector::turnedLeft(left);
    right = CropInspector::turnedRight(right);
    if (turn == 0) {
      // A left turn from 0 wraps round to 3 instead of going to -1.
      EXPECT_EQ(left.rotation, 3);
      EXPECT_EQ(right.rotation, 1);
      // The crop stays on the same part of the picture.
      EXPECT_EQ(right.left, start.bottom);
      // Turning right carries the bottom edge to the left and the left edge to the top, so the
      // margins become left 0.3 and top 0.1.
      EXPECT_EQ(right.top, start.left);
      // Turning left carries the top edge to the left and the right edge to the top, so the
      // margins become left 0.05 and top 0.2.
      EXPECT_EQ(left.left, start.top);
      EXPECT_EQ(left.top, start.right);
      // Whole recipes are compared, so the angle of 4° has to survive the turns along with the
      // margins and the rotation.
      EXPECT_EQ(CropInspector::turnedLeft(right), start);
    }
  }
  EXPECT_EQ(left, start);
  EXPECT_EQ(right, start);

  // Through the buttons: each turn is one change of the session's recipe.
  const auto open = session(start);
  CropInspector panel;
  panel.setSession(open);
  // The panel is enabled only once it has both a size and a picture, and click() does nothing on a
  // disabled button, so the turns below depend on this call.
  panel.setImage(picture());
  for (int turn = 0; turn < 4; ++turn) {
    panel.rightButton()->click();
    deliver();
    if (turn == 0) {
      EXPECT_EQ(panel.turnText()->text(), QStringLiteral("90°"));
    }
  }
  EXPECT_EQ(open->recipe(), start);
  // The fourth turn brings the text back to 0° and not on to 360°.
  EXPECT_EQ(panel.turnText()->text(), QStringLiteral("0°"));
}

TEST(CropInspectorTest, LockFlipAndLevelButtonsActOnTheSession) {
  const auto open = session();
  CropInspector panel;
  panel.setSession(open);
  // Without a picture the panel would stay disabled and the clicks below would have no effect.
  panel.setImage(picture());
  EXPECT_EQ(panel.lockButton()->toolTip(), QStringLiteral("锁定比例"));
  panel.lockButton()->click();
  deliver();
  EXPECT_EQ(open->aspect(), CropAspect::current);
  EXPECT_EQ(panel.lockButton()->toolTip(), QStringLiteral("解锁比例"));
  // Locking selects the last entry of the picker, the current ratio, so the picker and the lock
  // button show the same state.
  EXPECT_EQ(panel.aspectPicker()->current(), 7);
  panel.lockButton()->click();
  deliver();
  EXPECT_EQ(open->aspect(), CropAspect::free);

  // Emitting the picker's signal stands in for a choice made in it; the number is the position in
  // the list of titles.
  Q_EMIT panel.aspectPicker()->picked(2); // 1 × 1
  deliver();
  EXPECT_EQ(open->aspect(), CropAspect::square);
  // Swapping the sides of a square changes nothing, so there is nothing to flip.
  EXPECT_FALSE(panel.flipButton()->isEnabled());
  Q_EMIT panel.aspectPicker()->picked(3); // 3 × 2
  deliver();
  EXPECT_TRUE(panel.flipButton()->isEnabled());
  panel.flipButton()->click();
  deliver();
  // The frame is worked out from the recipe and the photo's size, so this checks the crop itself
  // and not just the title that the panel shows.
  const ostrel::Rect flipped = ostrel::CropGeometry({4000, 3000}, open->recipe()).frame;
  EXPECT_GT(flipped.height(), flipped.width());
  EXPECT_EQ(panel.aspectPicker()->titles().value(3), QStringLiteral("2 × 3"));

  // No deliver() is needed here: the flag is read from the session, which the click changes
  // directly.
  panel.levelButton()->click();
  EXPECT_TRUE(open->leveling());
  panel.levelButton()->click();
  EXPECT_FALSE(open->leveling());
}

TEST(CropInspectorTest, MarginsPassTheSessionsConstraintsAndTheirGroupCollapses) {
  const auto open = session();
  // isVisible() is true only when the ancestors are shown too, so this test puts the panel in an
  // open window.
  support::TestWindow window({276, 600});
  // The window is the parent and deletes the inspector, which is why it is made with `new` and
  // never deleted here.
  auto* inspector = new CropInspector(&window);
  CropInspector& panel = *inspector;
  panel.setSession(open);
  panel.setImage(picture());
  panel.resize(276, 600);
  ASSERT_TRUE(window.open());
  EXPECT_FALSE(panel.margins()->isVisible()) << "collapsed when the panel is made";
  panel.marginsToggle()->click();
  EXPECT_TRUE(panel.margins()->isVisible());
  EXPECT_EQ(panel.marginsToggle()->accessibleDescription(), QStringLiteral("已展开"));

  Recipe right = open->recipe();
  // With 0.3 gone on the right, a left margin of 0.7 would leave no width at all. The result of
  // 0.68 keeps 0.02 of the width: 1 - 0.3 - 0.68.
  right.right = 0.3;
  open->setRecipe(right);
  // The left margin's row writes through the session's constraint: 0.7 is cut to 0.68.
  pelorin::AdjustmentRow* leftRow = panel.row(pelorin::Adjustment::left);
  ASSERT_NE(leftRow, nullptr);
  leftRow->slider()->adjust(0.7);
  // The tolerance allows for rounding, as these decimal fractions have no exact binary form.
  EXPECT_NEAR(open->recipe().left, 0.68, 1e-12);

  panel.marginsToggle()->click();
  EXPECT_FALSE(panel.margins()->isVisible());
  EXPECT_NEAR(open->recipe().left, 0.68, 1e-12) << "collapsing changes no value";
}

TEST(CropInspectorTest, PanelIsDisabledUntilTheSizeAndPictureAreThere) {
  const auto open = session(Recipe(), std::nullopt);
  CropInspector panel;
  panel.setSession(open);
  EXPECT_FALSE(panel.isEnabled());
  // The panel is never shown in this test, so isVisible() would be false in any case.
  // isVisibleTo() asks whether the preview would appear if the panel did.
  EXPECT_FALSE(panel.preview()->isVisibleTo(&panel));
  open->setInputSize(ostrel::Size{4000, 3000});
  deliver();
  EXPECT_FALSE(panel.isEnabled()) << "still no picture";
  panel.setImage(picture());
  // This is checked without deliver(), so setImage() has to enable the panel before it returns.
  EXPECT_TRUE(panel.isEnabled());
  EXPECT_TRUE(panel.preview()->isVisibleTo(&panel));
}

TEST(CropInspectorTest, TurnTextFollowsTheCommittedRecipeNotAPreview) {
  const auto open = session();
  CropInspector panel;
  panel.setSession(open);
  panel.setImage(picture());
  Recipe turned = open->recipe();
  turned.rotation = 1;
  open->setRecipe(turned);
  deliver();
  // The preview proposes an angle of 10° on top of the committed quarter turn. The text has to
  // stay at 90°, since the preview is not part of the session's recipe.
  open->preview(ostrel::Uuid::random(), pelorin::Adjustment::angle, 10);
  deliver();
  EXPECT_EQ(panel.turnText()->text(), QStringLiteral("90°"));
}

} // namespace
