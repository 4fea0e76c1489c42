// The filter panel over a workspace whose catalog came from a real scan of originals with real
// EXIF metadata: every control writes its filter at once, the capture choices are built off the
// GUI thread per scope (newest dates first, a chosen camera kept when the scope lacks it, an
// overtaken build dropped), the clear and read buttons, and foreign names shown as plain text.

#include "pelorin/library/filters/PhotoFilterPanel.hpp"

#include "FilterHarness.hpp"
#include "fixtures/JobGate.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/filters/FilterMenuButton.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

using namespace filterharness;
using ostrel::Scope;
using ostrel::Selection;
using pelorin::CaptureChoices;
using pelorin::PhotoFilterPanel;

struct PanelHarness : FilterHarness {
  explicit PanelHarness(PhotoFilterPanel::ChoiceBuilder builder = {}) : window({560, 480}) {
    panel = new PhotoFilterPanel(
        *w, &window, [this] { ++dismissed; }, std::move(builder));
    builds = 0;
    QObject::connect(panel, &PhotoFilterPanel::choicesChanged, panel, [this] { ++builds; });
  }

  // Opens the window (the panel appears) and waits for the first build.
  void open() {
    EXPECT_TRUE(window.open());
    waitForBuilds(1);
  }
  void waitForBuilds(int count) {
    while (builds < count) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    harness::deliver();
  }
  QMenu& menu(pelorin::FilterMenuButton* button) {
    button->fillMenu();
    return *button->menu();
  }
  QString count() const { return panel->countLabel()->text(); }

  support::TestWindow window;
  PhotoFilterPanel* panel = nullptr;
  int dismissed = 0;
  int builds = 0;
};

// Clicks the segment titled `title`.
void choose(pelorin::SegmentedControl* control, const QString& title) {
  for (QPushButton* segment : control->findChildren<QPushButton*>()) {
    if (segment->text() == title) {
      segment->click();
      harness::deliver();
      return;
    }
  }
  ADD_FAILURE() << "no segment " << title.toStdString();
}

// Lets a finished build's answer come back to the GUI thread.
void drain() {
  QThreadPool::globalInstance()->waitForDone();
  for (int turn = 0; turn < 3; ++turn) {
    QCoreApplication::processEvents();
  }
  harness::deliver();
}

TEST(PhotoFilterPanelTest, TheDateTreeListsYearsMonthsAndDaysNewestFirst) {
  PanelHarness desk;
  // Before the first build the capture controls offer only their fixed choices.
  EXPECT_EQ(titles(desk.menu(desk.panel->dateMenu())), (QStringList{"全部日期", "未知"}));
  desk.open();
  EXPECT_EQ(desk.count(), QStringLiteral("5 张"));
  EXPECT_EQ(desk.panel->dateMenu()->title(), QStringLiteral("全部日期"));
  EXPECT_EQ(desk.panel->dateMenu()->accessibleName(), QStringLiteral("拍摄日期"));

  QMenu& dates = desk.menu(desk.panel->dateMenu());
  EXPECT_EQ(titles(dates), (QStringList{"全部日期", "未知", "2024 年", "2023 年", "2022 年"}));
  EXPECT_EQ(checked(dates), QStringList{"全部日期"});
  EXPECT_EQ(titles(submenu(dates, "2024 年")), (QStringList{"全年", "05 月"}));
  EXPECT_EQ(titles(submenu(submenu(dates, "2024 年"), "05 月")),
            (QStringList{"整月", "2024-05-17", "2024-05-02"}));
  EXPECT_EQ(titles(submenu(submenu(dates, "2023 年"), "12 月")),
            (QStringList{"整月", "2023-12-31"}));

  // "整月" stores the month key and titles the menu with it; only that item is checked.
  pick(submenu(submenu(dates, "2024 年"), "05 月"), "整月");
  EXPECT_EQ(desk.w->selection().captureDate, "2024-05");
  EXPECT_EQ(desk.panel->dateMenu()->title(), QStringLiteral("2024-05"));
  EXPECT_EQ(desk.panel->dateMenu()->accessibleDescription(), QStringLiteral("2024-05"));
  EXPECT_EQ(desk.count(), QStringLiteral("2 张"));
  EXPECT_EQ(checked(desk.menu(desk.panel->dateMenu())), QStringList{"整月"});

  // A day, then "未知": only the photo without a capture time.
  QMenu& again = desk.menu(desk.panel->dateMenu());
  pick(submenu(submenu(again, "2024 年"), "05 月"), "2024-05-17");
  EXPECT_EQ(desk.w->selection().captureDate, "2024-05-17");
  EXPECT_EQ(desk.count(), QStringLiteral("1 张"));
  EXPECT_EQ(checked(desk.menu(desk.panel->dateMenu())), QStringList{"2024-05-17"});
  pick(desk.menu(desk.panel->dateMenu()), "未知");
  EXPECT_EQ(desk.w->selection().captureDate, "");
  EXPECT_EQ(desk.panel->dateMenu()->title(), QStringLiteral("未知"));
  EXPECT_EQ(desk.count(), QStringLiteral("1 张"));
  EXPECT_EQ(checked(desk.menu(desk.panel->dateMenu())), QStringList{"未知"});
  pick(desk.menu(desk.panel->dateMenu()), "全部日期");
  EXPECT_FALSE(desk.w->selection().captureDate);
}

