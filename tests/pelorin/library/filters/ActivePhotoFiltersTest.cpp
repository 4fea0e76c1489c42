// The bar of active filter chips over a workspace whose catalog came from a real scan: the chip
// texts and their order, removing one filter by its chip, clearing all, and the layout on one
// line or, when too narrow, on two.

#include "pelorin/library/filters/ActivePhotoFilters.hpp"

#include "FilterHarness.hpp"
#include "pelorin/library/filters/FilterChip.hpp"

#include <QPushButton>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using namespace filterharness;
using ostrel::Selection;
using pelorin::ActivePhotoFilters;
using pelorin::FilterChip;

// Capture filters get a prefix, so that one comparison covers the text, the order and the group a
// filter belongs to.
QStringList texts(const std::vector<pelorin::ActiveFilter>& filters) {
  QStringList list;
  for (const pelorin::ActiveFilter& filter : filters) {
    list << (filter.capture ? QStringLiteral("capture:") : QString()) + filter.text;
  }
  return list;
}

// Uses the full text of a chip and not the shortened one it may be showing, so the result does not
// depend on the width.
QStringList texts(const QList<FilterChip*>& chips) {
  QStringList list;
  for (const FilterChip* chip : chips) {
    list << chip->text();
  }
  return list;
}

TEST(ActivePhotoFiltersTest, ChipTextsInOrder) {
  Selection selection;
  EXPECT_TRUE(pelorin::activeFilters(selection).empty());
  selection.query = "rome";
  // The search text is part of the selection but gets no chip, as it already stands in the search
  // field.
  EXPECT_TRUE(pelorin::activeFilters(selection).empty());

  selection.flag = ostrel::PhotoFlagFilter::rejected;
  selection.format = ostrel::PhotoFormatFilter::raw;
  selection.minimum = 3;
  EXPECT_EQ(texts(pelorin::activeFilters(selection)), (QStringList{"已拒绝", "RAW", "3 星及以上"}));

  struct Case {
    int minimum;
    std::optional<std::string> color;
    QString rating;
    QString colour;
  };
  // Five stars is the top rating and so has no "及以上". Known colour names are translated only in
  // their exact spelling: "Red" becomes "红色" while "red" stays as it is. Unknown names, even ones
  // that look like markup, are shown unchanged.
  for (const Case& each :
       {Case{5, "Red", "5 星", "红色"}, Case{1, "", "1 星及以上", "无色标"},
        Case{2, "red", "2 星及以上", "red"}, Case{4, "<b>Teal</b>", "4 星及以上", "<b>Teal</b>"}}) {
    Selection one;
    one.minimum = each.minimum;
    one.color = each.color;
    EXPECT_EQ(texts(pelorin::activeFilters(one)), (QStringList{each.rating, each.colour}));
  }

  Selection capture;
  capture.lens = "";
  capture.camera = "";
  capture.captureDate = "";
  capture.adjustment = ostrel::PhotoAdjustmentFilter::unedited;
  // The fields were set lens first, yet the lens comes last: the order is fixed as date, camera,
  // lens, with the adjustment ahead of them.
  EXPECT_EQ(texts(pelorin::activeFilters(capture)),
            (QStringList{"未调整", "capture:日期未知", "capture:相机未知", "capture:镜头未知"}));
  capture.captureDate = "2024-05";
  capture.camera = "Fujifilm X100V";
  capture.lens = "23mm F2";
  capture.flag = ostrel::PhotoFlagFilter::picked;
  capture.format = ostrel::PhotoFormatFilter::nonRaw;
  capture.adjustment = ostrel::PhotoAdjustmentFilter::edited;
  EXPECT_EQ(texts(pelorin::activeFilters(capture)),
            (QStringList{"已选用", "非 RAW", "已调整", "capture:2024-05", "capture:Fujifilm X100V",
                         "capture:23mm F2"}));
}

