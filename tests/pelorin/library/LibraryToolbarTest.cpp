// The window toolbar over a real workspace: what each page shows, the enable table, the actions
// and that no button takes the keyboard focus.

#include "pelorin/library/LibraryToolbar.hpp"

#include "LibraryHarness.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace libraryharness;
using pelorin::DeskPage;
using pelorin::LibraryAction;
using pelorin::LibraryToolbar;

// The tests refer to these titles by position, so the list must keep the order of the menu. Index
// 1 is comparing, 3 the duplicates search and 5 the history; an item added or moved in the menu
// shifts the numbers used in the enable table below.
const QStringList organizeItems{
    QStringLiteral("集合与关键词…"),      QStringLiteral("对比选片…"),
    QStringLiteral("读取 XMP 侧车文件…"), QStringLiteral("查找重复、相似与连拍…"),
    QStringLiteral("原片与离线预览"),     QStringLiteral("编辑历史…"),
    QStringLiteral("从图库移除…")};

// The organize items that are enabled, in menu order.
QStringList enabledItems(const LibraryToolbar& toolbar) {
  // actions() gives only the menu's direct entries, so the items behind "原片与离线预览" are not listed
  // and that entry counts once, under its own title. Separators are actions as well and have to be
  // left out by hand.
  QStringList enabled;
  for (QAction* action : toolbar.organizeMenu()->actions()) {
    if (!action->isSeparator() && action->isEnabled()) {
      enabled << action->text();
    }
  }
  return enabled;
}

// The first click is plain and starts a new selection; the later ones pass true so that the set
// grows. For example {0, 1} ends with two photos selected. The list must not be empty, because
// front() is called without a check.
void select(pelorin::Workspace& workspace, std::vector<std::ptrdiff_t> positions) {
  harness::click(workspace, positions.front());
  for (std::size_t index = 1; index < positions.size(); ++index) {
    harness::click(workspace, positions[index], true);
  }
}

TEST(LibraryToolbarTest, TheLibraryPageHasEveryControlOtherPagesOnlySidebarAndBack) {
  Harness scene(3);
  scene.show();
  LibraryToolbar& bar = scene.toolbar();
  EXPECT_EQ(scene.window->toolBarArea(&bar), Qt::TopToolBarArea);
  // isVisible() is true only when every parent is shown as well, so these checks need the show()
  // above.
  for (QWidget* control : std::initializer_list<QWidget*>{bar.sidebarButton(), bar.importButton(),
                                                          bar.viewPicker(), bar.organizeButton(),
                                                          bar.uploadButton(), bar.exportButton()}) {
    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
  }
  EXPECT_FALSE(bar.backButton()->isVisible());
  // The expected tips take their key text from Shortcut, so they follow a changed key. What is
  // fixed here is the wording and the two spaces before the keys.
  EXPECT_EQ(bar.sidebarButton()->toolTip(),
            QStringLiteral("切换侧栏  ") + pelorin::Shortcut::legend(pelorin::Shortcut::sidebar));
  EXPECT_EQ(bar.exportButton()->toolTip(),
            QStringLiteral("导出照片  ") + pelorin::Shortcut::legend(pelorin::Shortcut::export_));
  EXPECT_EQ(bar.viewPicker()->toolTip(), QStringLiteral("图库  ") +
                                             pelorin::Shortcut::legend(pelorin::Shortcut::grid) +
                                             QStringLiteral("   显影  ") +
                                             pelorin::Shortcut::legend(pelorin::Shortcut::develop));

  for (const DeskPage page : {DeskPage::timeline, DeskPage::square, DeskPage::cloudPhotos}) {
    scene.workspace->navigate(page);
    deliver();
    QStringList shown;
    // findChildren searches all levels and returns the buttons in child order. The comparison
    // below therefore fails on an extra visible button and also on a changed order of the two
    // expected ones.
    for (QToolButton* button : bar.findChildren<QToolButton*>()) {
      if (button->isVisible()) {
        shown << button->text();
      }
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("侧栏"), QStringLiteral("返回图库")}));
    EXPECT_TRUE(bar.backButton()->isEnabled());
  }
  // Back is refused while a sheet is up, then works.
  scene.workspace->setShowShortcuts(true);
  // The loop ended on cloudPhotos, so that is the page a refused click has to leave in place.
  support::click(bar.backButton(), QPoint(5, 5));
  EXPECT_EQ(scene.workspace->page(), DeskPage::cloudPhotos);
  scene.workspace->setShowShortcuts(false);
  deliver();
  support::click(bar.backButton(), QPoint(5, 5));
  deliver();
  EXPECT_EQ(scene.workspace->page(), DeskPage::library);
}

TEST(LibraryToolbarTest, BackNamesItsKeysAsEveryTipDoes) {
  Harness scene(1);
  scene.show();
  // The key text is spelled out here instead of being taken from Shortcut::legend, so a change in
  // the legend's own format shows up too.
  EXPECT_EQ(scene.toolbar().backButton()->toolTip(), QStringLiteral("返回图库  Ctrl+1"));
}

