// The window's sheets on a real workspace: one window-modal dialog per property, every way of
// closing resets it, notices on top, and the notice and keyboard help themselves.

#include "pelorin/library/sheets/LibrarySheets.hpp"

#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/library/sheets/NoticeSheet.hpp"
#include "pelorin/library/sheets/ShortcutSheet.hpp"
#include "pelorin/workspace/ImportRequest.hpp"
#include "pelorin/workspace/PreferencesView.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace libraryharness;
using pelorin::LibraryAction;
using pelorin::LibraryParts;
using pelorin::LibrarySheets;
using Kind = LibrarySheets::Kind;

// Records what the sheet factories were asked for.
struct Asked {
  int accounts = 0;
  std::vector<LibraryAction> actions;
  std::vector<ostrel::Uuid> requests;
};

LibraryParts recordingParts(Asked& asked) {
  LibraryParts parts;
  parts.account = [&asked](pelorin::Workspace&, QWidget* parent) {
    ++asked.accounts;
    return pelorin::placeholderSheet(QStringLiteral("account"), parent);
  };
  parts.action = [&asked](pelorin::Workspace&, LibraryAction action, QWidget* parent) {
    asked.actions.push_back(action);
    return pelorin::placeholderSheet(QStringLiteral("action"), parent);
  };
  parts.importSheet = [&asked](pelorin::Workspace&, const pelorin::ImportRequest& request,
                               QWidget* parent) {
    asked.requests.push_back(request.id);
    return pelorin::placeholderSheet(QStringLiteral("import"), parent);
  };
  return parts;
}

// Each call draws a new random id, so a test keeps the request it raised and compares that id with
// the one the import factory recorded.
pelorin::ImportRequest request() {
  pelorin::ImportRequest made;
  made.id = ostrel::Uuid::random();
  made.files = {"/nowhere/a.jpg"};
  return made;
}

// Waits until the dialog is the active window, as a sheet that just opened is.
bool activeSheet(QDialog* dialog) {
  // The null test comes first because the lookup gives null while no sheet of that kind is up. The
  // wait matters before any key is sent, as keys are meant for the active window.
  return dialog != nullptr && dialog->isVisible() && QTest::qWaitForWindowActive(dialog);
}

class LibrarySheetsTest : public ::testing::Test {
protected:
  // show() runs in the constructor body because `asked` is declared after `scene`: only there are
  // both members constructed and the reference handed to the factories valid.
  LibrarySheetsTest() : scene(2) { scene.show(recordingParts(asked)); }

  // Null when no sheet of this kind is up. Tests ask again after each change instead of keeping
  // the pointer, since the dialog behind a kind can be replaced or deleted.
  QDialog* dialog(Kind kind) const { return scene.view->sheets().dialog(kind); }

  Harness scene;
  Asked asked;
};

TEST_F(LibrarySheetsTest, EachPropertyRaisesItsOwnWindowModalSheetAndEscapeResetsIt) {
  pelorin::Workspace& w = *scene.workspace;
  const pelorin::ImportRequest pending = request();
  // One row per property: `raise` sets it, `raised` reads it back from the workspace, and
  // `isItsSheet` tells whether the right dialog came up.
  struct Case {
    Kind kind;
    std::function<void()> raise;
    std::function<bool()> raised;
    std::function<bool(QDialog*)> isItsSheet;
  };
  // Preferences, shortcuts and notice are recognised by their class. Account, action and request
  // come from the recording factories, so they are recognised by the record, which must hold
  // exactly one entry: a factory run twice for one raise fails here too. The lambdas capture
  // locals by reference and must not leave this function.
  const std::vector<Case> cases{
      {Kind::preferences, [&] { w.setShowPreferences(true); }, [&] { return w.showPreferences(); },
       [](QDialog* d) { return qobject_cast<pelorin::PreferencesView*>(d) != nullptr; }},
      {Kind::shortcuts, [&] { w.setShowShortcuts(true); }, [&] { return w.showShortcuts(); },
       [](QDialog* d) { return qobject_cast<pelorin::ShortcutSheet*>(d) != nullptr; }},
      {Kind::account, [&] { w.setShowAccount(true); }, [&] { return w.showAccount(); },
       [&](QDialog*) { return asked.accounts == 1; }},
      {Kind::action, [&] { w.setAction(LibraryAction::xmp); },
       [&] { return w.action().has_value(); },
       [&](QDialog*) { return asked.actions == std::vector{LibraryAction::xmp}; }},
      {Kind::request, [&] { w.setRequest(pending); }, [&] { return w.request().has_value(); },
       [&](QDialog*) { return asked.requests == std::vector{pending.id}; }},
      {Kind::notice, [&] { w.setNotice(pelorin::Notice::make(QStringLiteral("出错了"))); },
       [&] { return w.notice().has_value(); },
       [](QDialog* d) { return qobject_cast<pelorin::NoticeSheet*>(d) != nullptr; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(static_cast<int>(each.kind));
    each.raise();
    deliver();
    QDialog* sheet = dialog(each.kind);
    // ASSERT and not EXPECT, because the lines below dereference the sheet.
    ASSERT_TRUE(activeSheet(sheet));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), scene.window.get());
    EXPECT_TRUE(each.isItsSheet(sheet));
    EXPECT_FALSE(w.canInteract());
    // The key goes to the native window, so Qt routes it to the focused widget as it does a real
    // press. From here on `sheet` may be deleted; the checks below use fresh lookups only.
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    deliver();
    EXPECT_FALSE(each.raised());
    EXPECT_EQ(dialog(each.kind), nullptr);
    EXPECT_TRUE(w.canInteract());
  }
}

