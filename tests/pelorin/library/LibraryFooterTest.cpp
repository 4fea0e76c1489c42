// The library footer on a real workspace: the culling buttons' toggle rules over a selection,
// the label button, the selection size, the busy group with its progress and cancel button, and
// the trailing status or photo position.

#include "pelorin/library/LibraryFooter.hpp"

#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/library/PlainButton.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/library/grid/GridHarness.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "support/AnimationClock.hpp"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace gridharness;
using namespace std::chrono_literals;
using pelorin::LibraryFooter;

// A footer in a small window over a harness workspace. In the tests the variable desk is this
// struct and desk.desk is the Harness inside it, through which photos are changed and read without
// going through the footer.
struct FooterHarness {
  explicit FooterHarness(int count) : desk(count), window({900, 36}) {
    // The window is the footer's parent and deletes it, so the plain pointer needs no delete.
    footer = new LibraryFooter(*desk.workspace, &window);
    footer->setGeometry(0, 0, 900, 36);
  }
  pelorin::Workspace& workspace() { return *desk.workspace; }
  // With adding set, the photo joins the selection instead of replacing it, and the last one
  // clicked becomes the current photo. Events are delivered before returning, so a test can read
  // the footer straight away.
  void select(std::ptrdiff_t position, bool adding = false) {
    harness::click(workspace(), position, adding);
    harness::deliver();
  }
  // Clicks at the button's center instead of triggering it in code, so a disabled button stays
  // without effect. The crop test relies on this.
  void press(QAbstractButton* button) {
    support::click(button, button->rect().center());
    harness::deliver();
  }
  // Reads the ratings of the first count photos from the harness, not from the stars, so it shows
  // what was stored.
  std::vector<int> ratings(std::size_t count) {
    std::vector<int> values;
    for (std::size_t position = 0; position < count; ++position) {
      values.push_back(desk.at(position).rating);
    }
    return values;
  }

  // The order matters: members are destroyed in reverse, so the window and its footer go before
  // the workspace the footer was given.
  Harness desk;
  support::TestWindow window;
  LibraryFooter* footer = nullptr;
};

