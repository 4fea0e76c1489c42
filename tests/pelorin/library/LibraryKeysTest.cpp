// The library's key filter on a real workspace and window: keys it takes never reach a menu
// action, text fields, dialogs and hidden windows keep theirs, and the commands land on the
// workspace (marks on the selection, advancing, labels, history, jobs, the crop).

#include "pelorin/library/LibraryKeys.hpp"

#include "pelorin/library/grid/GridHarness.hpp"
#include "LibraryHarness.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/library/filters/FilterBar.hpp"
#include "pelorin/library/LibraryFooter.hpp"
#include "pelorin/library/filters/SearchBox.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using namespace gridharness;
using pelorin::LibraryKeys;

struct KeyHarness {
  explicit KeyHarness(int count, int withFiles = 0) : desk(count, withFiles), window({600, 300}) {
    keys = std::make_unique<LibraryKeys>(
        *desk.workspace, &window,
        pelorin::LibraryKeyView{[this] { return pelorin::LibraryViewState{showingFilters}; },
                                [this] { ++searches; }});
  }

  pelorin::Workspace& workspace() { return *desk.workspace; }
  void key(Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
    support::key(&window, code, modifiers);
    harness::deliver();
  }
  // A press as a held key repeats it: the window system's event with the repeat flag.
  void repeat(Qt::Key code, const QString& text = {}) {
    qt_handleKeyEvent(support::handleOf(&window), QEvent::KeyPress, code, Qt::NoModifier, text,
                      true);
    harness::deliver();
  }
  void select(std::ptrdiff_t position, bool adding = false) {
    harness::click(workspace(), position, adding);
  }
  const ostrel::Photo& current() { return *workspace().current(); }
  // A menu item with this shortcut on the window, counting its triggers.
  int* menuItem(const QKeySequence& sequence) {
    auto* action = new QAction(&window);
    action->setShortcut(sequence);
    window.addAction(action);
    auto* count = new int(0);
    triggers.emplace_back(count);
    QObject::connect(action, &QAction::triggered, [count] { ++*count; });
    return count;
  }

  Harness desk;
  support::TestWindow window;
  std::unique_ptr<LibraryKeys> keys;
  bool showingFilters = false;
  int searches = 0;
  std::vector<std::unique_ptr<int>> triggers;
};

TEST(LibraryKeysTest, AKeyTheLibraryTakesNeverTriggersAMenuItem) {
  KeyHarness desk(4);
  int* pickItem = desk.menuItem(QKeySequence(Qt::Key_P));
  int* undoItem = desk.menuItem(QKeySequence(Qt::CTRL | Qt::Key_Z));
  int* pageItem = desk.menuItem(QKeySequence(Qt::CTRL | Qt::Key_1));
  ASSERT_TRUE(desk.window.open());
  desk.select(1);

  desk.key(Qt::Key_P);
  EXPECT_EQ(desk.current().flag, 1);
  desk.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(desk.current().flag, 0);
  desk.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(desk.current().flag, 1);
  EXPECT_EQ(*pickItem, 0);
  EXPECT_EQ(*undoItem, 0);
  // The pages belong to the menus: the filter lets them through.
  desk.key(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(*pageItem, 1);
  // A key the library does not take right now reaches the menu item.
  desk.workspace().setPage(pelorin::DeskPage::timeline);
  desk.key(Qt::Key_P);
  EXPECT_EQ(*pickItem, 1);
}

TEST(LibraryKeysTest, TextFieldsControlsPopoversDialogsAndHiddenWindowsKeepTheirKeys) {
  KeyHarness desk(4);
  auto* field = new QLineEdit(&desk.window);
  auto* button = new QPushButton(QStringLiteral("好"), &desk.window);
  button->setFocusPolicy(Qt::TabFocus);
  button->move(0, 40);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);

  field->setFocus();
  support::type(&desk.window, QStringLiteral("p1"));
  EXPECT_EQ(field->text(), QStringLiteral("p1"));
  EXPECT_EQ(desk.current().flag, 0);
  EXPECT_EQ(desk.current().rating, 0);
  // Escape in the field ends a rubber band all the same.
  int finished = 0;
  desk.workspace().setMarqueeActive(true);
  desk.workspace().setFinishMarquee([&](bool cancel) { finished += cancel ? 1 : 100; });
  desk.key(Qt::Key_Escape);
  EXPECT_EQ(finished, 1);
  desk.workspace().setMarqueeActive(false);

  button->setFocus(Qt::TabFocusReason);
  desk.key(Qt::Key_Right);
  EXPECT_EQ(desk.desk.focusPosition(), 0u);
  button->clearFocus();

  desk.showingFilters = true;
  desk.key(Qt::Key_Right);
  EXPECT_EQ(desk.desk.focusPosition(), 0u);
  desk.showingFilters = false;

  QDialog dialog(&desk.window);
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  support::key(&dialog, Qt::Key_P);
  EXPECT_EQ(desk.current().flag, 0);
  dialog.close();
  desk.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&desk.window));
  field->clearFocus(); // activation gave it back
  desk.key(Qt::Key_Right);
  EXPECT_EQ(desk.desk.focusPosition(), 1u);

  EXPECT_TRUE(desk.keys->installed());
  desk.window.hide();
  EXPECT_FALSE(desk.keys->installed());
}

