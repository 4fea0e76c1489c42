// The compare sheet over real originals: stepping with three and with two photos, swapping,
// picking a visible and a hidden photo (flag, selection, undo), an original that went missing,
// fast stepping while renders wait, and fewer than two photos.

#include "pelorin/tools/CompareSheet.hpp"

#include "CompareHarness.hpp"
#include "fixtures/JobGate.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/tools/CompareImage.hpp"
#include "support/WindowInput.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::CompareImage;
using pelorin::CompareSheet;
using pelorin::LibraryAction;
using toolharness::colours;
using toolharness::CompareHarness;
using toolharness::rendered;

// A pane without a photo reads as "none", so a failed check prints a word instead of dereferencing
// an empty photo.
std::string nameIn(const CompareImage* pane) {
  return pane->photo() ? pane->photo()->name() : std::string("none");
}

// The originals are JPEGs, whose lossy coding shifts colours a little, so each channel may be off
// by up to 23. No two entries of `colours` can be confused: every pair differs by at least 160 in
// some channel, as red and yellow do in green (40 against 200).
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
         std::abs(a.blue() - b.blue()) < 24;
}

// One pixel stands for the whole picture because each photo has a single colour. Wait with
// rendered() first, since a null image has no pixel to read.
QColor centre(const QImage& image) {
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The counter gives the candidate's place in the chosen list, counted from 1, with C1 as the
// reference at place 1. Stepping right goes 2, 3 and then 2 again, because place 1 is passed over.
TEST(CompareSheetTest, ThreePhotosStepRoundAndSkipTheReference) {
  CompareHarness desk(3);
  CompareSheet sheet(*desk.workspace, desk.chosen({"C1.jpg", "C2.jpg", "C3.jpg"}));
  EXPECT_EQ(nameIn(sheet.left()), "C1.jpg");
  EXPECT_EQ(nameIn(sheet.right()), "C2.jpg");
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("2 / 3"));
  rendered(sheet.left());
  rendered(sheet.right());
  EXPECT_TRUE(near(centre(sheet.left()->bitmap()), colours[0]));
  EXPECT_TRUE(near(centre(sheet.right()->bitmap()), colours[1]));

  sheet.show();
  // Showing a window is asynchronous, so the keys wait until it is active. ASSERT stops the test
  // here, where the cause is plain, instead of at the key checks below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  support::key(&sheet, Qt::Key_Right);
  EXPECT_EQ(nameIn(sheet.right()), "C3.jpg");
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("3 / 3"));
  support::key(&sheet, Qt::Key_Right);
  EXPECT_EQ(nameIn(sheet.right()), "C2.jpg");
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("2 / 3"));
  // One step left of place 2 would be the reference, so the candidate goes round to the last
  // photo.
  support::key(&sheet, Qt::Key_Left);
  EXPECT_EQ(nameIn(sheet.right()), "C3.jpg");
  // A step renders the right pane alone; the left keeps its picture.
  EXPECT_FALSE(sheet.left()->bitmap().isNull());
  rendered(sheet.right());
  EXPECT_TRUE(near(centre(sheet.right()->bitmap()), colours[2]));

  support::key(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  // chosen() set the compare action, and Escape has to clear it as well as hide the sheet.
  EXPECT_FALSE(desk.workspace->action());
}

TEST(CompareSheetTest, TwoPhotosKeepTheirCandidateAndSwapExchangesTheSides) {
  CompareHarness desk(2);
  CompareSheet sheet(*desk.workspace, desk.chosen({"C1.jpg", "C2.jpg"}));
  // With two photos there is one candidate, so a step in either direction comes back to it.
  sheet.step(1);
  sheet.step(-1);
  EXPECT_EQ(nameIn(sheet.right()), "C2.jpg");
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("2 / 2"));
  toolharness::button(&sheet, QStringLiteral("以右图为基准"))->click();
  EXPECT_EQ(nameIn(sheet.left()), "C2.jpg");
  EXPECT_EQ(nameIn(sheet.right()), "C1.jpg");
  // The counter follows the candidate, not the pane: C1 is now on the right and still holds place
  // 1.
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("1 / 2"));
  // After the swap the left pane's "选用" picks the former candidate.
  sheet.left()->pickButton()->click();
  EXPECT_EQ(desk.workspace->current()->name(), "C2.jpg");
}

TEST(CompareSheetTest, PickingAVisiblePhotoFlagsItAloneAndUndoRestoresItsFlag) {
  CompareHarness desk(3);
  harness::TestWorkspace& w = *desk.workspace;
  CompareSheet sheet(w, desk.chosen({"C1.jpg", "C2.jpg", "C3.jpg"}));
  sheet.show();
  sheet.right()->pickButton()->click();

  EXPECT_FALSE(sheet.isVisible());
  EXPECT_FALSE(w.action());
  // All three photos were selected for the sheet, and the pick narrows the selection to the one
  // picked.
  EXPECT_EQ(w.selection().selected(), std::unordered_set<ostrel::Uuid>{desk.named("C2.jpg").id});
  EXPECT_EQ(w.current()->name(), "C2.jpg");
  EXPECT_EQ(desk.named("C2.jpg").flag, 1);
  EXPECT_TRUE(desk.named("C2.jpg").editedFields.contains("flag"));
  EXPECT_EQ(desk.named("C1.jpg").flag, 0);
  EXPECT_EQ(desk.named("C3.jpg").flag, 0);

  // A single step back has to be enough to take the flag away again.
  w.moveHistory(false);
  EXPECT_EQ(desk.named("C2.jpg").flag, 0);
}

