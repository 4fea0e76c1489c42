// The duplicates sheet over a real catalog: identical copies, a burst of three a second apart
// and two originals that went missing. What it shows while comparing and after, that a change of
// mode never shows the earlier mode's answer, the count of unexamined photos, selecting a group
// or one photo in the grid, Escape, and a comparison that fails for another reason than
// cancellation.

#include "pelorin/tools/DuplicateSheet.hpp"

#include "DuplicateHarness.hpp"
#include "pelorin/tools/ElidedLinkButton.hpp"
#include "pelorin/tools/RowList.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "support/WindowInput.hpp"

#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using ostrel::FileAudit::Match;
using pelorin::DuplicateSheet;
using pelorin::LibraryAction;
using toolharness::DuplicateHarness;
using toolharness::labels;
using toolharness::settle;

TEST(DuplicateSheetTest, OpensOnIdenticalFilesWithTheSpinnerUntilTheFirstAnswer) {
  DuplicateHarness desk;
  // Qt's pool is held, so the sheet is seen comparing.
  std::optional<harness::PoolHold> hold(std::in_place);
  DuplicateSheet sheet(*desk.workspace);
  auto* modes = sheet.findChild<pelorin::SegmentedControl*>();
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->current(), 0);
  EXPECT_EQ(modes->title(0), QStringLiteral("相同文件"));
  EXPECT_EQ(modes->title(1), QStringLiteral("相似构图"));
  EXPECT_EQ(modes->title(2), QStringLiteral("连续拍摄"));
  EXPECT_FALSE(sheet.answer());
  EXPECT_TRUE(labels(&sheet).contains(QStringLiteral("正在比对原片…")));
  hold.reset();

  settle(sheet);
  ASSERT_TRUE(sheet.answer());
  ASSERT_EQ(sheet.answer()->groups.size(), 1u);
  EXPECT_EQ(desk.paths(sheet, 0), (QStringList{desk.pathOf("A.jpg"), desk.pathOf("A copy.jpg")}));
  const QStringList shown = labels(&sheet);
  EXPECT_TRUE(shown.contains(QStringLiteral("2 张")));
  EXPECT_FALSE(shown.contains(QStringLiteral("正在比对原片…")));
  // The two missing originals could not be examined.
  EXPECT_EQ(sheet.answer()->skipped, 2);
  EXPECT_TRUE(shown.contains(QStringLiteral("未能检查 2 张")));
}

TEST(DuplicateSheetTest, AChangeOfModeNeverShowsTheEarlierModesAnswer) {
  DuplicateHarness desk;
  // Both comparisons wait until the test lets them go: bursts first, identical files last.
  QSemaphore exactGate;
  QSemaphore burstGate;
  std::atomic<bool> exactEnded = false;
  DuplicateSheet::Audit held = [&](const std::vector<ostrel::Photo>& photos, Match match,
                                   const ostrel::CancelToken& cancel) {
    (match == Match::exact ? exactGate : burstGate).acquire();
    struct Ended {
      std::atomic<bool>& flag;
      bool exact;
      ~Ended() { flag = flag || exact; }
    } ended{exactEnded, match == Match::exact};
    return ostrel::FileAudit::group(photos, match, cancel);
  };
  DuplicateSheet sheet(*desk.workspace, nullptr, held);
  int answers = 0;
  QObject::connect(&sheet, &DuplicateSheet::compared, [&] { ++answers; });

  sheet.setMode(Match::burst);
  EXPECT_FALSE(sheet.answer());
  EXPECT_TRUE(labels(&sheet).contains(QStringLiteral("正在比对原片…")));
  burstGate.release();
  settle(sheet);
  const ostrel::FileAudit::Result bursts =
      ostrel::FileAudit::group(desk.workspace->photos(), Match::burst);
  EXPECT_EQ(*sheet.answer(), bursts);
  // The missing originals and the photos without a capture time.
  EXPECT_EQ(bursts.skipped, 5);
  EXPECT_TRUE(labels(&sheet).contains(QStringLiteral("未能检查 5 张")));

  // The identical-file answer comes late, and is dropped.
  exactGate.release();
  toolharness::until([&] { return exactEnded.load(); });
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(*sheet.answer(), bursts);
  EXPECT_EQ(sheet.findChild<pelorin::SegmentedControl*>()->current(), 2);
}