TEST_F(LibrarySheetsTest, TheCloseButtonAndTheSheetsOwnButtonResetToo) {
  pelorin::Workspace& w = *scene.workspace;
  w.setShowAccount(true);
  deliver();
  ASSERT_TRUE(activeSheet(dialog(Kind::account)));
  // close() sends the dialog a close event, as the title bar's button does, so this covers a way
  // out that involves no key and no button of the sheet.
  dialog(Kind::account)->close();
  deliver();
  EXPECT_FALSE(w.showAccount());

  w.setAction(LibraryAction::organize);
  deliver();
  ASSERT_TRUE(activeSheet(dialog(Kind::action)));
  support::click(withText(dialog(Kind::action), QStringLiteral("完成")), QPoint(5, 5));
  deliver();
  EXPECT_FALSE(w.action());
}

TEST_F(LibrarySheetsTest, ANewValueReplacesTheSheetAndClearingElsewhereClosesIt) {
  pelorin::Workspace& w = *scene.workspace;
  w.setAction(LibraryAction::organize);
  deliver();
  // A QPointer turns null when its dialog is deleted, so the old sheet can still be asked about
  // after it has been replaced.
  QPointer<QDialog> first = dialog(Kind::action);
  ASSERT_TRUE(activeSheet(first));
  // The same value again keeps the sheet.
  w.setAction(LibraryAction::organize);
  deliver();
  EXPECT_EQ(dialog(Kind::action), first.data());
  w.setAction(LibraryAction::compare);
  deliver();
  // A second pass, because the checks need both halves of the exchange finished: the old dialog
  // closed and the new one opened.
  deliver();
  // Either outcome passes, deleted or merely hidden; what matters is that the old sheet is no
  // longer on screen.
  EXPECT_FALSE(first && first->isVisible());
  ASSERT_NE(dialog(Kind::action), nullptr);
  // Two entries for three setAction() calls: the repeated organize did not run the factory again.
  EXPECT_EQ(asked.actions, (std::vector{LibraryAction::organize, LibraryAction::compare}));
  // The replaced sheet's closing did not reset the new value.
  EXPECT_EQ(w.action(), LibraryAction::compare);

  QPointer<QDialog> second = dialog(Kind::action);
  w.setAction(std::nullopt);
  deliver();
  deliver();
  // Stricter than the check on `first`: the QPointer is null only once the dialog has really been
  // destroyed.
  EXPECT_FALSE(second);
  EXPECT_EQ(dialog(Kind::action), nullptr);
}

TEST_F(LibrarySheetsTest, ANoticeRaisedOverASheetShowsOnTopAndOutlivesIt) {
  pelorin::Workspace& w = *scene.workspace;
  w.setShowShortcuts(true);
  deliver();
  QDialog* help = dialog(Kind::shortcuts);
  ASSERT_TRUE(activeSheet(help));
  w.setNotice(pelorin::Notice::make(QStringLiteral("无法导出")));
  deliver();
  QPointer<QDialog> notice = dialog(Kind::notice);
  ASSERT_TRUE(activeSheet(notice));
  // The notice is parented to the sheet and not to the window. A window-modal dialog blocks its
  // parent and the windows above that, so this is what puts it in front of the help and blocks
  // both.
  EXPECT_EQ(notice->parentWidget(), help);
  EXPECT_EQ(QApplication::activeWindow(), notice.data());
  EXPECT_EQ(QApplication::activeModalWidget(), notice.data());

  // The sheet below goes away: the notice stays up, now over the window.
  w.setShowShortcuts(false);
  deliver();
  deliver();
  // The dialog under the notice has gone, but that must not count as the user dismissing the
  // notice, which would reset the property.
  ASSERT_TRUE(w.notice());
  // Qt deletes child widgets with their parent, so the earlier notice dialog may have gone with
  // the help sheet. The current one is looked up again and must now hang from the window.
  QDialog* again = dialog(Kind::notice);
  ASSERT_TRUE(activeSheet(again));
  EXPECT_EQ(again->parentWidget(), scene.window.get());
  QTest::keyClick(again->windowHandle(), Qt::Key_Return);
  deliver();
  EXPECT_FALSE(w.notice());
}

