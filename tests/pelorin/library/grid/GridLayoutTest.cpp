/*
 * Checks GridLayout's arithmetic from plain numbers, with no widget or workspace. Each case builds
 * a layout with GridLayout::make, then compares the cells it places with what the hit tests, bands
 * and row ranges report for the same geometry. Several expected values use the layout's own
 * cellHeight, so they hold whatever height a cell works out to.
 */
#include "pelorin/library/grid/GridLayout.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::GridLayout;

// 1000 wide at size 176: (960 + 8) / 184 = 5 columns of (960 - 32) / 5 = 185.6; caption 14.
GridLayout five(std::size_t count) {
  return GridLayout::make(1000, 176, 14, count);
}

// The column count is (width - 40 + 8) / (size + 8) rounded down, but at least one: 1340 at 310
// gives 1308 / 318, so 4, while 100 at 176 gives 68 / 184 and still 1.
TEST(GridLayoutTest, ColumnsFillTheWidthBesideThePaddings) {
  const struct {
    qreal width;
    qreal size;
    int columns;
  } cases[] = {{1000, 176, 5}, {1000, 300, 3}, {1340, 176, 7}, {1340, 310, 4}, {100, 176, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const GridLayout layout = GridLayout::make(c.width, c.size, 14, 100);
    EXPECT_EQ(layout.columns, c.columns);
    // At 100 wide the single column gets only the 60 between the paddings, less than the 176 asked
    // for, hence the min.
    EXPECT_GE(layout.cellWidth, std::min(c.size, c.width - 40));
    const QRectF last = layout.cell(static_cast<std::size_t>(c.columns - 1));
    EXPECT_NEAR(last.right(), c.width - 20, 1e-9);
    EXPECT_NEAR(layout.thumbnailHeight, layout.cellWidth / 1.44, 1e-9);
  }
}

TEST(GridLayoutTest, HitTestsFindCellsAndNotTheGaps) {
  const GridLayout layout = five(12);
  EXPECT_EQ(layout.cell(6).topLeft(), QPointF(20 + 185.6 + 8, 16 + layout.cellHeight + 16));
  EXPECT_EQ(layout.positionAt(layout.cell(6).center()), 6u);
  EXPECT_EQ(layout.positionAt(QPointF(10, 30)), std::nullopt);             // side padding
  EXPECT_EQ(layout.positionAt(QPointF(20 + 185.6 + 4, 30)), std::nullopt); // column gap
  EXPECT_EQ(layout.positionAt(QPointF(30, 16 + layout.cellHeight + 8)), std::nullopt); // row gap
  EXPECT_EQ(layout.positionAt(layout.cell(14).center()), std::nullopt); // past the end
}

TEST(GridLayoutTest, BandsCoverEveryCellTheyTouch) {
  const GridLayout layout = five(12);
  // From the padding above cell 0 to the middle of cell 6.
  const QRectF band(QPointF(5, 5), layout.cell(6).center());
  EXPECT_EQ(layout.positionsIn(band), (std::vector<std::ptrdiff_t>{0, 1, 5, 6}));
  EXPECT_EQ(layout.nearestIn(band, layout.cell(6).center()), 6u);
  // Only the paddings and gaps: nothing.
  EXPECT_TRUE(layout.positionsIn(QRectF(2, 2, 15, 10)).empty());
  EXPECT_EQ(layout.nearestIn(QRectF(2, 2, 15, 10), QPointF(17, 12)), std::nullopt);
  // Over the short last row: only the cells that exist.
  const QRectF bottom(layout.cell(10).center(), layout.cell(14).center());
  // Both centres lie on row 2, so this band has no height and must still find cells.
  EXPECT_EQ(layout.positionsIn(bottom), (std::vector<std::ptrdiff_t>{10, 11}));
  EXPECT_EQ(layout.nearestIn(bottom, layout.cell(14).center()), 11u);
}

TEST(GridLayoutTest, RowsInViewAndTheContentHeight) {
  const GridLayout layout = five(12);
  EXPECT_EQ(layout.rows(), 3u);
  EXPECT_EQ(layout.positionsBetween(0, 10),
            (std::pair<std::size_t, std::size_t>{0, 0})); // padding only
  // The pair is half open, and 20 reaches 4 px into the first row.
  EXPECT_EQ(layout.positionsBetween(0, 20), (std::pair<std::size_t, std::size_t>{0, 5}));
  EXPECT_EQ(layout.positionsBetween(layout.cell(5).top() + 1, 10'000),
            (std::pair<std::size_t, std::size_t>{5, 12}));
  // Two paddings, three rows and two gaps; the argument is a minimum, which the empty grid returns
  // as it is.
  EXPECT_EQ(layout.contentHeight(100), 32 + 3 * layout.cellHeight + 2 * 16);
  EXPECT_EQ(five(0).contentHeight(700), 700);
  EXPECT_EQ(five(0).positionAt(QPointF(30, 30)), std::nullopt);
  EXPECT_TRUE(five(0).positionsIn(QRectF(0, 0, 1000, 1000)).empty());
}

} // namespace