// A menu holds the pointer while it is open: when it closes with the pointer elsewhere, the
// button it hung from is not left highlighted.
TEST(LibraryToolbarTest, AMenuButtonLetsGoOfItsHighlightWhenItsMenuCloses) {
  Harness scene(3);
  scene.show();
  QToolButton* organize = scene.toolbar().organizeButton();
  auto* highlight = organize->findChild<pelorin::HoverHighlight*>();
  ASSERT_NE(highlight, nullptr);
  // Both steps are needed: sending an enter event does not move the pointer, and moving the
  // pointer does not by itself deliver the event before the next line runs.
  QCursor::setPos(organize->mapToGlobal(organize->rect().center()));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(organize->mapToGlobal(QPoint(5, 5))));
  QApplication::sendEvent(organize, &enter);
  ASSERT_TRUE(highlight->hovering());
  // Both flags start with the value that fails the checks at the end, so the test cannot pass if
  // the timer's code did not run.
  bool whileOpen = false;
  bool afterClosing = true;
  // Queued before the press because a tool button's menu runs its own event loop while it is open.
  // The timer fires inside that loop, looks at the open menu and closes it, which lets the press
  // return.
  QTimer::singleShot(0, [&] {
    QMenu* menu = scene.toolbar().organizeMenu();
    EXPECT_TRUE(menu->isVisible());
    whileOpen = highlight->hovering();
    // The pointer goes elsewhere, then the menu closes.
    QCursor::setPos(scene.window->mapToGlobal(QPoint(10, scene.window->height() - 10)));
    menu->close();
    afterClosing = highlight->hovering();
  });
  QTest::mousePress(organize, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(organize, Qt::LeftButton, {}, QPoint(5, 5));
  // Gives the timer a last chance to run while the flags it holds by reference still exist.
  QCoreApplication::processEvents();
  EXPECT_TRUE(whileOpen);
  EXPECT_FALSE(afterClosing);
}

TEST(LibraryToolbarTest, EnablingFollowsTheGatesAndTheCurrentPhoto) {
  Harness scene(3);
  scene.show();
  LibraryToolbar& bar = scene.toolbar();
  pelorin::Workspace& w = *scene.workspace;
  // A fresh workspace with photos already has a current one; the enabled view picker and export
  // button below depend on it.
  ASSERT_NE(w.current(), nullptr);
  EXPECT_TRUE(bar.sidebarButton()->isEnabled());
  EXPECT_TRUE(bar.importButton()->isEnabled());
  EXPECT_TRUE(bar.viewPicker()->isEnabled());
  EXPECT_TRUE(bar.uploadButton()->isEnabled());
  EXPECT_TRUE(bar.exportButton()->isEnabled());
  // One selected photo, no edits yet: no comparing, no history.
  select(w, {0});
  deliver();
  // Missing are index 1, since comparing needs more than one photo, and index 5, since nothing has
  // been edited yet.
  EXPECT_EQ(enabledItems(bar), (QStringList{organizeItems[0], organizeItems[2], organizeItems[3],
                                            organizeItems[4], organizeItems[6]}));
  select(w, {0, 1});
  deliver();
  EXPECT_TRUE(bar.organizeItem(organizeItems[1])->isEnabled());
  // Any edit will do here; the rating only gives the history something to list.
  w.edit({}, [](ostrel::Photo& photo) { photo.rating = 4; });
  deliver();
  EXPECT_TRUE(bar.organizeItem(organizeItems[5])->isEnabled());

  // No current photo: only the duplicates search and the history stay.
  w.scope(ostrel::Scope::collection("nobody's"));
  deliver();
  ASSERT_EQ(w.current(), nullptr);
  EXPECT_FALSE(bar.viewPicker()->isEnabled());
  EXPECT_FALSE(bar.exportButton()->isEnabled());
  EXPECT_TRUE(bar.importButton()->isEnabled());
  // The history is still enabled because of the rating edit made above; without that edit only the
  // duplicates search would be left.
  EXPECT_EQ(enabledItems(bar), (QStringList{organizeItems[3], organizeItems[5]}));
  w.showAllPhotos();
  deliver();

  // Developing, a sheet, a notice, a band or a busy job: the sidebar switch is off.
  const std::vector<std::function<void(bool)>> blockers{
      [&](bool on) { w.setDeveloping(on); },
      [&](bool on) { w.setShowPreferences(on); },
      [&](bool on) {
        w.setNotice(on ? std::optional(pelorin::Notice::make(QStringLiteral("x"))) : std::nullopt);
      },
      [&](bool on) { w.setMarqueeActive(on); },
      [&](bool on) { w.setBusy(on ? std::optional(QStringLiteral("忙")) : std::nullopt); },
  };
  for (std::size_t index = 0; index < blockers.size(); ++index) {
    // The entries have no names, so a failure is reported by its index: 0 is developing, 1 the
    // preferences sheet, 2 the notice, 3 the band and 4 the busy job.
    SCOPED_TRACE(index);
    blockers[index](true);
    deliver();
    EXPECT_FALSE(bar.sidebarButton()->isEnabled());
    // Switched off and checked before the next one starts, so that each state is shown to block by
    // itself and to leave nothing behind.
    blockers[index](false);
    deliver();
    EXPECT_TRUE(bar.sidebarButton()->isEnabled());
  }
  // Busy closes the library commands too, but the organize menu itself stays open.
  w.setBusy(QStringLiteral("忙"));
  deliver();
  EXPECT_FALSE(bar.importButton()->isEnabled());
  EXPECT_FALSE(bar.uploadButton()->isEnabled());
  EXPECT_TRUE(bar.organizeButton()->isEnabled());
  // The menu can be opened while busy, but it then holds only disabled entries.
  EXPECT_TRUE(enabledItems(bar).isEmpty());
  w.setBusy(std::nullopt);
}