TEST(CompareSheetTest, PickingAHiddenPhotoOnlyClosesTheSheet) {
  CompareHarness desk(3, {2, 2, 0});
  harness::TestWorkspace& w = *desk.workspace;
  // The photos are copied out before the filter is set, so the sheet still holds C3 once the grid
  // no longer shows it.
  const std::vector<ostrel::Photo> compared = desk.chosen({"C1.jpg", "C2.jpg", "C3.jpg"});
  ostrel::Selection filtered = w.selection();
  filtered.minimum = 1;
  w.setSelection(std::move(filtered));
  w.refresh();
  ASSERT_EQ(desk.position("C3.jpg"), -1);
  // Taken after the filter and before the sheet, so the check below sees only what the pick itself
  // changes.
  const auto selected = w.selection().selected();

  CompareSheet sheet(w, compared);
  sheet.step(1);
  ASSERT_EQ(nameIn(sheet.right()), "C3.jpg");
  sheet.show();
  sheet.right()->pickButton()->click();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_FALSE(w.action());
  EXPECT_EQ(w.selection().selected(), selected);
  for (const ostrel::Photo& photo : w.photos()) {
    EXPECT_EQ(photo.flag, 0) << photo.name();
  }
  // A pick that changes nothing must not leave an undo step either.
  EXPECT_TRUE(w.history().past.empty());
}

TEST(CompareSheetTest, AMissingOriginalCannotBeReadButCanBePicked) {
  CompareHarness desk(1);
  desk.missing(desk.folder("Card") / "Gone.jpg");
  // The harness constructor has already started the workspace, so it is dropped and started again
  // with the missing photo in the catalog.
  desk.workspace.reset();
  desk.start();
  CompareSheet sheet(*desk.workspace, desk.chosen({"C1.jpg", "Gone.jpg"}));
  // This wait also ends when the pane reports failure. Waiting for a bitmap alone would never
  // finish here.
  rendered(sheet.right());
  EXPECT_TRUE(sheet.right()->failed());
  EXPECT_TRUE(sheet.right()->bitmap().isNull());
  const QImage picture = sheet.right()->grab().toImage();
  EXPECT_FALSE(picture.isNull());
  sheet.right()->pickButton()->click();
  EXPECT_EQ(desk.named("Gone.jpg").flag, 1);
}

TEST(CompareSheetTest, FastSteppingNeverShowsAnotherPhotosPicture) {
  CompareHarness desk(4);
  // The worker's hook holds a reference to the gate, so the gate is declared first and outlives
  // the worker.
  fixtures::JobGate gate;
  pelorin::PreviewWorker::Settings settings;
  settings.beforeJob = [&gate](const pelorin::PreviewRequest& request) {
    gate.arrive(request.photo.name());
  };
  pelorin::PreviewWorker worker(settings);
  CompareSheet sheet(*desk.workspace, desk.chosen({"C1.jpg", "C2.jpg", "C3.jpg", "C4.jpg"}),
                     worker);
  std::vector<std::string> shown;
  // The name is taken at the moment of each signal, so a late render of a photo already stepped
  // past would add an entry.
  QObject::connect(sheet.right(), &CompareImage::rendered,
                   [&] { shown.push_back(nameIn(sheet.right())); });
  gate.waitForArrivals(1); // the left pane's render holds the worker
  sheet.step(1);
  sheet.step(1);
  // Two steps from C2 lead to C4. The pane stays empty meanwhile, with no older picture under the
  // new name.
  EXPECT_EQ(nameIn(sheet.right()), "C4.jpg");
  EXPECT_TRUE(sheet.right()->bitmap().isNull());
  gate.open();
  rendered(sheet.right());
  EXPECT_EQ(shown, std::vector<std::string>{"C4.jpg"});
  EXPECT_TRUE(near(centre(sheet.right()->bitmap()), colours[3]));
  // The renders of C2 and C3 were cancelled before they began.
  EXPECT_EQ(gate.arrivals(), (std::vector<std::string>{"C1.jpg", "C4.jpg"}));
}

TEST(CompareSheetTest, FewerThanTwoPhotosShowWhatExistsWithSteppingOff) {
  CompareHarness desk(1);
  harness::TestWorkspace& w = *desk.workspace;
  {
    CompareSheet sheet(w, desk.chosen({"C1.jpg"}));
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("1 / 1"));
    EXPECT_EQ(nameIn(sheet.left()), "C1.jpg");
    // The sheet is never shown, so isVisible() would be false for both panes. isVisibleTo() tells
    // whether the pane would appear with the sheet.
    EXPECT_FALSE(sheet.right()->isVisibleTo(&sheet));
    EXPECT_FALSE(toolharness::button(&sheet, QStringLiteral("以右图为基准"))->isEnabled());
    sheet.step(1);
    sheet.swapSides();
    EXPECT_EQ(sheet.index(), 0);
    EXPECT_EQ(sheet.reference(), 0);
    // Place 1 is outside a list of one photo, so the call does nothing and the action stays set.
    sheet.select(1);
    EXPECT_TRUE(w.action());
    sheet.left()->pickButton()->click();
    EXPECT_EQ(desk.named("C1.jpg").flag, 1);
  }
  // The pick above ended the action, so it is set again for the empty sheet.
  w.setAction(LibraryAction::compare);
  CompareSheet sheet(w, {});
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("0 / 0"));
  EXPECT_FALSE(sheet.left()->isVisibleTo(&sheet));
  EXPECT_TRUE(toolharness::labels(&sheet).contains(QStringLiteral("没有可对比的照片")));
  sheet.step(-1);
  sheet.select(0);
  EXPECT_TRUE(w.action());
}

} // namespace