TEST(PhotoFilterPanelTest, CameraAndLensMenusAndAChosenCameraTheScopeNoLongerHas) {
  PanelHarness desk;
  desk.open();
  QMenu& cameras = desk.menu(desk.panel->cameraMenu());
  EXPECT_EQ(titles(cameras), (QStringList{"全部相机", "未知", "Fujifilm X-T5", "Fujifilm X100V"}));
  EXPECT_EQ(desk.panel->cameraMenu()->tip(), QStringLiteral("相机"));
  EXPECT_EQ(titles(desk.menu(desk.panel->lensMenu())),
            (QStringList{"全部镜头", "未知", "23mm F2", "XF56mmF1.2 R"}));

  // "未知": only the photo without a camera name.
  pick(cameras, "未知");
  EXPECT_EQ(desk.w->selection().camera, "");
  EXPECT_EQ(desk.count(), QStringLiteral("1 张"));
  EXPECT_EQ(desk.panel->cameraMenu()->title(), QStringLiteral("未知"));

  pick(desk.menu(desk.panel->cameraMenu()), "Fujifilm X-T5");
  EXPECT_EQ(desk.count(), QStringLiteral("1 张"));
  EXPECT_EQ(desk.panel->cameraMenu()->title(), QStringLiteral("Fujifilm X-T5"));
  EXPECT_EQ(desk.panel->cameraMenu()->tip(), QStringLiteral("Fujifilm X-T5"));

  // Rome has no photo from that camera: the choices are rebuilt for the new scope, and the
  // chosen camera stays as the third choice, still shown and checked.
  desk.w->scope(Scope::source(desk.rome.string()));
  desk.w->refresh();
  desk.waitForBuilds(2);
  EXPECT_EQ(desk.count(), QStringLiteral("0 张"));
  QMenu& stale = desk.menu(desk.panel->cameraMenu());
  EXPECT_EQ(titles(stale), (QStringList{"全部相机", "未知", "Fujifilm X-T5", "Fujifilm X100V"}));
  EXPECT_EQ(checked(stale), QStringList{"Fujifilm X-T5"});
  EXPECT_EQ(titles(desk.menu(desk.panel->lensMenu())),
            (QStringList{"全部镜头", "未知", "23mm F2"}));
  EXPECT_EQ(titles(desk.menu(desk.panel->dateMenu())),
            (QStringList{"全部日期", "未知", "2024 年", "2023 年"}));
  pick(stale, "Fujifilm X100V");
  EXPECT_EQ(desk.count(), QStringLiteral("3 张"));
  EXPECT_EQ(titles(desk.menu(desk.panel->cameraMenu())),
            (QStringList{"全部相机", "未知", "Fujifilm X100V"}));
}

