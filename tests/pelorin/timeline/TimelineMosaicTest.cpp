// The collage layout of timeline cards: the worked collages frame for frame, and a table of edge
// cases (sizes that lay nothing out, ratios that are held or replaced, lead tiles held to their
// bounds, the tile cap) with the invariants every layout keeps.
#include "pelorin/timeline/TimelineMosaic.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using pelorin::TimelineMosaic;

// Used both as sizes, where they must give no frames, and as ratios, where a tile among several is
// laid out as if its ratio were 1.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Copies the frames into a plain vector so that they can be compared with the literal lists in the
// tests.
std::vector<QRectF> framesOf(const std::vector<double>& ratios, QSizeF size) {
  const TimelineMosaic::Frames frames = TimelineMosaic::frames(ratios, size);
  return {frames.begin(), frames.end()};
}

// The tops of the distinct rows, in order.
std::vector<double> rowTops(const std::vector<QRectF>& frames) {
  std::vector<double> tops;
  for (const QRectF& frame : frames) {
    // Compares exactly, so tiles of one row must share the very same top; a difference in rounding
    // would count as another row. A lead tile adds no row of its own, as it starts level with the
    // first.
    if (std::find(tops.begin(), tops.end(), frame.top()) == tops.end()) {
      tops.push_back(frame.top());
    }
  }
  // Callers index the result by row, as in tops[2] for the third, so it can't depend on the order
  // of the tiles.
  std::sort(tops.begin(), tops.end());
  return tops;
}

// Every row reaches the right edge and the lowest frames the bottom; nothing is negative or
// outside the collage.
void expectFilled(const std::vector<QRectF>& frames, QSizeF size, const std::string& what) {
  double right = 0;
  double bottom = 0;
  for (const QRectF& frame : frames) {
    EXPECT_GE(frame.width(), 0) << what;
    EXPECT_GE(frame.height(), 0) << what;
    EXPECT_GE(frame.left(), 0) << what;
    EXPECT_GE(frame.top(), 0) << what;
    EXPECT_LE(frame.right(), size.width()) << what;
    EXPECT_LE(frame.bottom(), size.height()) << what;
    right = std::max(right, frame.right());
    bottom = std::max(bottom, frame.bottom());
  }
  // Exact equality: rounding may shift the inner edges, but the outer ones must land on the
  // collage's own size.
  EXPECT_EQ(bottom, size.height()) << what;
  for (const double top : rowTops(frames)) {
    double rowRight = 0;
    for (const QRectF& frame : frames) {
      // A frame belongs to a row if it starts there or reaches down into it from above. In the
      // eight-tile collage the lead runs from 0 to 224 and so counts for the row at 114, but not
      // for the one at 228, since the comparison with its bottom is strict.
      if (frame.top() == top || (frame.top() < top && frame.bottom() > top)) {
        rowRight = std::max(rowRight, frame.right());
      }
    }
    EXPECT_EQ(rowRight, size.width()) << what << " row at " << top;
  }
}