// The window belongs to this struct and the workspace to its base, so the window and the bar in it
// are destroyed first. The bar is a child of the window and needs no delete.
struct ChipHarness : FilterHarness {
  ChipHarness() : window({1000, 80}) {
    bar = new ActivePhotoFilters(*w, &window);
    bar->setGeometry(0, 0, 1000, 80);
  }
  // Changes a copy and assigns it whole, so several filters arrive as one change. The chips may be
  // read only after the refresh and the delivery that follow.
  void set(const std::function<void(Selection&)>& change) {
    Selection copy = w->selection();
    change(copy);
    w->setSelection(std::move(copy));
    w->refresh();
    harness::deliver();
  }
  // Lays the bar out at `width`, at the height it asks for there.
  void layOut(int width) {
    window.resize(width, 120);
    // The height depends on the width, because a narrow bar needs a second line. The 120 of the
    // window leaves room for the 66 that two lines take.
    bar->setGeometry(0, 0, width, bar->heightForWidth(width));
    QCoreApplication::processEvents();
  }

  support::TestWindow window;
  ActivePhotoFilters* bar = nullptr;
};

TEST(ActivePhotoFiltersTest, AChipRemovesItsFilterAndClearRemovesAll) {
  ChipHarness desk;
  ASSERT_TRUE(desk.window.open());
  desk.set([](Selection& s) {
    s.flag = ostrel::PhotoFlagFilter::rejected;
    s.format = ostrel::PhotoFormatFilter::raw;
    s.minimum = 3;
    s.query = "DSC";
  });
  ASSERT_EQ(texts(desk.bar->attributes()), (QStringList{"已拒绝", "RAW", "3 星及以上"}));
  FilterChip* raw = desk.bar->attributes()[1];
  EXPECT_EQ(raw->accessibleName(), QStringLiteral("移除筛选：RAW"));
  EXPECT_EQ(raw->toolTip(),
            Qt::convertFromPlainText(QStringLiteral("移除RAW筛选"), Qt::WhiteSpaceNoWrap));
  // The chip can be reached with Tab, but a click does not move the focus to it.
  EXPECT_EQ(raw->focusPolicy(), Qt::TabFocus);

  // The chips need their final places before the click, which is aimed at the middle of one.
  desk.layOut(1000);
  support::click(raw, raw->rect().center());
  harness::deliver();
  // Only the format goes back to its neutral value; the two other chips must survive. The clicked
  // chip is not used again after this, since the bar may have replaced it.
  EXPECT_EQ(desk.w->selection().format, ostrel::PhotoFormatFilter::all);
  EXPECT_EQ(texts(desk.bar->attributes()), (QStringList{"已拒绝", "3 星及以上"}));

  // Clearing takes the search text too, and leaves no photo filter (the window hides the bar).
  desk.bar->clearButton()->click();
  harness::deliver();
  EXPECT_FALSE(desk.w->selection().hasFilters());
  EXPECT_EQ(desk.w->selection().query, "");
  EXPECT_TRUE(desk.bar->attributes().isEmpty());

  // The last filter reset by its chip leaves no photo filter either.
  desk.set([](Selection& s) { s.camera = ""; });
  ASSERT_EQ(texts(desk.bar->capture()), QStringList{"相机未知"});
  // One of the five photos matches this filter, so the return to 5 below proves that removing the
  // chip also renews the list.
  EXPECT_EQ(desk.visible(), 1u);
  desk.layOut(1000);
  FilterChip* camera = desk.bar->capture().front();
  support::click(camera, camera->rect().center());
  harness::deliver();
  EXPECT_FALSE(desk.w->selection().hasPhotoFilters());
  EXPECT_EQ(desk.visible(), 5u);
}