TEST(DuplicateSheetTest, AGroupOfThreeIsSelectedInTheGridWithTheFiltersCleared) {
  DuplicateHarness desk;
  harness::TestWorkspace& w = *desk.workspace;
  DuplicateSheet sheet(w);
  sheet.setMode(Match::burst);
  settle(sheet);
  ASSERT_EQ(sheet.answer()->groups.size(), 1u);
  EXPECT_TRUE(labels(sheet.list()).contains(QStringLiteral("3 张")));
  EXPECT_EQ(desk.paths(sheet, 0),
            (QStringList{desk.pathOf("S1.jpg"), desk.pathOf("S2.jpg"), desk.pathOf("S3.jpg")}));
  // Long paths are shortened in the middle and whole in their help tip.
  auto* first = sheet.list()->row(0)->findChildren<pelorin::ElidedLinkButton*>().front();
  first->resize(120, first->height());
  EXPECT_TRUE(first->shownText().contains(QChar(0x2026)));
  EXPECT_TRUE(first->shownText().endsWith(QStringLiteral(".jpg")));
  EXPECT_TRUE(first->toolTip().contains(QStringLiteral("S1.jpg")));

  // A filter hides everything; selecting the group clears it.
  ostrel::Selection filtered = w.selection();
  filtered.minimum = 5;
  w.setSelection(std::move(filtered));
  w.refresh();
  ASSERT_TRUE(w.selection().visible().empty());
  toolharness::button(sheet.list(), QStringLiteral("选中这组"))->click();

  EXPECT_FALSE(w.action());
  EXPECT_EQ(sheet.QDialog::result(), QDialog::Accepted);
  EXPECT_EQ(w.selection().minimum, 0);
  const std::unordered_set<ostrel::Uuid> burst{desk.named("S1.jpg").id, desk.named("S2.jpg").id,
                                               desk.named("S3.jpg").id};
  EXPECT_EQ(w.selection().selected(), burst);
  EXPECT_EQ(w.current()->name(), "S1.jpg");
}

TEST(DuplicateSheetTest, APathSelectsThatPhotoAloneAndEscapeChangesNothing) {
  DuplicateHarness desk;
  harness::TestWorkspace& w = *desk.workspace;
  {
    DuplicateSheet sheet(w);
    settle(sheet);
    auto links = sheet.list()->row(0)->findChildren<pelorin::ElidedLinkButton*>();
    ASSERT_EQ(links.size(), 2);
    links[1]->click();
    EXPECT_FALSE(w.action());
    EXPECT_EQ(w.selection().selected(),
              std::unordered_set<ostrel::Uuid>{desk.named("A copy.jpg").id});
  }
  const ostrel::Selection before = w.selection();
  w.setAction(LibraryAction::duplicates);
  DuplicateSheet sheet(w);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  support::key(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_FALSE(w.action());
  EXPECT_EQ(w.selection().selected(), before.selected());
}

TEST(DuplicateSheetTest, NoAlikePhotosShowTheEmptyStateAndAFailureShowsItsMessage) {
  toolharness::Harness desk;
  const auto card = desk.folder("Card");
  desk.add(card / "One.jpg", toolharness::pattern(1));
  desk.add(card / "Two.jpg", toolharness::pattern(6));
  desk.start();
  {
    DuplicateSheet sheet(*desk.workspace);
    settle(sheet);
    EXPECT_TRUE(sheet.answer()->groups.empty());
    EXPECT_TRUE(labels(&sheet).contains(QStringLiteral("未发现匹配组")));
    // Every photo was examined: no count of unexamined ones.
    EXPECT_FALSE(labels(&sheet).join(' ').contains(QStringLiteral("未能检查")));
  }
  struct Case {
    std::function<void()> fail;
    QString message;
  };
  const Case cases[] = {
      {[] { throw ostrel::OstrelError("原片离线或无法读取"); },
       QStringLiteral("原片离线或无法读取")},
      {[] { throw std::bad_alloc(); }, QStringLiteral("无法比对原片")},
  };
  for (const Case& each : cases) {
    DuplicateSheet sheet(*desk.workspace, nullptr,
                         [&each](const std::vector<ostrel::Photo>&, Match,
                                 const ostrel::CancelToken&) -> ostrel::FileAudit::Result {
                           each.fail();
                           return {};
                         });
    settle(sheet);
    EXPECT_EQ(sheet.failure(), each.message);
    EXPECT_TRUE(labels(&sheet).contains(each.message));
    EXPECT_FALSE(labels(&sheet).contains(QStringLiteral("正在比对原片…")));
  }
}

} // namespace
