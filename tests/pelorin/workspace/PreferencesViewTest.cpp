// The settings sheet over a real catalog, driven with real window input.

#include "pelorin/workspace/PreferencesView.hpp"

#include "pelorin/workspace/PreferencesHarness.hpp"
#include "support/WindowInput.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace harness;
using pelorin::PreferencesView;
using pelorin::Workspace;

// Gives nothing when the file cannot be examined, for instance because it does not exist. The
// slider test compares two of these numbers to tell whether the preferences file was replaced in
// between.
std::optional<ino_t> inode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info.st_ino;
}

// Searches all descendants, hidden ones included, so a test can find a widget and then check that
// it is not visible. The text must match exactly and the first match wins. Most callers use the
// result without a null check, so a changed label text crashes the test instead of failing one
// expectation.
template <class W> W* withText(const QWidget* root, const QString& text) {
  for (W* widget : root->findChildren<W*>()) {
    if (widget->text() == text) {
      return widget;
    }
  }
  return nullptr;
}

// The titles are UTF-8 literals with Chinese text, so they are decoded explicitly before the
// comparison.
QPushButton* button(const QWidget* root, const char* title) {
  return withText<QPushButton>(root, QString::fromUtf8(title));
}

// The point is in the widget's own coordinates, which is why clickNow maps it to the window first.
QPoint middle(const QWidget* widget) {
  return widget->rect().center();
}

// Window-system input delivered at once, without turning the event loop: a command's result
// that is already on its way stays queued meanwhile.
void pressKeyNow(QWidget* widget, Qt::Key key) {
  QWindow* window = support::handleOf(widget);
  qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier);
  qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier);
}

// The position goes from widget to window to screen coordinates, because the event carries both of
// the last two. The button state is the one after the event: left held for the press, none for the
// release. Each event takes a later timestamp than the one before.
void clickNow(const QWidget* widget) {
  QWindow* window = support::handleOf(widget);
  const QPointF local = support::inWindow(widget, middle(widget));
  const QPointF global = window->mapToGlobal(local);
  qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                      QEvent::MouseButtonPress, Qt::NoModifier, ++QTest::lastMouseTimestamp);
  qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                      QEvent::MouseButtonRelease, Qt::NoModifier, ++QTest::lastMouseTimestamp);
}

// A started workspace over three photos and its settings sheet, open over a window.
class PreferencesViewTest : public ::testing::Test, protected PreferencesHarness {
protected:
  // The harness constructor has already started the workspace by now. A fatal failure here skips
  // the test body, so no test presents the sheet over a window that did not open.
  void SetUp() override { ASSERT_TRUE(window.open()); }
};

// Covers two kinds of waiting: a backup whose result is still queued, and a check whose work has
// been kept from running. In both, every way of closing must leave the sheet and the workspace's
// flag as they were.
TEST_F(PreferencesViewTest, WhileBusyEscapeDoneAndTheCloseButtonDoNothing) {
  present();
  QPushButton* done = button(sheet, "完成");

  // A backup: its result stays queued until the event loop turns again.
  QCoro::Task<> backingUp = workspace->backupCatalog(h.dir / "b.sqlite");
  // Delivers only what was posted to the workspace object itself. A full turn of the event loop
  // could bring in the backup's result and end the busy state too early.
  QCoreApplication::sendPostedEvents(workspace.get());
  EXPECT_FALSE(done->isEnabled());
  pressKeyNow(sheet, Qt::Key_Escape);
  pressKeyNow(sheet, Qt::Key_Return);
  clickNow(done);
  sheet->windowHandle()->close();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(workspace->showPreferences());
  EXPECT_EQ(workspace->busy(), QStringLiteral("正在备份图库…"));
  EXPECT_EQ(withText<QLabel>(sheet, QStringLiteral("正在备份图库…"))->isVisible(), true);
  fixtures::await(std::move(backingUp));
  deliver();
  EXPECT_TRUE(done->isEnabled());
  EXPECT_EQ(withText<QLabel>(sheet, QStringLiteral("备份已校验 · 3 张"))->isVisible(), true);

  // A check, held on the thread pool, with input as the window system sends it.
  {
    PoolHold hold;
    support::click(button(sheet, "校验备份…"), middle(button(sheet, "校验备份…")));
    EXPECT_EQ(workspace->busy(), QStringLiteral("正在校验备份…"));
    support::key(sheet, Qt::Key_Escape);
    support::key(sheet, Qt::Key_Return);
    support::click(done, middle(done));
    sheet->windowHandle()->close();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(workspace->showPreferences());
    // The hold has to go before finish, which would otherwise wait for a check that cannot run.
    // The message then counts the one photo in the harness's backup, not the three in the catalog.
    hold.release();
    finish(*workspace);
  }
  EXPECT_EQ(workspace->catalogResult()->message, QStringLiteral("校验通过 · 1 张"));

  // Idle again, Escape closes it.
  support::key(sheet, Qt::Key_Escape);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(workspace->showPreferences());
}

