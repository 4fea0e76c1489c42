// The routing of the library commands in a real window over a real catalog: every action raises
// a sheet while it holds, and photo information without a photo ends at once.

#include "pelorin/library/ActionSheets.hpp"

#include "LibraryScene.hpp"
#include "pelorin/library/LibrarySheets.hpp"
#include "pelorin/library/OfflineReaderSheet.hpp"
#include "pelorin/tools/CommandSheet.hpp"

#include <gtest/gtest.h>

namespace {

using namespace libraryscene;
using pelorin::LibraryAction;
using Kind = pelorin::LibrarySheets::Kind;

pelorin::LibraryParts actionParts() {
  pelorin::LibraryParts parts;
  pelorin::useActionSheets(parts);
  return parts;
}

TEST(ActionSheetsTest, EveryActionRaisesItsSheetAndEscapeClosesIt) {
  Scene scene(3);
  scene.show(actionParts());
  pelorin::Workspace& w = *scene.workspace;
  for (const LibraryAction action : pelorin::allLibraryActions) {
    SCOPED_TRACE(static_cast<int>(action));
    w.setAction(action);
    deliver();
    QDialog* sheet = scene.view->sheets().dialog(Kind::action);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_EQ(qobject_cast<pelorin::OfflineReaderSheet*>(sheet) != nullptr,
              action == LibraryAction::offline);
    // The tools: duplicates, compare, photo information and XMP sidecars.
    EXPECT_EQ(qobject_cast<pelorin::CommandSheet*>(sheet) != nullptr,
              action == LibraryAction::duplicates || action == LibraryAction::compare ||
                  action == LibraryAction::info || action == LibraryAction::xmp);
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    deliver();
    EXPECT_FALSE(w.action());
    EXPECT_EQ(scene.view->sheets().dialog(Kind::action), nullptr);
  }
}

TEST(ActionSheetsTest, InformationWithoutACurrentPhotoEndsTheCommandAtOnce) {
  Scene scene(2);
  scene.show(actionParts());
  pelorin::Workspace& w = *scene.workspace;
  ostrel::Selection hidden = w.selection();
  hidden.query = "no photo is called this";
  w.setSelection(hidden);
  w.refresh();
  deliver();
  ASSERT_EQ(w.current(), nullptr);
  w.setAction(LibraryAction::info);
  deliver();
  EXPECT_FALSE(w.action());
  EXPECT_EQ(scene.view->sheets().dialog(Kind::action), nullptr);
  EXPECT_TRUE(w.canInteract());
}

} // namespace