TEST(TimelineMosaicTest, TheWorkedCollagesFrameForFrame) {
  struct Case {
    std::vector<double> ratios;
    QSizeF size;
    std::vector<QRectF> frames;
  };
  // Gaps are 4 points and edges are whole numbers. With three tiles the lead is held to 0.64 × 300
  // = 192, and the other two split 200 − 4 into 98 each. With four, 225 − 4 halves to 110.5,
  // giving rows of 111 and 110. With eight, the rows are (338 − 8) / 3 = 110 high and the lead 110
  // + 4 + 110 = 224; the last row shares 592 points, and rounding the running edges 197.33 and
  // 394.67 gives widths of 197, 198 and 197.
  const std::vector<Case> cases{
      {{1, 1, 1},
       {300, 200},
       {{0, 0, 192, 200}, {196, 0, 104, 98}, {196, 102, 104, 98}}},
      {{1.5, 0.5, 1, 2},
       {400, 225},
       {{0, 0, 251, 111}, {255, 0, 145, 111}, {0, 115, 164, 110}, {168, 115, 232, 110}}},
      {std::vector<double>(8, 1),
       {600, 338},
       {{0, 0, 224, 224},
        {228, 0, 184, 110},
        {416, 0, 184, 110},
        {228, 114, 184, 110},
        {416, 114, 184, 110},
        {0, 228, 197, 110},
        {201, 228, 198, 110},
        {403, 228, 197, 110}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(framesOf(c.ratios, c.size), c.frames) << c.ratios.size() << " tiles";
  }
}

TEST(TimelineMosaicTest, NothingIsLaidOutWithoutRoomOrRatios) {
  struct Case {
    std::vector<double> ratios;
    QSizeF size;
  };
  // Either side below 40 is enough to lay nothing out, even for a single tile at 39.9; the check
  // after the loop pins 40 × 40 as large enough.
  for (const Case& c : std::vector<Case>{{{}, {600, 338}},
                                         {{1, 1}, {600, 39}},
                                         {{1, 1}, {39, 338}},
                                         {{1}, {600, 39.9}},
                                         {{1, 1}, {inf, 338}},
                                         {{1, 1}, {600, inf}},
                                         {{1, 1}, {nan, 338}},
                                         {{1, 1}, {600, nan}},
                                         {{1, 1}, {-600, 338}}}) {
    EXPECT_TRUE(TimelineMosaic::frames(c.ratios, c.size).empty())
        << c.size.width() << " x " << c.size.height();
  }
  EXPECT_EQ(TimelineMosaic::frames(std::vector<double>{1}, {40, 40}).size(), 1U);
}

TEST(TimelineMosaicTest, OneRatioFillsTheCollageWhateverItIs) {
  // Zero, negative and non-finite ratios are included because a lone tile takes the whole size,
  // with neither clamping nor replacement showing in the result.
  for (const double ratio : {1.0, 0.1, 7.0, 0.0, -3.0, inf, nan}) {
    EXPECT_EQ(framesOf({ratio}, {444, 250}), (std::vector<QRectF>{{0, 0, 444, 250}})) << ratio;
  }
}

TEST(TimelineMosaicTest, TwoTilesShareOneRowBySquareRoots) {
  // √2 : √0.5 is 2 : 1 of the 396 points left between the gap.
  EXPECT_EQ(framesOf({2, 0.5}, {400, 225}),
            (std::vector<QRectF>{{0, 0, 264, 225}, {268, 0, 132, 225}}));
  // Clamped first: 9 is laid out as 2 and 0.01 as 0.5.
  EXPECT_EQ(framesOf({9, 0.01}, {400, 225}), framesOf({2, 0.5}, {400, 225}));
}

TEST(TimelineMosaicTest, FourTilesMakeTwoRowsOfTwoWithoutALead) {
  // Equal ratios make the split plain: (444 − 4) / 2 = 220 wide and (250 − 4) / 2 = 123 high.
  const auto frames = framesOf({1, 1, 1, 1}, {444, 250});
  EXPECT_EQ(frames, (std::vector<QRectF>{{0, 0, 220, 123},
                                         {224, 0, 220, 123},
                                         {0, 127, 220, 123},
                                         {224, 127, 220, 123}}));
}

TEST(TimelineMosaicTest, RatiosOutsideTheRangeAreReplacedOrHeld) {
  const QSizeF size(600, 338);
  // These all lie within 0.5 to 2, so the one tile swapped in below is the only one that can be
  // held or replaced.
  const std::vector<double> base{1.5, 1, 0.8, 1.2, 1, 0.7};
  struct Case {
    double given;
    double laidOutAs;
  };
  // Zero, negative and non-finite values become 1, while positive finite ones are clamped to the
  // nearer bound: 0.1 to 0.5 and 5 to 2. The bound 0.5 itself stays as it is.
  for (const Case& c : std::vector<Case>{
           {0, 1}, {-1, 1}, {inf, 1}, {-inf, 1}, {nan, 1}, {0.1, 0.5}, {5, 2}, {0.5, 0.5}}) {
    // Tries every position, since the first of six tiles is the lead and gets its width by another
    // rule than the rest.
    for (std::size_t at = 0; at < base.size(); ++at) {
      std::vector<double> given = base;
      std::vector<double> expected = base;
      given[at] = c.given;
      expected[at] = c.laidOutAs;
      EXPECT_EQ(framesOf(given, size), framesOf(expected, size)) << c.given << " at " << at;
    }
  }
}

TEST(TimelineMosaicTest, TheLeadIsHeldWithinItsBounds) {
  struct Case {
    std::vector<double> ratios;
    QSizeF size;
    double width;
  };
  // Twenty-five ratios also show that the bounds follow the twenty tiles laid out. Four rows share
  // 338 − 12 = 326, so the lead is 2 × 81.5 + 4 = 167 high; a ratio of 2 asks for 334 and is held
  // to 216, and 0.5 asks for 83.5 and is raised to 138.
  std::vector<double> upper(25, 1);
  upper[0] = 2;
  std::vector<double> lower(25, 1);
  lower[0] = 0.5;
  const std::vector<Case> cases{
      // 200 × 1 would be wider than 0.64 × 300 = 192.
      {{1, 1, 1}, {300, 200}, 192},
      // 200 × 0.5 = 100 is below 0.46 × 300 = 138.
      {{0.5, 1, 1}, {300, 200}, 138},
      // Five to seven tiles: 0.36 and 0.54 of the width.
      {{2, 1, 1, 1, 1}, {600, 338}, 324},
      {{0.5, 1, 1, 1, 1}, {600, 338}, 216},
      // Eight to thirteen: 0.27 and 0.44.
      {{2, 1, 1, 1, 1, 1, 1, 1}, {600, 338}, 264},
      {{0.5, 1, 1, 1, 1, 1, 1, 1}, {600, 338}, 162},
      // Twenty-five ratios: twenty laid out, the lead held to 0.23 and 0.36 (lead height 167).
      {upper, {600, 338}, 216},
      {lower, {600, 338}, 138},
      // Within the bounds the lead keeps its ratio: 167 high.
      {std::vector<double>(20, 1), {600, 338}, 167},
  };
  for (const Case& c : cases) {
    const auto frames = framesOf(c.ratios, c.size);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].topLeft(), QPointF(0, 0));
    EXPECT_EQ(frames[0].width(), c.width) << c.ratios.size() << " tiles, lead " << c.ratios[0];
    // The lead spans the first two rows.
    const auto tops = rowTops(frames);
    ASSERT_GE(tops.size(), 2U);
    // With a third row the lead ends one gap above it; with just two rows it reaches the bottom of
    // the collage.
    EXPECT_EQ(frames[0].bottom(), tops.size() > 2 ? tops[2] - 4 : c.size.height());
    for (std::size_t k = 1; k < frames.size(); ++k) {
      // Tiles beside the lead must clear its right edge by a gap. Those in the rows below it may
      // start at the left edge again, so they are left out.
      if (frames[k].top() < frames[0].bottom()) {
        EXPECT_GE(frames[k].left(), frames[0].right() + 4) << k;
      }
    }
  }
}