TEST(LibraryFooterTest, StarsToggleFromTheCurrentPhotoOnFiveSelectedPhotos) {
  FooterHarness desk(6);
  desk.desk.change(2, [](ostrel::Photo& photo) { photo.rating = 3; });
  desk.desk.change(0, [](ostrel::Photo& photo) { photo.rating = 5; });
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  // Position 2 comes last to make the photo rated 3 the current one. Position 5 is left out and
  // must keep its 0 throughout.
  for (std::ptrdiff_t position : {1, 3, 4, 2}) {
    desk.select(position, true);
  }
  ASSERT_EQ(desk.workspace().current()->rating, 3);
  EXPECT_EQ(desk.footer->selectionSize()->text(), QStringLiteral("已选 5 张"));
  EXPECT_TRUE(desk.footer->selectionSize()->isVisible());
  EXPECT_EQ(desk.footer->star(3)->symbol().name(), "star.fill");
  EXPECT_EQ(desk.footer->star(4)->symbol().name(), "star");
  EXPECT_EQ(desk.footer->star(4)->toolTip(), QStringLiteral("4 星"));

  // The current photo already has 3 stars, so the press clears the rating of all five, even the
  // photo with 5 stars. The other ratings do not decide the direction.
  desk.press(desk.footer->star(3));
  EXPECT_EQ(desk.ratings(6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  // The current photo now has 0, which differs from 4, so the same five photos are set to 4.
  desk.press(desk.footer->star(4));
  EXPECT_EQ(desk.ratings(6), (std::vector<int>{4, 4, 4, 4, 4, 0}));
  EXPECT_EQ(desk.footer->star(4)->symbol().name(), "star.fill");
  // One undo step per press.
  desk.workspace().moveHistory(false);
  // All five go back from 4 to 0 in one step. A step per photo would leave some at 4, and a step
  // too many would bring back the 5 and the 3.
  EXPECT_EQ(desk.ratings(6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST(LibraryFooterTest, PickAndRejectSwitchEachOther) {
  FooterHarness desk(2);
  desk.desk.change(0, [](ostrel::Photo& photo) { photo.flag = -1; });
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  EXPECT_EQ(desk.footer->rejectButton()->symbol().name(), "xmark.circle.fill");
  // One press takes the flag from -1 to 1 without stopping at 0. The next press on reject takes it
  // back to -1, and only reject on a rejected photo clears it.
  desk.press(desk.footer->pickButton());
  EXPECT_EQ(desk.desk.at(0).flag, 1);
  EXPECT_EQ(desk.footer->pickButton()->symbol().name(), "flag.fill");
  EXPECT_EQ(desk.footer->pickButton()->toolTip(), QStringLiteral("选用  P"));
  desk.press(desk.footer->rejectButton());
  EXPECT_EQ(desk.desk.at(0).flag, -1);
  desk.press(desk.footer->rejectButton());
  EXPECT_EQ(desk.desk.at(0).flag, 0);
  // One photo selected: no selection size.
  EXPECT_FALSE(desk.footer->selectionSize()->isVisible());
  EXPECT_EQ(desk.footer->fileName()->text(), QStringLiteral("IMG_1000.jpg"));
}

TEST(LibraryFooterTest, TheLabelButtonShowsAnySpellingAndTheMenuSetsIt) {
  FooterHarness desk(3);
  desk.desk.change(1, [](ostrel::Photo& photo) { photo.color = "Purple"; });
  desk.desk.change(2, [](ostrel::Photo& photo) { photo.color = "红色"; });
  ASSERT_TRUE(desk.window.open());
  // What the label button should show for the photo at one position. The tip repeats the photo's
  // own spelling, while the tint comes from the label recognized in it.
  struct Expected {
    std::size_t position;
    std::string_view symbol;
    QColor tint;
    QString tip;
  };
  // The label is free text, so its tip is expected in the form that Qt shows literally, even if it
  // contains markup. Position 2 must stay last: the menu choices below act on the photo this loop
  // leaves selected.
  for (const Expected& each :
       {Expected{0, "tag", pelorin::Palette::secondary(), QStringLiteral("色标")},
        Expected{1, "tag.fill", pelorin::Palette::purple(),
                 Qt::convertFromPlainText(QStringLiteral("Purple"))},
        Expected{2, "tag.fill", pelorin::Palette::red(),
                 Qt::convertFromPlainText(QStringLiteral("红色"))}}) {
    desk.select(static_cast<std::ptrdiff_t>(each.position));
    EXPECT_EQ(desk.footer->labelButton()->symbol().name(), each.symbol) << each.position;
    EXPECT_EQ(desk.footer->labelButton()->tint(), each.tint) << each.position;
    EXPECT_EQ(desk.footer->labelButton()->toolTip(), each.tip) << each.position;
  }
  QStringList titles;
  for (QAction* action : desk.footer->labelMenu()->actions()) {
    titles.append(action->text());
  }
  EXPECT_EQ(titles, (QStringList{"无色标", "红色", "黄色", "绿色", "蓝色", "紫色"}));
  // Choosing the label the photo has sets it again (in the stored spelling), never clears it.
  desk.footer->labelMenu()->actions()[1]->trigger();
  harness::deliver();
  // The photo held "红色"; choosing the same label replaces it with the stored spelling. Entry 1 of
  // the menu is red and entry 0 removes the label.
  EXPECT_EQ(desk.desk.at(2).color, "Red");
  desk.footer->labelMenu()->actions()[1]->trigger();
  EXPECT_EQ(desk.desk.at(2).color, "Red");
  desk.footer->labelMenu()->actions()[0]->trigger();
  EXPECT_EQ(desk.desk.at(2).color, "");
}

TEST(LibraryFooterTest, AnExportShowsItsProgressAndCanBeCancelledOnce) {
  FooterHarness desk(2);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  auto task = std::make_shared<pelorin::TaskHandle>();
  desk.workspace().setExportTask(task);
  desk.workspace().setBusy(QStringLiteral("导出 · 3 / 10"));
  desk.workspace().setBatchProgress(pelorin::BatchProgress{3, 10});
  harness::deliver();
  EXPECT_TRUE(desk.footer->busyGroup()->isVisible());
  EXPECT_FALSE(desk.footer->photoGroup()->isVisible());
  QProgressBar* bar = desk.footer->progress();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(desk.footer->spinner()->isVisible());
  // Dividing by the maximum leaves the bar free to choose its scale: 3 of 10 is 0.3 whatever the
  // units. The cast prevents an integer division, which would give 0.
  EXPECT_DOUBLE_EQ(double(bar->value()) / bar->maximum(), 0.3);
  EXPECT_EQ(bar->accessibleName(), QStringLiteral("导出 · 3 / 10"));
  EXPECT_EQ(desk.footer->busyText()->text(), QStringLiteral("导出 · 3 / 10"));
  QPushButton* cancel = desk.footer->cancelButton();
  ASSERT_TRUE(cancel->isVisible());
  EXPECT_TRUE(cancel->isEnabled());
  // The task was never run, so the press can only mark it as cancelled. The button is then
  // disabled and the text changes, although the busy text in the workspace is still the old one.
  desk.press(cancel);
  EXPECT_TRUE(task->isCancelled());
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_EQ(desk.footer->busyText()->text(), QStringLiteral("正在取消导出…"));

  // A total of 0 is an empty bar.
  desk.workspace().setBatchProgress(pelorin::BatchProgress{0, 0});
  harness::deliver();
  // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator, so the
  // maximum must be 1 to get an empty bar.
  EXPECT_EQ(bar->maximum(), 1);
  EXPECT_EQ(bar->value(), 0);

  // A busy text without a task: the spinner, no button.
  desk.workspace().setExportTask(nullptr);
  desk.workspace().setBatchProgress(std::nullopt);
  desk.workspace().setBusy(QStringLiteral("打开图库…"));
  harness::deliver();
  EXPECT_TRUE(desk.footer->spinner()->isVisible());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(cancel->isVisible());

  desk.workspace().setBusy(std::nullopt);
  harness::deliver();
  EXPECT_FALSE(desk.footer->busyGroup()->isVisible());
  EXPECT_TRUE(desk.footer->photoGroup()->isVisible());
}

TEST(LibraryFooterTest, TheStatusLineOrThePlaceWhileDeveloping) {
  FooterHarness desk(120);
  ASSERT_TRUE(desk.window.open());
  desk.select(6);
  EXPECT_TRUE(desk.footer->statusText()->text().isEmpty());
  desk.workspace().setDeveloping(true);
  harness::deliver();
  // Positions count from 0 and the footer from 1, so position 6 of 120 reads "7 / 120".
  EXPECT_EQ(desk.footer->statusText()->text(), QStringLiteral("7 / 120"));
  EXPECT_EQ(desk.footer->statusText()->accessibleName(), QStringLiteral("第 7 张，共 120 张"));
  desk.workspace().setStatus(QStringLiteral("已复制调整"));
  harness::deliver();
  EXPECT_EQ(desk.footer->statusText()->text(), QStringLiteral("已复制调整"));
  // The status stays for 2000 ms of the harness clock: it is still there after 1999 and gone one
  // millisecond later, when the place returns.
  desk.desk.h.clock->advance(1999ms);
  harness::deliver();
  EXPECT_EQ(desk.footer->statusText()->text(), QStringLiteral("已复制调整"));
  desk.desk.h.clock->advance(1ms);
  harness::deliver();
  EXPECT_EQ(desk.footer->statusText()->text(), QStringLiteral("7 / 120"));
  desk.workspace().setDeveloping(false);
  harness::deliver();
  EXPECT_TRUE(desk.footer->statusText()->text().isEmpty());
}

TEST(LibraryFooterTest, TheFocusedPhotosMarksFadeInUnlessMotionIsReduced) {
  const AnimationClock clock;
  FooterHarness desk(2);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  pelorin::PlainButton* third = desk.footer->star(3);
  // transition runs from 0, where a fade begins, to 1, where the mark is fully shown. The test
  // moves the fades by hand: at 60 ms the value lies between the two, and at 120 ms it is 1.
  EXPECT_EQ(third->transition(), 1);

  desk.press(third);
  EXPECT_EQ(third->symbol(), pelorin::Symbol("star.fill"));
  EXPECT_EQ(third->transition(), 0);
  third->fade().setCurrentTime(60);
  EXPECT_GT(third->transition(), 0);
  EXPECT_LT(third->transition(), 1);
  third->fade().setCurrentTime(120);
  EXPECT_EQ(third->transition(), 1);
  for (pelorin::PlainButton* mark : {desk.footer->pickButton(), desk.footer->rejectButton()}) {
    desk.press(mark);
    EXPECT_EQ(mark->transition(), 0);
    // Each fade is brought to its end before the next press, so a 0 read later belongs to a new
    // fade.
    mark->fade().setCurrentTime(120);
  }
  desk.footer->labelMenu()->actions().at(1)->trigger();
  harness::deliver();
  EXPECT_EQ(desk.footer->labelButton()->symbol(), pelorin::Symbol("tag.fill"));
  EXPECT_EQ(desk.footer->labelButton()->transition(), 0);
  desk.footer->labelButton()->fade().setCurrentTime(120);

  // Another photo shows its own marks at once.
  desk.select(1);
  EXPECT_EQ(third->symbol(), pelorin::Symbol("star"));
  EXPECT_EQ(third->transition(), 1);

  // The setting is static and outlives this test, so it is switched off again at the end;
  // otherwise later tests in the same process would see no fades.
  pelorin::ReduceMotion::setEnabled(true);
  desk.press(third);
  EXPECT_EQ(third->symbol(), pelorin::Symbol("star.fill"));
  EXPECT_EQ(third->transition(), 1);
  pelorin::ReduceMotion::setEnabled(false);
}

TEST(LibraryFooterTest, AnOpenCropDisablesTheWholeFooter) {
  FooterHarness desk(2);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  // The crop session is made from the current photo, so a photo must be selected first: current()
  // is dereferenced here.
  desk.workspace().setCropping(std::make_shared<pelorin::CropSession>(*desk.workspace().current()));
  harness::deliver();
  EXPECT_FALSE(desk.footer->isEnabled());
  desk.press(desk.footer->pickButton());
  // The press on the disabled footer must not reach the pick button, so the flag keeps its 0.
  EXPECT_EQ(desk.desk.at(0).flag, 0);
  desk.workspace().setCropping(nullptr);
  harness::deliver();
  EXPECT_TRUE(desk.footer->isEnabled());
}

TEST(LibraryFooterTest, InfoOpensThePhotoInfoSheet) {
  FooterHarness desk(1);
  ASSERT_TRUE(desk.window.open());
  desk.select(0);
  EXPECT_EQ(desk.footer->infoButton()->toolTip(), QStringLiteral("照片信息  Ctrl+I"));
  desk.press(desk.footer->infoButton());
  // The button only sets the action on the workspace; this harness checks the request and not the
  // sheet itself.
  EXPECT_EQ(desk.workspace().action(), pelorin::LibraryAction::info);
}

} // namespace