TEST(PhotoFilterPanelTest, EveryControlFiltersAtOnceAndClearKeepsThePanel) {
  PanelHarness desk;
  desk.open();
  EXPECT_FALSE(desk.panel->clearButton()->isEnabled());
  choose(desk.panel->formatControl(), "非 RAW");
  EXPECT_EQ(desk.w->selection().format, ostrel::PhotoFormatFilter::nonRaw);
  EXPECT_EQ(desk.count(), QStringLiteral("5 张"));
  choose(desk.panel->flagControl(), "已选用");
  EXPECT_EQ(desk.w->selection().flag, ostrel::PhotoFlagFilter::picked);
  EXPECT_EQ(desk.count(), QStringLiteral("0 张"));
  EXPECT_TRUE(desk.panel->clearButton()->isEnabled());
  choose(desk.panel->flagControl(), "全部");
  choose(desk.panel->adjustmentControl(), "未调整");
  EXPECT_EQ(desk.w->selection().adjustment, ostrel::PhotoAdjustmentFilter::unedited);
  EXPECT_EQ(desk.count(), QStringLiteral("5 张"));

  EXPECT_EQ(
      titles(desk.menu(desk.panel->ratingMenu())),
      (QStringList{"全部星级", "1 星及以上", "2 星及以上", "3 星及以上", "4 星及以上", "5 星"}));
  pick(desk.menu(desk.panel->ratingMenu()), "4 星及以上");
  EXPECT_EQ(desk.w->selection().minimum, 4);
  EXPECT_EQ(desk.panel->ratingMenu()->title(), QStringLiteral("4 星及以上"));
  EXPECT_EQ(checked(desk.menu(desk.panel->ratingMenu())), QStringList{"4 星及以上"});
  EXPECT_EQ(desk.count(), QStringLiteral("0 张"));
  pick(desk.menu(desk.panel->ratingMenu()), "全部星级");
  EXPECT_EQ(desk.count(), QStringLiteral("5 张"));

  EXPECT_EQ(titles(desk.menu(desk.panel->colorMenu())),
            (QStringList{"全部色标", "无色标", "红色", "黄色", "绿色", "蓝色", "紫色"}));
  pick(desk.menu(desk.panel->colorMenu()), "红色");
  EXPECT_EQ(desk.w->selection().color, "Red");
  EXPECT_EQ(desk.panel->colorMenu()->title(), QStringLiteral("红色"));
  EXPECT_EQ(desk.count(), QStringLiteral("0 张"));
  pick(desk.menu(desk.panel->colorMenu()), "无色标");
  EXPECT_EQ(desk.w->selection().color, "");
  EXPECT_EQ(desk.count(), QStringLiteral("5 张"));

  // "清除筛选" resets everything; the controls show it and the panel stays.
  desk.panel->clearButton()->click();
  harness::deliver();
  const Selection& cleared = desk.w->selection();
  EXPECT_FALSE(cleared.hasFilters());
  EXPECT_EQ(desk.panel->formatControl()->current(), 0);
  EXPECT_EQ(desk.panel->adjustmentControl()->current(), 0);
  EXPECT_EQ(desk.panel->ratingMenu()->title(), QStringLiteral("全部星级"));
  EXPECT_EQ(desk.panel->colorMenu()->title(), QStringLiteral("全部色标"));
  EXPECT_FALSE(desk.panel->clearButton()->isEnabled());
  EXPECT_EQ(desk.dismissed, 0);

  // A search text alone enables it, and it clears the text too.
  desk.w->libraryFilter(&Selection::query).set("DSC");
  harness::deliver();
  EXPECT_TRUE(desk.panel->clearButton()->isEnabled());
  desk.panel->clearButton()->click();
  harness::deliver();
  EXPECT_EQ(desk.w->selection().query, "");
}

TEST(PhotoFilterPanelTest, TheReadButtonCountsUnreadPhotosClosesThePopoverAndReads) {
  harness::ImportHarness desk;
  fixtures::TempDir dir;
  std::vector<ostrel::Photo> photos;
  for (int index = 1; index <= 3; ++index) {
    photos.push_back(harness::exifOriginal(dir.path(), index));
  }
  pelorin::Workspace& w = desk.start(photos);
  support::TestWindow window({560, 480});
  int dismissed = 0;
  auto* panel = new PhotoFilterPanel(w, &window, [&] { ++dismissed; });
  bool built = false;
  QObject::connect(panel, &PhotoFilterPanel::choicesChanged, [&] { built = true; });
  EXPECT_FALSE(panel->readButton()->isVisibleTo(panel));
  ASSERT_TRUE(window.open());
  while (!built) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(panel->choices().unread, 3);
  ASSERT_TRUE(panel->readButton()->isVisible());
  EXPECT_EQ(panel->readButton()->text(), QStringLiteral("补读拍摄信息（3 张）"));

  {
    // Held, so that the reading cannot end before it is looked at.
    harness::PoolHold hold;
    panel->readButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(w.busy(), QStringLiteral("正在读取拍摄信息…"));
  }
  harness::settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("已读取 3 张"));

  // Opened again, nothing is left to read and the button is gone.
  window.hide();
  built = false;
  window.show();
  while (!built) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(panel->choices().unread, 0);
  EXPECT_FALSE(panel->readButton()->isVisible());
  EXPECT_EQ(titles(*[&]() -> QMenu* {
              panel->cameraMenu()->fillMenu();
              return panel->cameraMenu()->menu();
            }()),
            (QStringList{"全部相机", "未知", "Fujifilm X100V"}));
}