TEST(LibraryKeysTest, HeldKeysStepRepeatedlyButMarkOnce) {
  KeyHarness desk(8);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  desk.key(Qt::Key_Right);
  for (int held = 0; held < 3; ++held) {
    desk.repeat(Qt::Key_Right);
  }
  EXPECT_EQ(desk.desk.focusPosition(), 4u);
  desk.key(Qt::Key_P);
  desk.repeat(Qt::Key_P, QStringLiteral("p"));
  desk.repeat(Qt::Key_P, QStringLiteral("p"));
  EXPECT_EQ(desk.current().flag, 1);
  EXPECT_EQ(desk.desk.focusPosition(), 4u);
  // One undo step for the one pick.
  desk.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(desk.current().flag, 0);
}

TEST(LibraryKeysTest, MarksGoToTheWholeSelectionAndAdvanceFromTheFocus) {
  KeyHarness desk(6);
  ASSERT_TRUE(desk.window.open());
  desk.select(1);
  desk.select(2, true);
  desk.select(3, true);
  desk.key(Qt::Key_3, Qt::ShiftModifier);
  for (std::size_t position : {1u, 2u, 3u}) {
    EXPECT_EQ(desk.desk.at(position).rating, 3) << position;
  }
  // Advancing ends with one photo selected: the one after the focus.
  EXPECT_EQ(desk.desk.selectedPositions(), std::vector<std::size_t>{4});
}

TEST(LibraryKeysTest, ShiftXOnTheLastPickedPhotoLandsOnTheNewLast) {
  KeyHarness desk(5);
  for (std::size_t position : {0u, 2u, 4u}) {
    desk.desk.change(position, [](ostrel::Photo& photo) { photo.flag = 1; });
  }
  desk.workspace().libraryFilter(&ostrel::Selection::flag).set(ostrel::PhotoFlagFilter::picked);
  ASSERT_EQ(desk.workspace().selection().visible().size(), 3u);
  ASSERT_TRUE(desk.window.open());
  desk.select(2);
  const ostrel::Uuid last = desk.current().id;

  desk.key(Qt::Key_X, Qt::ShiftModifier);
  const auto& photos = desk.workspace().photos();
  EXPECT_EQ(photos[desk.workspace().indices().at(last)].flag, -1);
  EXPECT_EQ(desk.workspace().selection().visible().size(), 2u);
  EXPECT_EQ(desk.desk.focusPosition(), 1u);
  EXPECT_EQ(desk.desk.selectedPositions(), std::vector<std::size_t>{1});
}

TEST(LibraryKeysTest, LabelKeysToggleFromTheCurrentPhotoInAnySpelling) {
  KeyHarness desk(3);
  desk.desk.change(0, [](ostrel::Photo& photo) { photo.color = "green"; });
  desk.desk.change(1, [](ostrel::Photo& photo) { photo.color = "Red"; });
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  desk.key(Qt::Key_8);
  EXPECT_EQ(desk.desk.at(0).color, "");
  desk.select(2);
  desk.key(Qt::Key_8);
  EXPECT_EQ(desk.desk.at(2).color, "Green");
  // Decided once, from the current photo: green current, so the red one is cleared too.
  desk.select(1);
  desk.select(2, true);
  ASSERT_EQ(desk.current().color, "Green");
  desk.key(Qt::Key_8);
  EXPECT_EQ(desk.desk.at(1).color, "");
  EXPECT_EQ(desk.desk.at(2).color, "");
}