TEST(TimelineMosaicTest, RowsByTileCountAndTheCapOfTwenty) {
  struct Case {
    std::size_t tiles;
    std::size_t rows;
    bool lead;
  };
  // The counts sit at the edges of each band: 7 and 8 straddle the step from two rows to three, 13
  // and 14 the step to four. Four tiles have no lead, though three and five do.
  for (const Case& c : std::vector<Case>{{2, 1, false},
                                         {3, 2, true},
                                         {4, 2, false},
                                         {5, 2, true},
                                         {7, 2, true},
                                         {8, 3, true},
                                         {13, 3, true},
                                         {14, 4, true},
                                         {20, 4, true},
                                         {25, 4, true}}) {
    std::vector<double> ratios;
    for (std::size_t k = 0; k < c.tiles; ++k) {
      // Runs from 0.5 to 2.0 in steps of 0.1 and starts over at the seventeenth tile, so the
      // ratios vary without leaving the accepted range.
      ratios.push_back(0.5 + 0.1 * static_cast<double>(k % 16));
    }
    const QSizeF size(776, 437);
    const auto frames = framesOf(ratios, size);
    const std::string what = std::to_string(c.tiles) + " tiles";
    EXPECT_EQ(frames.size(), std::min<std::size_t>(c.tiles, 20)) << what;
    EXPECT_EQ(rowTops(frames).size(), c.rows) << what;
    // A lead spans two rows and is taller than the tile beside it; without one, the first two
    // tiles share a row and so a height.
    EXPECT_EQ(frames[0].height() > frames[1].height(), c.lead) << what;
    expectFilled(frames, size, what);
    // The same input lays out the same frames every time.
    EXPECT_EQ(TimelineMosaic::frames(ratios, size), TimelineMosaic::frames(ratios, size)) << what;
  }
}

TEST(TimelineMosaicTest, NarrowCollagesNeverMakeNegativeFrames) {
  for (std::size_t tiles = 2; tiles <= 20; ++tiles) {
    for (const double width : {40.0, 41.0, 47.5, 60.0, 204.0}) {
      // A narrow first tile among wide ones, at the least height that is laid out: four rows leave
      // 40 − 12 = 28 points after the gaps. Just the signs are checked here, not that the collage
      // is filled.
      std::vector<double> ratios(tiles, 2);
      ratios[0] = 0.5;
      const QSizeF size(width, 40);
      for (const QRectF& frame : framesOf(ratios, size)) {
        EXPECT_GE(frame.width(), 0) << tiles << " tiles in " << width;
        EXPECT_GE(frame.height(), 0) << tiles << " tiles in " << width;
      }
    }
  }
}

} // namespace