TEST_F(PreferencesViewTest, TheRecoveryCopyLinkAppearsOnlyAfterARestore) {
  present();
  QPushButton* recovery = button(sheet, "恢复前副本");
  EXPECT_FALSE(recovery->isVisible());

  QPushButton* restore = button(sheet, "从备份恢复…");
  // The scripted panel supplies the backup and the scripted question takes answer 1, so the click
  // runs the whole restore. The three photos are replaced by the single one in the backup.
  support::click(restore, middle(restore));
  finish(*workspace);
  EXPECT_EQ(workspace->photos().size(), 1u);
  EXPECT_TRUE(recovery->isVisible());
  EXPECT_TRUE(withText<QLabel>(sheet, QStringLiteral("已恢复 1 张 · 恢复前副本"))->isVisible());
  EXPECT_TRUE(withText<QLabel>(sheet, QStringLiteral("1 张"))->isVisible());

  // Each link asks the file manager.
  support::click(recovery, middle(recovery));
  // The recovery folder is opened itself, while the two links below reveal a file, so the fake
  // records them in separate lists. The revealed list keeps click order: the result's file first,
  // then the database.
  EXPECT_EQ(seams.reveal->opened, std::vector{workspace->recoveryFolder()});
  QPushButton* file = button(sheet, "显示文件");
  support::click(file, middle(file));
  QPushButton* catalog = button(sheet, "在文件管理器中显示");
  support::click(catalog, middle(catalog));
  EXPECT_EQ(seams.reveal->revealed,
            (std::vector{*workspace->catalogResult()->file, workspace->databaseURL()}));

  // Looked at again each time the sheet is shown.
  std::filesystem::remove_all(workspace->recoveryFolder());
  support::key(sheet, Qt::Key_Return);
  EXPECT_FALSE(shown());
  workspace->setShowPreferences(true);
  deliver();
  // The sheet is looked up again after reopening, so the test does not depend on the earlier
  // object still being the one shown.
  sheet = window.findChild<PreferencesView*>();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  EXPECT_FALSE(button(sheet, "恢复前副本")->isVisible());

  // The workspace may close it too; the preferences are saved all the same.
  std::filesystem::remove(h.preferencesFile());
  workspace->setShowPreferences(false);
  deliver();
  EXPECT_FALSE(shown());
  // Saving goes through the store, so it is drained before the disk is examined. The file was
  // deleted beforehand, so its existence now proves that this closing wrote it.
  workspace->store().drain();
  EXPECT_TRUE(std::filesystem::exists(h.preferencesFile()));
}