TEST(ActivePhotoFiltersTest, ChipsStayOnOneLineWhileTheyFitAndOtherwiseTakeTwo) {
  ChipHarness desk;
  ASSERT_TRUE(desk.window.open());
  desk.set([&](Selection& s) {
    s.flag = ostrel::PhotoFlagFilter::picked;
    s.minimum = 2;
    s.color = "Blue";
    s.captureDate = "2024-05-17";
    s.camera = "Fujifilm X100V";
    s.lens = "23mm F2";
  });
  ASSERT_EQ(texts(desk.bar->attributes()), (QStringList{"已选用", "2 星及以上", "蓝色"}));
  ASSERT_EQ(texts(desk.bar->capture()), (QStringList{"2024-05-17", "Fujifilm X100V", "23mm F2"}));

  // Wide: one line 24 high, 12 below, each chip at its natural width, capture after attributes.
  desk.layOut(1000);
  EXPECT_FALSE(desk.bar->rows()->twoLines());
  EXPECT_EQ(desk.bar->height(), 24 + 12);
  // Runs along the line as the expected left edge: it starts at the margin of 20, and each chip
  // moves it on by its own width plus a gap of 8. The gap between the last attribute and the first
  // capture chip is the same.
  int x = desk.bar->rows()->x();
  EXPECT_EQ(x, 20);
  QList<FilterChip*> all = desk.bar->attributes();
  all.append(desk.bar->capture());
  for (const FilterChip* chip : all) {
    EXPECT_EQ(chip->mapTo(desk.bar, QPoint(0, 0)), QPoint(x, 0)) << chip->text().toStdString();
    EXPECT_EQ(chip->size(), chip->sizeHint());
    EXPECT_EQ(chip->shownText(), chip->text());
    x += chip->width() + 8;
  }
  QPushButton* clear = desk.bar->clearButton();
  // QRect::right() is the last pixel inside, one less than the edge. With a margin of 20 in a
  // width of 1000 that gives 979.
  EXPECT_EQ(clear->geometry().right(), 1000 - 20 - 1);
  // Half of the line height of 24. One pixel of tolerance covers the rounding of the integer
  // centre.
  EXPECT_NEAR(clear->geometry().center().y(), 12, 1);

  // Narrow: the capture chips move below, 6 apart; "清除筛选" stays at the right, centred.
  const int narrow =
      desk.bar->rows()->sizeHint().width() + 40 + 16 + clear->sizeHint().width() - 60;
  desk.layOut(narrow);
  EXPECT_TRUE(desk.bar->rows()->twoLines());
  // Two lines of 24 with 6 between them and 12 below make 66. The second line therefore starts at
  // 24 + 6 = 30, as the next check expects.
  EXPECT_EQ(desk.bar->height(), 24 + 6 + 24 + 12);
  EXPECT_EQ(desk.bar->capture().front()->mapTo(desk.bar, QPoint(0, 0)), QPoint(20, 30));
  EXPECT_EQ(desk.bar->attributes().front()->mapTo(desk.bar, QPoint(0, 0)), QPoint(20, 0));
  EXPECT_EQ(clear->geometry().right(), narrow - 20 - 1);
  // The button is centred on both lines together, without the space below them: (24 + 6 + 24) / 2
  // = 27.
  EXPECT_NEAR(clear->geometry().center().y(), 27, 1);

  // Very narrow: the chips of a line narrow and shorten their texts in the middle.
  desk.layOut(360);
  EXPECT_TRUE(desk.bar->rows()->twoLines());
  const FilterChip* camera = desk.bar->capture()[1];
  EXPECT_LT(camera->width(), camera->sizeHint().width());
  // U+2026 is the ellipsis put in place of the left out characters.
  EXPECT_TRUE(camera->shownText().contains(QChar(0x2026))) << camera->shownText().toStdString();
  // Both values are in the coordinates of the rows widget, so this says that the last chip does
  // not run out of its line.
  EXPECT_LE(desk.bar->capture().back()->geometry().right(), desk.bar->rows()->width());
}

} // namespace