TEST(LibraryToolbarTest, ControlsForwardToTheWorkspaceAndNeverTakeTheFocus) {
  Harness scene(3);
  pelorin::LibraryView& view = scene.show();
  LibraryToolbar& bar = scene.toolbar();
  pelorin::Workspace& w = *scene.workspace;
  // A button that took the focus on a click would pull the keyboard away from the photos, so the
  // policy is checked on every tool button in the bar, nested ones included.
  for (QToolButton* button : bar.findChildren<QToolButton*>()) {
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->text().toStdString();
  }
  // This may be null when nothing has the focus. The comparisons below still hold then, as they
  // only ask that a click changes nothing.
  QWidget* before = QApplication::focusWidget();

  support::click(bar.sidebarButton(), QPoint(5, 5));
  deliver();
  EXPECT_FALSE(w.showSidebar());
  EXPECT_EQ(QApplication::focusWidget(), before);
  support::click(bar.sidebarButton(), QPoint(5, 5));
  deliver();
  EXPECT_TRUE(w.showSidebar());

  support::click(bar.developSegment(), QPoint(5, 5));
  deliver();
  EXPECT_TRUE(w.developing());
  // The segment's checked state has to follow the workspace, so the flag, the segment and the
  // built screen are checked together after one click.
  EXPECT_TRUE(bar.developSegment()->isChecked());
  EXPECT_NE(view.developScreen(), nullptr);
  EXPECT_FALSE(bar.sidebarButton()->isEnabled());
  support::click(bar.gridSegment(), QPoint(5, 5));
  deliver();
  EXPECT_FALSE(w.developing());
  EXPECT_TRUE(bar.gridSegment()->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), before);

  // Export needs a selected set; the organize items set their action.
  support::click(bar.exportButton(), QPoint(5, 5));
  deliver();
  EXPECT_EQ(w.action(), LibraryAction::export_);
  // Cleared before the next item is triggered, so that each item is seen to set its action from an
  // empty state.
  w.setAction(std::nullopt);
  deliver();
  // Qt ignores trigger() on an action that was explicitly disabled, so this also needs the item to
  // be enabled for the current photo.
  bar.organizeItem(QStringLiteral("读取 XMP 侧车文件…"))->trigger();
  EXPECT_EQ(w.action(), LibraryAction::xmp);
  w.setAction(std::nullopt);
  deliver();
  bar.organizeItem(QStringLiteral("查看离线预览…"))->trigger();
  EXPECT_EQ(w.action(), LibraryAction::offline);
  w.setAction(std::nullopt);
  deliver();

  // The local jobs run on the selection; copying asks for a folder first.
  select(w, {0, 1});
  deliver();
  // The harness supplies a previews service that counts its calls. The cast gives null if the
  // workspace was built with another kind, hence the ASSERT before it is used.
  auto previews =
      std::dynamic_pointer_cast<harness::CountingPreviews>(w.services().offlinePreviews);
  ASSERT_NE(previews, nullptr);
  bar.organizeItem(QStringLiteral("生成离线预览"))->trigger();
  // Waits for the job to end before the next item is triggered, since a busy workspace closes the
  // library commands.
  harness::finish(w);
  bar.organizeItem(QStringLiteral("清除离线预览"))->trigger();
  harness::finish(w);
  // Two photos are selected, so each job must have handled both once: 2 saved and 2 removed.
  EXPECT_EQ(previews->saved, 2);
  EXPECT_EQ(previews->removed, 2);
  bar.organizeItem(QStringLiteral("复制原片并校验…"))->trigger();
  // The chooser only records what it is asked, so one entry means the copy stopped at the question
  // for a folder.
  ASSERT_EQ(scene.seams.chooser->requests.size(), 1U);
  // Emptied so that indexes 0 and 1 below belong to the two import items and not to the copy.
  scene.seams.chooser->requests.clear();

  // The import menu's two items open the two panels.
  bar.importMenu()->actions().at(0)->trigger();
  bar.importMenu()->actions().at(1)->trigger();
  ASSERT_EQ(scene.seams.chooser->requests.size(), 2U);
  // The order of the menu matters here: its first item asks for folders, its second for files.
  EXPECT_TRUE(scene.seams.chooser->requests[0].folders);
  EXPECT_FALSE(scene.seams.chooser->requests[1].folders);
}

} // namespace
