// The XMP sheet over real originals and sidecars: photos whose sidecar updates them, one
// without a sidecar, one whose sidecar adds nothing and one whose sidecar name two originals
// share; the order of the list, the summary, choosing rows, applying as one edit, no photos,
// and closing while reading.

#include "pelorin/tools/XMPSheet.hpp"

#include "XMPHarness.hpp"
#include "fixtures/Sidecars.hpp"
#include "pelorin/tools/RowList.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "support/WindowInput.hpp"

#include <QCheckBox>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using pelorin::LibraryAction;
using pelorin::XMPSheet;
using toolharness::loaded;
using toolharness::SidecarHarness;

// Dereferences rows(), which stays empty until the reading is over, so call it after loaded().
std::vector<std::string> names(const XMPSheet& sheet) {
  std::vector<std::string> all;
  for (const ostrel::XMP::Row& row : *sheet.rows()) {
    all.push_back(row.before.name());
  }
  return all;
}

TEST(XMPSheetTest, ListsUpdatesFirstAndAppliesTheChosenOnes) {
  SidecarHarness desk;
  harness::TestWorkspace& w = *desk.workspace;
  // Qt's pool is held, so the sheet is seen reading.
  std::optional<harness::PoolHold> hold(std::in_place);
  // The names are passed in an order that mixes updates with skipped photos, so the list's later
  // order shows that the sheet sorts. The hold has to exist before the sheet does, or the reading
  // could finish before the checks below.
  auto sheet = desk.sheet({"U1.jpg", "N.jpg", "U2.jpg", "Same.jpg", "D.jpg"});
  // Reading: the spinner, no summary, no toggle, nothing to apply.
  EXPECT_TRUE(toolharness::labels(sheet.get()).contains(QStringLiteral("正在检查侧车文件…")));
  EXPECT_FALSE(sheet->summary()->isVisibleTo(sheet.get()));
  EXPECT_FALSE(sheet->toggleButton()->isVisibleTo(sheet.get()));
  EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("读取 0 张"));
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  // The hold must go before loaded() waits: with the pool still held the reading could not finish,
  // and the wait would turn the event loop without end.
  hold.reset();

  loaded(*sheet);
  // U1 and U2 have something to bring in and move to the front. The skipped three keep their order
  // among themselves. Same.jpg is skipped because it already has rating 2, D.jpg because D.tif
  // shares the name D.xmp.
  EXPECT_EQ(names(*sheet),
            (std::vector<std::string>{"U1.jpg", "U2.jpg", "N.jpg", "Same.jpg", "D.jpg"}));
  EXPECT_EQ(sheet->summary()->text(), QStringLiteral("2 张可更新 · 3 张跳过"));
  EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("读取 2 张"));
  EXPECT_EQ(sheet->toggleButton()->text(), QStringLiteral("取消全选"));
  // Positions 0 and 1 are the two updates, ticked from the start; positions 2 to 4 are skipped
  // rows, whose boxes are disabled and clear.
  for (std::size_t position = 0; position < 5; ++position) {
    QCheckBox* check = sheet->checkBox(position);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->isEnabled(), position < 2) << position;
    EXPECT_EQ(check->isChecked(), position < 2) << position;
  }
  // The help tip of a row is its sidecar, or the original when none was found.
  EXPECT_TRUE(sheet->list()->row(0)->toolTip().contains(QStringLiteral("U1.xmp")));
  EXPECT_TRUE(sheet->list()->row(2)->toolTip().contains(QStringLiteral("N.jpg")));

  // Position 1 is U2.jpg. With one of two updates left, the toggle offers to choose all again,
  // since it offers to clear only when every update is chosen.
  sheet->checkBox(1)->click();
  EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("读取 1 张"));
  EXPECT_EQ(sheet->toggleButton()->text(), QStringLiteral("全选"));
  sheet->checkBox(3)->click(); // skipped rows cannot be chosen
  EXPECT_EQ(sheet->included().size(), 1u);

  sheet->applyButton()->click();
  EXPECT_FALSE(w.action());
  EXPECT_FALSE(sheet->isVisible());
  // Only U1 was still ticked. U2 keeps no keywords although its sidecar has two, Same keeps 2
  // rather than the sidecar's 5, and D stays at 0 although D.xmp says 3.
  EXPECT_EQ(desk.named("U1.jpg").rating, 4);
  EXPECT_TRUE(desk.named("U2.jpg").keywords.empty());
  EXPECT_EQ(desk.named("Same.jpg").rating, 2);
  EXPECT_EQ(desk.named("D.jpg").rating, 0);
  // One step back in the history takes U1 from 4 to 0 again.
  w.moveHistory(false);
  EXPECT_EQ(desk.named("U1.jpg").rating, 0);
}

TEST(XMPSheetTest, TheToggleChoosesAllOrNone) {
  SidecarHarness desk;
  auto sheet = desk.sheet({"U1.jpg", "U2.jpg", "N.jpg"});
  loaded(*sheet);
  // Both updates begin chosen, so the first click clears them and the second chooses them again.
  sheet->toggleButton()->click();
  EXPECT_TRUE(sheet->included().empty());
  EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("读取 0 张"));
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  EXPECT_EQ(sheet->toggleButton()->text(), QStringLiteral("全选"));
  EXPECT_FALSE(sheet->checkBox(0)->isChecked());
  sheet->toggleButton()->click();
  // The toggle restores the updates and nothing more: N.jpg, which has no sidecar, does not join
  // the choice.
  EXPECT_EQ(sheet->included(), sheet->changes());
  EXPECT_EQ(sheet->toggleButton()->text(), QStringLiteral("取消全选"));
  EXPECT_TRUE(sheet->checkBox(1)->isChecked());
  // The key press is sent to a window that is really on screen, so the test stops here if it is
  // never exposed. Return then applies the choice as the button would.
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  support::key(sheet.get(), Qt::Key_Return);
  EXPECT_EQ(desk.named("U2.jpg").keywords, (std::vector<std::string>{"Sea", "Sun"}));
}

TEST(XMPSheetTest, NothingToInspectOrEverythingSkipped) {
  SidecarHarness desk;
  {
    // With every photo filtered out there is nothing for the sheet to read, yet it still reports
    // rows, an empty list rather than none. The block ends this sheet's life before the next one
    // is made.
    desk.hideAll();
    auto sheet = desk.sheet({});
    loaded(*sheet);
    EXPECT_TRUE(sheet->rows()->empty());
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("0 张可更新 · 0 张跳过"));
    EXPECT_FALSE(sheet->toggleButton()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->applyButton()->text(), QStringLiteral("读取 0 张"));
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
  }
  // Without this the names below would have no visible position, and select() would click at -1.
  desk.workspace->clearFilters();
  auto sheet = desk.sheet({"N.jpg", "D.jpg"});
  loaded(*sheet);
  EXPECT_EQ(sheet->summary()->text(), QStringLiteral("0 张可更新 · 2 张跳过"));
  EXPECT_FALSE(sheet->toggleButton()->isVisibleTo(sheet.get()));
  EXPECT_FALSE(sheet->checkBox(0)->isEnabled());
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
}

TEST(XMPSheetTest, ClosingWhileReadingDropsTheAnswer) {
  SidecarHarness desk;
  std::optional<harness::PoolHold> hold(std::in_place);
  auto sheet = desk.sheet({"U1.jpg", "U2.jpg"});
  sheet->reject();
  hold.reset();
  EXPECT_FALSE(desk.workspace->action());
  // A dropped answer gives no signal to wait for, so the loop is turned twenty times, up to 10 ms
  // each, to let a late one arrive.
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(sheet->rows());
}

} // namespace
