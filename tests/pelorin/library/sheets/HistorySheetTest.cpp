// The edit-history list over a real catalog: rows newest first with the photo's file name or
// the count, undoing from a row, and the keys.

#include "pelorin/library/sheets/HistorySheet.hpp"

#include "CommandHarness.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"

#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

using namespace commandharness;
using pelorin::HistorySheet;
using pelorin::LibraryAction;

// Builds histories of known shape over twelve photos, one rate() call for each entry, then opens
// the history sheet and reads its rows or clicks their buttons. A row is found by its object name,
// "entry" and the edit's number counted from the oldest, so entry0 is the first edit. The sheet
// closes after an undo, so a test has to open it again before using another row.
struct HistoryHarness : CommandHarness {
  HistoryHarness() : CommandHarness(12) {}

  // Rates the selected photos through the edit pipeline: one history entry.
  void rate(int rating) {
    workspace->edit({}, [rating](ostrel::Photo& photo) { photo.rating = rating; });
    deliver();
  }

  HistorySheet* open() { return raise<HistorySheet>(LibraryAction::history); }

  static QStringList rows(const HistorySheet* sheet) {
    QStringList texts;
    // The search is limited to direct children with an anchored name, so the labels and buttons
    // inside a row are not taken for rows.
    for (QWidget* row : sheet->list()->widget()->findChildren<QWidget*>(
             QRegularExpression(QStringLiteral("^entry\\d+$")), Qt::FindDirectChildrenOnly)) {
      texts << row->objectName() + QLatin1Char(' ') + named<QLabel>(row, "name")->text() +
                   QLatin1Char(' ') + named<pelorin::ElidedLabel>(row, "detail")->text();
    }
    return texts;
  }
};

TEST(HistorySheetTest, AnEmptyHistoryShowsAnEmptyListAndOnlyClose) {
  HistoryHarness scene;
  HistorySheet* sheet = scene.open();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(named<QLabel>(sheet, "title")->text(), QStringLiteral("编辑历史"));
  EXPECT_TRUE(HistoryHarness::rows(sheet).isEmpty());
  // The list keeps its fixed height without any rows, so the sheet does not shrink when there is
  // nothing to show.
  EXPECT_EQ(sheet->list()->height(), HistorySheet::listHeight);
  EXPECT_EQ(named<QPushButton>(sheet, "confirm"), nullptr);
  QPushButton* close = named<QPushButton>(sheet, "close");
  ASSERT_NE(close, nullptr);
  // "关闭" sits at the leading edge.
  EXPECT_EQ(close->mapTo(sheet, QPoint(0, 0)).x(), pelorin::FramedSheet::padding);
  // With no confirm button, Return has nothing to trigger and must not close the sheet.
  scene.key(sheet, Qt::Key_Return);
  EXPECT_EQ(scene.sheet(), sheet);
  scene.key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(scene.closed());
}

TEST(HistorySheetTest, RowsAreNewestFirstWithTheFileNameOrTheCount) {
  HistoryHarness scene;
  ostrel::Selection all = scene.model().selection();
  all.selectAll();
  scene.model().setSelection(all);
  // The first edit touches all 12 photos and becomes entry0, which shows a count. The second
  // touches only position 3, the fourth photo, and becomes entry1 with that photo's file name.
  scene.rate(2);
  scene.select({3});
  scene.rate(5);
  HistorySheet* sheet = scene.open();
  const QString fourth = QString::fromStdString(
      std::filesystem::path(scene.model().current()->path).filename().string());
  EXPECT_EQ(HistoryHarness::rows(sheet), (QStringList{QStringLiteral("entry1 选片标记 ") + fourth,
                                                    QStringLiteral("entry0 选片标记 12 张")}));
  click(named<QPushButton>(sheet, "close"));
  EXPECT_TRUE(scene.closed());
  // Closing the sheet is no undo: both edits are still there.
  EXPECT_EQ(scene.model().history().past.size(), 2u);
}

TEST(HistorySheetTest, UndoingFromARowTakesBackItAndEveryNewerEdit) {
  HistoryHarness scene;
  scene.select({0});
  scene.rate(1);
  scene.rate(2);
  scene.rate(3);
  const ostrel::Uuid id = scene.model().current()->id;
  // The photo is looked up again by its id on each call, so the value is the current one.
  const auto rating = [&scene, id] {
    return scene.model().photos()[scene.model().indices().at(id)].rating;
  };

  // The newest row takes back only the latest edit.
  HistorySheet* sheet = scene.open();
  click(named<QPushButton>(named<QWidget>(sheet, "entry2"), "revert"));
  EXPECT_TRUE(scene.closed());
  // The ratings went 1, 2, 3, so undoing entry2 gives 2, leaves two edits in the past and moves
  // one to the future.
  EXPECT_EQ(rating(), 2);
  EXPECT_EQ(scene.model().history().past.size(), 2u);
  EXPECT_EQ(scene.model().history().future.size(), 1u);

  // The oldest row takes back the whole listed history.
  sheet = scene.open();
  click(named<QPushButton>(named<QWidget>(sheet, "entry0"), "revert"));
  EXPECT_TRUE(scene.closed());
  // Undoing entry0 takes back the two edits still listed and returns the photo to its unrated 0.
  EXPECT_EQ(rating(), 0);
  EXPECT_TRUE(scene.model().history().past.empty());
  // Changes reach the catalog through the store's queue, so it has to be drained before the stored
  // photos are read.
  scene.model().store().drain();
  for (const ostrel::Photo& photo : scene.h.stored()) {
    EXPECT_EQ(photo.rating, 0);
  }
}

} // namespace
