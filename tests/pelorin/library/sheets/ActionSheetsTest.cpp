// The routing of the library commands in a real window over a real catalog: every action raises
// a sheet while it holds, and photo information without a photo ends at once.

#include "pelorin/library/sheets/ActionSheets.hpp"

#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"
#include "pelorin/library/sheets/OfflineReaderSheet.hpp"
#include "pelorin/library/sheets/OrganizeSheet.hpp"
#include "pelorin/tools/CommandSheet.hpp"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace {

using namespace libraryharness;
using pelorin::LibraryAction;
using Kind = pelorin::LibrarySheets::Kind;

pelorin::LibraryParts actionParts() {
  pelorin::LibraryParts parts;
  pelorin::useActionSheets(parts);
  return parts;
}

TEST(ActionSheetsTest, EveryActionRaisesItsSheetAndEscapeClosesIt) {
  Harness scene(3);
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
    // Every command sheet but the upload (not built in) and the offline previews.
    EXPECT_EQ(qobject_cast<pelorin::CommandSheet*>(sheet) != nullptr,
              action != LibraryAction::upload && action != LibraryAction::offline);
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    deliver();
    EXPECT_FALSE(w.action());
    EXPECT_EQ(scene.view->sheets().dialog(Kind::action), nullptr);
  }
}

TEST(ActionSheetsTest, InformationWithoutACurrentPhotoEndsTheCommandAtOnce) {
  Harness scene(2);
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