TEST_F(PreferencesViewTest, RestoringTheDefaultsTouchesExactlyFourFields) {
  // The first four values all differ from their defaults, so each reset has to emit a change.
  // Order, focus and backup date are also set, so that a reset reaching too far would show.
  workspace->setSize(250);
  workspace->setShowSidebar(false);
  workspace->setRememberFocus(false);
  workspace->setRevealExportFolder(false);
  workspace->setOrder(ostrel::PhotoOrder::name, true);
  click(*workspace, 1);
  workspace->setBackupDate(ostrel::Date{700'000'000});
  present();
  EXPECT_FALSE(
      withText<QCheckBox>(sheet, QStringLiteral("启动时定位到上次浏览的照片"))->isChecked());
  EXPECT_TRUE(withText<QLabel>(sheet, QStringLiteral("250"))->isVisible());

  // The spies are held by pointer because a QSignalSpy cannot be copied or moved into a vector.
  std::vector<std::unique_ptr<QSignalSpy>> touched;
  for (auto changed : {&Workspace::sizeChanged, &Workspace::showSidebarChanged,
                       &Workspace::rememberFocusChanged, &Workspace::revealExportFolderChanged,
                       &Workspace::selectionChanged, &Workspace::backupDateChanged}) {
    touched.push_back(std::make_unique<QSignalSpy>(workspace.get(), changed));
  }
  const ostrel::Selection before = workspace->selection();
  QPushButton* defaults = button(sheet, "恢复默认");
  support::click(defaults, middle(defaults));
  deliver();

  std::vector<qsizetype> counts;
  for (const auto& spy : touched) {
    counts.push_back(spy->count());
  }
  // The counts follow the order of the signal list: one change for each of the four restored
  // fields, none for the selection or the backup date. A field written twice with different values
  // would show up as 2.
  EXPECT_EQ(counts, (std::vector<qsizetype>{1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(workspace->size(), 176);
  EXPECT_TRUE(workspace->showSidebar());
  EXPECT_TRUE(workspace->rememberFocus());
  EXPECT_TRUE(workspace->revealExportFolder());
  EXPECT_EQ(workspace->selection().order, before.order);
  EXPECT_EQ(workspace->selection().descending, before.descending);
  EXPECT_EQ(workspace->selection().focus(), before.focus());
  EXPECT_EQ(workspace->backupDate(), ostrel::Date{700'000'000});
  EXPECT_TRUE(
      withText<QCheckBox>(sheet, QStringLiteral("启动时定位到上次浏览的照片"))->isChecked());
  EXPECT_TRUE(withText<QCheckBox>(sheet, QStringLiteral("导出完成后在文件管理器中打开文件夹"))
                  ->isChecked());
  EXPECT_TRUE(withText<QLabel>(sheet, QStringLiteral("176"))->isVisible());
}

TEST_F(PreferencesViewTest, ASliderDragWritesThePreferencesOnceAndReturnSavesAtOnce) {
  present();
  auto* slider = sheet->findChild<QSlider*>();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->accessibleName(), QStringLiteral("缩略图大小"));
  // The style needs the range and the current position to place the handle. QSlider's own method
  // for filling this option is protected, so the fields are copied by hand.
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = Qt::Horizontal;
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  const QPoint knob =
      slider->style()
          ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
          .center();

  support::press(slider, knob);
  // Eight moves of 7 pixels end at 56, the same point where the button is released. Each move may
  // change the size, which gives the test many changes to combine into one write.
  for (int step = 1; step <= 8; ++step) {
    support::move(slider, knob + QPoint(7 * step, 0));
  }
  support::release(slider, knob + QPoint(56, 0));
  const double dragged = workspace->size();
  EXPECT_GT(dragged, 176 + 40);
  EXPECT_TRUE(withText<QLabel>(sheet, QString::number(static_cast<int>(dragged))));

  // Draining before the clock moves shows that the drag alone has written nothing. After 350 ms of
  // test time the file exists with the final size, and ten more seconds leave its inode unchanged,
  // so no second write followed.
  workspace->store().drain();
  deliver();
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
  h.clock->advance(std::chrono::milliseconds(350));
  workspace->store().drain();
  deliver();
  const std::optional<ino_t> written = inode(h.preferencesFile());
  ASSERT_TRUE(written);
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).size, dragged);
  h.clock->advance(std::chrono::seconds(10));
  workspace->store().drain();
  deliver();
  EXPECT_EQ(inode(h.preferencesFile()), written);

  // "完成" is the default button, and closing saves without waiting.
  support::key(sheet, Qt::Key_Return);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(workspace->showPreferences());
  // The clock is not advanced here, so the new inode can only come from the save made on closing.
  workspace->store().drain();
  EXPECT_NE(inode(h.preferencesFile()), written);
}

TEST_F(PreferencesViewTest, AnUnloadedCatalogOffersOnlyTheCheck) {
  // The application version is global to the process, so the earlier value is put back for later
  // tests.
  const QString previous = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
  EXPECT_EQ(PreferencesView::version(), QStringLiteral("Pelorin 1.2"));
  QCoreApplication::setApplicationVersion(QString());
  EXPECT_EQ(PreferencesView::version(), QStringLiteral("Pelorin"));
  QCoreApplication::setApplicationVersion(previous);

  // This workspace is created but never started, so no catalog is loaded. The view is built
  // directly because nothing asks for the sheet here.
  auto unloaded = seams.workspace(h);
  PreferencesView view(*unloaded, &window);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_FALSE(button(&view, "备份图库…")->isEnabled());
  EXPECT_FALSE(button(&view, "从备份恢复…")->isEnabled());
  EXPECT_TRUE(button(&view, "校验备份…")->isEnabled());
  EXPECT_FALSE(view.findChild<QSlider*>()->isEnabled());
  // The count label must exist even now, only hidden, since the lookup result is used directly.
  EXPECT_FALSE(withText<QLabel>(&view, QStringLiteral("0 张"))->isVisible());
  EXPECT_TRUE(withText<QLabel>(&view, QStringLiteral("尚未备份"))->isVisible());
  EXPECT_EQ(view.width(), PreferencesView::sheetWidth);
}

} // namespace