TEST(PhotoFilterPanelTest, ABuildOvertakenByAnotherScopeOrByClosingIsDropped) {
  // The build for all photos waits at the gate; the folder's build runs through.
  fixtures::JobGate gate;
  PanelHarness desk(
      [&gate](const std::shared_ptr<const std::vector<ostrel::Photo>>& photos, const Scope& scope) {
        if (scope == Scope::all()) {
          gate.arrive("all");
        }
        return CaptureChoices(photos, scope);
      });
  ASSERT_TRUE(desk.window.open());
  gate.waitForArrivals(1);
  desk.w->scope(Scope::source(desk.oslo.string()));
  desk.w->refresh();
  desk.waitForBuilds(1);
  const CaptureChoices oslo = desk.panel->choices();
  EXPECT_EQ(oslo.cameras, std::vector<std::string>{"Fujifilm X-T5"});

  // The slow build for the earlier scope finishes last and changes nothing.
  gate.open();
  drain();
  EXPECT_EQ(desk.builds, 1);
  EXPECT_EQ(desk.panel->choices(), oslo);

  // Hidden while a build runs: its result is dropped too; shown again, it builds afresh.
  gate.close();
  desk.w->scope(Scope::all());
  desk.w->refresh();
  harness::deliver();
  gate.waitForArrivals(2);
  desk.window.hide();
  gate.open();
  drain();
  EXPECT_EQ(desk.builds, 1);
  EXPECT_EQ(desk.panel->choices(), oslo);
  desk.window.show();
  desk.waitForBuilds(2);
  EXPECT_EQ(desk.panel->choices().cameras,
            (std::vector<std::string>{"Fujifilm X-T5", "Fujifilm X100V"}));
}

TEST(PhotoFilterPanelTest, ForeignNamesAreShownAsPlainText) {
  harness::ImportHarness desk;
  pelorin::Workspace& w = desk.start();
  const std::filesystem::path folder = desk.folder("Card");
  shoot(folder, "A.jpg", "<b>X&T</b>", "<img src=x>", "2021:07:04 08:00:00");
  w.inspect({folder}, {});
  harness::settle(w);
  w.confirmImport();
  harness::settle(w);

  support::TestWindow window({560, 480});
  auto* panel = new PhotoFilterPanel(w, &window);
  bool built = false;
  QObject::connect(panel, &PhotoFilterPanel::choicesChanged, [&] { built = true; });
  ASSERT_TRUE(window.open());
  while (!built) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  panel->cameraMenu()->fillMenu();
  // In a menu "&" would mark a shortcut letter: it is doubled to stay an ampersand.
  EXPECT_EQ(titles(*panel->cameraMenu()->menu()).last(), QStringLiteral("Fujifilm <b>X&&T</b>"));
  pick(*panel->cameraMenu()->menu(), QStringLiteral("Fujifilm <b>X&&T</b>"));
  EXPECT_EQ(w.selection().camera, "Fujifilm <b>X&T</b>");
  EXPECT_EQ(panel->cameraMenu()->shownTitle(), QStringLiteral("Fujifilm <b>X&T</b>"));
  EXPECT_EQ(panel->cameraMenu()->toolTip(),
            Qt::convertFromPlainText(QStringLiteral("Fujifilm <b>X&T</b>"), Qt::WhiteSpaceNoWrap));
  EXPECT_TRUE(panel->cameraMenu()->toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

} // namespace
