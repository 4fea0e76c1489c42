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

// Drives the library commands only through the workspace's action: setting it has to raise a
// dialog of the right class, and ending the dialog has to clear it again. useActionSheets() fills
// the parts the window is built with, so each scene here uses the application's own routing. After
// a change, deliver() runs before the sheet is looked up. The last test uses the same path to save
// pictures instead of checking behaviour.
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
    // The Escape further down goes to the sheet's window, so the sheet has to be the active window
    // before the key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // qobject_cast gives null for another class, so the comparison checks both directions: offline
    // must raise this sheet and no other action may.
    EXPECT_EQ(qobject_cast<pelorin::OfflineReaderSheet*>(sheet) != nullptr,
              action == LibraryAction::offline);
    // Every command sheet but the upload (not built in) and the offline previews.
    EXPECT_EQ(qobject_cast<pelorin::CommandSheet*>(sheet) != nullptr,
              action != LibraryAction::upload && action != LibraryAction::offline);
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    deliver();
    // Both ends have to agree: the workspace holds no action and the window holds no dialog. The
    // next round also relies on this to start clean.
    EXPECT_FALSE(w.action());
    EXPECT_EQ(scene.view->sheets().dialog(Kind::action), nullptr);
  }
}

TEST(ActionSheetsTest, InformationWithoutACurrentPhotoEndsTheCommandAtOnce) {
  Harness scene(2);
  scene.show(actionParts());
  pelorin::Workspace& w = *scene.workspace;
  // The selection is copied, changed and set back as a whole. The query matches neither photo, and
  // the assertion on current() below confirms that before the command is tried.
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
  // A command that ended without a sheet must not leave the workspace blocked.
  EXPECT_TRUE(w.canInteract());
}

// Draws the four own sheets, alone and over the window, for a person to look at: set
// PELORIN_SHEET_SHOT to a folder.
TEST(ActionSheetsPictures, OwnSheets) {
  const QString folder = qEnvironmentVariable("PELORIN_SHEET_SHOT");
  if (folder.isEmpty()) {
    GTEST_SKIP() << "PELORIN_SHEET_SHOT is not set";
  }
  QDir().mkpath(folder);
  // A fixed style and palette keep the pictures from depending on the desktop's theme.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(pelorin::Palette::application());
  Harness scene(14);
  scene.show(actionParts(), QSize(1200, 760));
  pelorin::Workspace& w = *scene.workspace;
  ostrel::Selection all = w.selection();
  all.selectAll();
  w.setSelection(all);
  // All 14 photos get two keywords, then one photo alone gets a rating and a third, so the sheets
  // have both shared and differing values to draw.
  w.organize("Alps", {"雪山", "日出"}, false);
  deliver();
  ostrel::Selection one = w.selection();
  one.select(2, false, false);
  w.setSelection(one);
  w.edit({}, [](ostrel::Photo& photo) { photo.rating = 4; });
  w.organize("", {"夜景"}, false);
  w.setSelection(all);
  deliver();
  // A failed assertion leaves only this lambda, so the remaining pictures are still attempted.
  const auto shoot = [&](LibraryAction action, const QString& name,
                         const std::function<void(QDialog*)>& prepare = {}) {
    w.setAction(action);
    deliver();
    QDialog* sheet = scene.view->sheets().dialog(Kind::action);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    if (prepare) {
      prepare(sheet);
    }
    deliver();
    sheet->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    // The sheet is a window of its own and missing from this grab, so it is painted in afterwards:
    // the window is dimmed by black at 90 of 255, then the sheet goes 40 pixels from the top,
    // centred across.
    QImage picture = scene.window->grab().toImage();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    const QImage over = sheet->grab().toImage();
    painter.drawImage(QPoint((picture.width() - over.width()) / 2, 40), over);
    painter.end();
    picture.save(folder + QLatin1Char('/') + name + QStringLiteral("-window.png"));
    // Ending the command lets the next call raise a fresh sheet, which matters for export, shot
    // twice in a row.
    w.setAction(std::nullopt);
    deliver();
  };
  shoot(LibraryAction::export_, QStringLiteral("export"));
  shoot(LibraryAction::export_, QStringLiteral("export-refused"), [](QDialog* sheet) {
    auto* edge = sheet->findChild<QComboBox*>(QStringLiteral("edge"));
    edge->setCurrentIndex(edge->count() - 1);
    auto* custom = sheet->findChild<QLineEdit*>(QStringLiteral("customEdge"));
    custom->setText(QStringLiteral("70000"));
    // setText() does not emit textEdited, which Qt keeps for user edits, so the signal is sent by
    // hand. 70000 lies above the limit of 65535 and shows the refusal.
    Q_EMIT custom->textEdited(custom->text());
    auto* prefix = sheet->findChild<QLineEdit*>(QStringLiteral("prefix"));
    prefix->setText(QStringLiteral(".trip"));
    Q_EMIT prefix->textEdited(prefix->text());
  });
  shoot(LibraryAction::organize, QStringLiteral("organize"), [](QDialog* sheet) {
    sheet->findChild<QLineEdit*>(QStringLiteral("keyword"))->setText(QStringLiteral("风景, 旅行"));
  });
  shoot(LibraryAction::remove, QStringLiteral("remove"));
  shoot(LibraryAction::history, QStringLiteral("history"));
}

} // namespace