TEST(LibraryKeysTest, EscapeCancelsAnExportBeforeItLeavesDevelop) {
  KeyHarness desk(3);
  ASSERT_TRUE(desk.window.open());
  desk.select(1);
  desk.workspace().setDeveloping(true);
  auto task = std::make_shared<pelorin::TaskHandle>();
  desk.workspace().setExportTask(task);
  desk.workspace().setBusy(QStringLiteral("正在导出…"));
  desk.key(Qt::Key_Escape);
  EXPECT_TRUE(task->isCancelled());
  EXPECT_TRUE(desk.workspace().developing());
  desk.workspace().setExportTask(nullptr);
  desk.workspace().setBusy(std::nullopt);
  desk.key(Qt::Key_Escape);
  EXPECT_FALSE(desk.workspace().developing());
}

TEST(LibraryKeysTest, SearchHelpAndSidebar) {
  KeyHarness desk(3);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  desk.workspace().setDeveloping(true);
  desk.key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(desk.searches, 1);
  const bool sidebar = desk.workspace().showSidebar();
  desk.key(Qt::Key_Tab); // passed on while developing
  EXPECT_EQ(desk.workspace().showSidebar(), sidebar);
  desk.workspace().setDeveloping(false);
  desk.key(Qt::Key_Tab);
  EXPECT_EQ(desk.workspace().showSidebar(), !sidebar);
  desk.key(Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_TRUE(desk.workspace().showShortcuts());
  // The help sheet is up: nothing acts now.
  desk.key(Qt::Key_P);
  EXPECT_EQ(desk.current().flag, 0);
}

TEST(LibraryKeysTest, CropKeysOpenApplyAndAbandonTheSession) {
  KeyHarness desk(3, 3);
  ASSERT_TRUE(desk.window.open());
  desk.select(1);
  desk.workspace().setDeveloping(true);
  desk.key(Qt::Key_R); // the preview is not ready: not the library's key
  EXPECT_EQ(desk.workspace().cropping(), nullptr);
  desk.workspace().setReadyID(desk.workspace().selection().focus());
  desk.key(Qt::Key_R);
  const std::shared_ptr<pelorin::CropSession> session = desk.workspace().cropping();
  ASSERT_NE(session, nullptr);

  const pelorin::CropGuide guide = session->guide();
  desk.key(Qt::Key_O);
  EXPECT_NE(session->guide(), guide);
  session->setLeveling(true);
  desk.key(Qt::Key_Escape);
  EXPECT_FALSE(session->leveling());
  EXPECT_EQ(desk.workspace().cropping(), session);
  desk.key(Qt::Key_D); // not handled in a crop
  desk.key(Qt::Key_3);
  EXPECT_TRUE(desk.workspace().developing());
  EXPECT_EQ(desk.current().rating, 0);

  // Return applies the crop as one undoable step.
  session->setInputSize(ostrel::Size{96, 64});
  ostrel::Recipe cropped = session->recipe();
  cropped.left = 0.25;
  session->setRecipe(cropped);
  desk.key(Qt::Key_Return);
  EXPECT_EQ(desk.workspace().cropping(), nullptr);
  EXPECT_DOUBLE_EQ(desk.current().recipe.left, 0.25);

  // A second crop is abandoned by Escape: nothing applied, develop stays.
  desk.key(Qt::Key_R);
  ASSERT_NE(desk.workspace().cropping(), nullptr);
  desk.key(Qt::Key_Escape);
  EXPECT_EQ(desk.workspace().cropping(), nullptr);
  EXPECT_TRUE(desk.workspace().developing());
}

TEST(LibraryKeysTest, OnlyTheSearchFieldEnablesInputMethods) {
  KeyHarness desk(2);
  auto* bar = new pelorin::FilterBar(desk.workspace(), &desk.window);
  auto* footer = new pelorin::LibraryFooter(desk.workspace(), &desk.window);
  footer->move(0, 100);
  ASSERT_TRUE(desk.window.open());
  for (QWidget* widget : desk.window.findChildren<QWidget*>()) {
    if (widget == bar->searchField()) {
      EXPECT_TRUE(widget->testAttribute(Qt::WA_InputMethodEnabled));
      continue;
    }
    EXPECT_FALSE(widget->testAttribute(Qt::WA_InputMethodEnabled))
        << widget->metaObject()->className();
  }
  EXPECT_FALSE(desk.window.testAttribute(Qt::WA_InputMethodEnabled));
}

// The parts plugged into the window content by default, in a real main window with a menu item.
TEST(LibraryKeysTest, InTheWindowCtrlFFromDevelopFocusesTheSearchOnceTheGridShows) {
  libraryharness::Harness scene(5);
  pelorin::LibraryView& view = scene.show();
  auto* pickItem = new QAction(scene.window.get());
  pickItem->setShortcut(QKeySequence(Qt::Key_P));
  scene.window->addAction(pickItem);
  int picked = 0;
  QObject::connect(pickItem, &QAction::triggered, [&] { ++picked; });
  QWidget* window = scene.window.get();
  harness::click(*scene.workspace, 1);
  scene.workspace->setDeveloping(true);
  libraryharness::deliver();
  ASSERT_NE(view.developScreen(), nullptr);
  // Activation gave the first control the focus; that keeps no keys from the library.
  ASSERT_NE(window->focusWidget(), nullptr);

  support::key(window, Qt::Key_F, Qt::ControlModifier);
  libraryharness::deliver();
  EXPECT_FALSE(scene.workspace->developing());
  auto* bar = view.findChild<pelorin::FilterBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->searching());
  EXPECT_TRUE(view.searching());
  // Typing goes into the field, not to the culling keys or the menu.
  support::type(window, QStringLiteral("p"));
  libraryharness::deliver();
  EXPECT_EQ(scene.workspace->selection().query, "p");
  EXPECT_EQ(scene.workspace->current()->flag, 0);
  EXPECT_EQ(picked, 0);
  support::key(window, Qt::Key_Escape);
  libraryharness::deliver();
  EXPECT_FALSE(view.searching());
  scene.workspace->libraryFilter(&ostrel::Selection::query).set("");
  libraryharness::deliver();

  // With the focus nowhere, P is the library's and the menu item never fires.
  support::key(window, Qt::Key_P);
  libraryharness::deliver();
  EXPECT_EQ(scene.workspace->current()->flag, 1);
  EXPECT_EQ(picked, 0);

  // The popover open: keys pass on.
  QToolButton* filter = bar->filterButton();
  support::click(filter, filter->rect().center());
  libraryharness::deliver();
  ASSERT_TRUE(view.showingFilters());
  const auto focus = scene.workspace->selection().position();
  support::key(bar->popover(), Qt::Key_Right);
  EXPECT_EQ(scene.workspace->selection().position(), focus);
  bar->setShowingFilters(false);
  libraryharness::deliver();
  EXPECT_FALSE(view.showingFilters());
  EXPECT_NE(view.footer()->findChild<QWidget*>(), nullptr);
}

// Input methods are enabled by text inputs alone, so keys reach the filter while one runs.
TEST(LibraryKeysTest, InTheWindowOnlyTextInputsEnableInputMethods) {
  libraryharness::Harness scene(3);
  pelorin::LibraryView& view = scene.show();
  for (QWidget* widget : scene.window->findChildren<QWidget*>()) {
    if (!widget->testAttribute(Qt::WA_InputMethodEnabled)) {
      continue;
    }
    const bool textInput = qobject_cast<QLineEdit*>(widget) != nullptr ||
                           qobject_cast<QTextEdit*>(widget) != nullptr ||
                           qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                           qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
    EXPECT_TRUE(textInput) << widget->metaObject()->className();
  }
  EXPECT_FALSE(view.testAttribute(Qt::WA_InputMethodEnabled));
}

} // namespace