TEST_F(LibrarySheetsTest, NoticeDetailsArePlainSelectableTextAndReturnClosesIt) {
  pelorin::Workspace& w = *scene.workspace;
  // Both strings carry markup on purpose. A QLabel left to detect the format would render it, yet
  // text() would return the same string, so the textFormat() checks below are the ones that prove
  // the tags are shown literally.
  w.setNotice(pelorin::Notice::make(QStringLiteral("<i>标题</i>"), QStringLiteral("<b>x</b>")));
  deliver();
  auto* notice = qobject_cast<pelorin::NoticeSheet*>(dialog(Kind::notice));
  ASSERT_TRUE(activeSheet(notice));
  EXPECT_EQ(notice->width(), pelorin::NoticeSheet::sheetWidth);
  EXPECT_EQ(notice->title()->text(), QStringLiteral("<i>标题</i>"));
  EXPECT_EQ(notice->title()->textFormat(), Qt::PlainText);
  ASSERT_NE(notice->details(), nullptr);
  EXPECT_EQ(notice->details()->text(), QStringLiteral("<b>x</b>"));
  EXPECT_EQ(notice->details()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(notice->details()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Being the default button is what lets Return close the notice, as the key press below
  // confirms.
  EXPECT_TRUE(notice->okButton()->isDefault());
  EXPECT_EQ(notice->okButton()->text(), QStringLiteral("好"));
  QTest::keyClick(notice->windowHandle(), Qt::Key_Return);
  deliver();
  EXPECT_FALSE(w.notice());

  // Without details: only the title and "好"; long details scroll within 180.
  w.setNotice(pelorin::Notice::make(QStringLiteral("已完成")));
  deliver();
  notice = qobject_cast<pelorin::NoticeSheet*>(dialog(Kind::notice));
  ASSERT_TRUE(activeSheet(notice));
  // Without details the label and its scroll area are not created at all, so callers must expect
  // null from both.
  EXPECT_EQ(notice->details(), nullptr);
  EXPECT_EQ(notice->detailsArea(), nullptr);
  support::click(notice->okButton(), QPoint(5, 5));
  deliver();
  EXPECT_FALSE(w.notice());
  // Sixty lines, IMG_0 to IMG_59, would have to be 3 pixels high each to fit in 180, so the text
  // surely overflows whatever the font.
  QStringList lines;
  for (int line = 0; line < 60; ++line) {
    lines << QStringLiteral("IMG_%1.jpg · 无法读取原片").arg(line);
  }
  w.setNotice(pelorin::Notice::make(QStringLiteral("60 张失败"), lines.join(QLatin1Char('\n'))));
  deliver();
  notice = qobject_cast<pelorin::NoticeSheet*>(dialog(Kind::notice));
  ASSERT_TRUE(activeSheet(notice));
  EXPECT_LE(notice->detailsArea()->height(), pelorin::NoticeSheet::detailsHeight);
  // The lower bound catches a scroll area that collapses instead of growing up to its limit.
  EXPECT_GT(notice->detailsArea()->height(), 100);
}

// A sheet whose layout gives it its real size only as it shows (a fixed-size layout, content
// that arrives late) is centred on the window by that size, not by the one it had before.
TEST(LibrarySheetsPlacementTest, ASheetIsCentredOnTheWindowByTheSizeItShowsWith) {
  LibraryParts parts;
  parts.action = [](pelorin::Workspace&, LibraryAction, QWidget* parent) -> QDialog* {
    auto* sheet = new QDialog(parent);
    // Deliberately far from the final size. If the sheet were placed for a height of 2400 and then
    // shrank to about 260 with its top left corner fixed, its centre would end up roughly 1070
    // pixels too high.
    sheet->resize(500, 2400);
    auto* column = new QVBoxLayout(sheet);
    // SetFixedSize makes the layout force the dialog to its size hint, which overrides the
    // resize() above once the layout is activated.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new QLabel(QStringLiteral("照片信息"), sheet);
    content->setFixedSize(420, 260);
    column->addWidget(content);
    return sheet;
  };
  Harness scene(2);
  scene.show(std::move(parts));
  scene.workspace->setAction(LibraryAction::info);
  deliver();
  QDialog* sheet = scene.view->sheets().dialog(Kind::action);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  QCoreApplication::processEvents();
  const QRect window = scene.window->frameGeometry();
  EXPECT_TRUE(window.contains(sheet->frameGeometry()));
  // The horizontal and vertical offsets are added together; the 4 pixels leave room for rounding
  // when sizes are odd.
  EXPECT_LE((sheet->frameGeometry().center() - window.center()).manhattanLength(), 4);
  // Content that grows later keeps it centred.
  sheet->findChild<QLabel*>()->setFixedSize(420, 400);
  // The label grows by 140 pixels, so a sheet that kept its top left corner would have its centre
  // 70 pixels lower, well past the tolerance.
  QCoreApplication::processEvents();
  EXPECT_LE((sheet->frameGeometry().center() - window.center()).manhattanLength(), 4);
  scene.workspace->setAction(std::nullopt);
  deliver();
}

// The notice is set before show() and not touched afterwards, so it can appear only if the sheets
// read the current values when they start, besides following later changes.
TEST(LibrarySheetsStartTest, ANoticeRaisedBeforeTheWindowExistedIsShown) {
  Harness scene(1);
  scene.workspace->setNotice(pelorin::Notice::make(QStringLiteral("图库无法更新")));
  deliver();
  scene.show();
  deliver();
  EXPECT_NE(scene.view->sheets().dialog(Kind::notice), nullptr);
}

} // namespace
