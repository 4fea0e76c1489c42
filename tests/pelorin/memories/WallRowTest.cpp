// The justified rows of a memory's wall: the worked layouts at the three target heights, unusable
// widths, single photos, the caps, the tie, each condition of the orphan rule on its own, and the
// covering and filling of many random walls.
#include "pelorin/memories/WallRow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using pelorin::WallRow;

struct Expected {
  int first;
  int end;
  double height;
};

void expectRows(const std::vector<double>& ratios, double width,
                const std::vector<Expected>& expected) {
  const auto rows = WallRow::layout(ratios, width);
  ASSERT_EQ(rows.size(), expected.size()) << "width " << width;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, expected[i].first) << "row " << i;
    EXPECT_EQ(rows[i].end, expected[i].end) << "row " << i;
    EXPECT_NEAR(rows[i].height, expected[i].height, 1e-3) << "row " << i;
  }
}

// The width the row's cells and gaps take.
double rowWidth(const WallRow& row, const std::vector<double>& ratios) {
  double width = WallRow::gap * (row.end - row.first - 1);
  for (int i = row.first; i < row.end; ++i) {
    width += row.height * ratios[static_cast<std::size_t>(i)];
  }
  return width;
}

TEST(WallRowTest, WorkedLayouts) {
  const std::vector<double> sevenWide(7, 1.5);
  expectRows(sevenWide, 920, {{0, 3, 202.667}, {3, 6, 202.667}, {6, 7, 270}});
  expectRows({4.0}, 920, {{0, 1, 230}});
  expectRows({0.5}, 920, {{0, 1, 370}});
  expectRows({1, 1, 1, 1, 0.5}, 920, {{0, 5, 200.889}});
  expectRows({0.5, 1.33, 1.33, 1.0, 1.0}, 920, {{0, 3, 288.608}, {3, 5, 270}});
  expectRows({1.42, 1.42, 1.42, 1.42}, 600, {{0, 2, 209.859}, {2, 4, 209.859}});
  expectRows({1, 1, 1, 1, 1}, 1200, {{0, 5, 236.8}});
}

TEST(WallRowTest, TheTargetFollowsTheWidthBetweenItsBounds) {
  // Walls 766.8 and 1190 wide lay out 726.8 and 1150, the widths at the two bounds.
  EXPECT_NEAR(WallRow::target(726.8), 158, 1e-9);
  EXPECT_EQ(WallRow::target(700), 158);
  EXPECT_EQ(WallRow::target(0.5), 158);
  EXPECT_NEAR(WallRow::target(1150), 250, 1e-9);
  EXPECT_EQ(WallRow::target(1400), 250);
  EXPECT_DOUBLE_EQ(WallRow::target(920), 200);
  // The bound shows in the layout: a tall single photo is capped at 1.85 targets.
  EXPECT_NEAR(WallRow::layout(std::vector<double>{0.4}, 726.8).front().height, 1.85 * 158, 1e-9);
  EXPECT_NEAR(WallRow::layout(std::vector<double>{0.4}, 1150).front().height, 1.85 * 250, 1e-9);
  EXPECT_EQ(WallRow::layout(std::vector<double>{0.4}, 5000).front().height, 1.85 * 250);
}

TEST(WallRowTest, UnusableWidthsAndNoPhotosGiveNoRows) {
  const std::vector<double> ratios = {1.0, 1.5};
  for (const double width : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(WallRow::layout(ratios, width).empty()) << width;
  }
  EXPECT_TRUE(WallRow::layout(std::vector<double>{}, 920).empty());
  // Kept storage is emptied too.
  std::vector<WallRow> rows = WallRow::layout(ratios, 920);
  ASSERT_FALSE(rows.empty());
  WallRow::layout(ratios, std::numeric_limits<double>::quiet_NaN(), rows);
  EXPECT_TRUE(rows.empty());
}

TEST(WallRowTest, ASinglePhotoIsAsTallAsTheWidthAllowsUpToItsCap) {
  for (const double ratio : {1.0 / 3, 0.5, 1.0, 2.0, 4.0}) {
    for (const double width : {300.0, 920.0, 1500.0}) {
      const auto rows = WallRow::layout(std::vector<double>{ratio}, width);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], (WallRow{0, 1, std::min(width / ratio, 1.85 * WallRow::target(width))}))
          << ratio << " at " << width;
    }
  }
}

TEST(WallRowTest, AWideFirstPhotoStandsAlone) {
  // 920 / 4.6 = 200 is exactly the target: the row is not taller than it, so nothing is added.
  expectRows({4.6, 1, 1}, 920, {{0, 1, 200}, {1, 3, 270}});
  expectRows({4, 4, 1}, 920, {{0, 1, 230}, {1, 3, 183.2}});
}

TEST(WallRowTest, TheLastRowBelowOthersIsCappedLower) {
  // Alone, the last photo would stand 1.85 targets tall; below another row only 1.35.
  expectRows({0.5}, 920, {{0, 1, 370}});
  expectRows({4.6, 0.5}, 920, {{0, 1, 200}, {1, 2, 270}});
  expectRows({4.6, 1, 1}, 920, {{0, 1, 200}, {1, 3, 270}});
}

TEST(WallRowTest, ATieAddsThePhoto) {
  // 567 wide (target 158): the first photo alone stands 252 tall, 94 above the target; with the
  // second the row is 563 / 8.796875 = 64 tall, exactly 94 below it. Every value is exact.
  const auto rows = WallRow::layout(std::vector<double>{2.25, 6.546875}, 567);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (WallRow{0, 2, 64}));
  // A hair farther below, the second photo begins its own row.
  const auto apart = WallRow::layout(std::vector<double>{2.25, 6.546875 + 1e-6}, 567);
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(apart[0], (WallRow{0, 1, 252}));
}

TEST(WallRowTest, EachConditionOfTheOrphanRuleAlone) {
  // All conditions hold: the first row gives up its last photo to the narrow one left over.
  expectRows({0.5, 1.33, 1.33, 1.0, 1.0}, 920, {{0, 3, 288.608}, {3, 5, 270}});
  // Each row below fails exactly one condition and keeps the photo, leaving one alone.
  // Two photos would be left over, not one.
  expectRows({0.5, 1.33, 1.33, 1.0, 1.0, 1.0}, 920, {{0, 4, 218.269}, {4, 6, 270}});
  // The row has two photos, not three.
  expectRows({3.1, 1.5, 0.5}, 920, {{0, 2, 199.130}, {2, 3, 270}});
  // The leftover photo at the target height would cover more than half the width.
  expectRows({0.5, 1.33, 1.33, 1.0, 2.4}, 920, {{0, 4, 218.269}, {4, 5, 270}});
  // The shortened row would be 304 tall, above 1.5 targets.
  expectRows({0.5, 1.2, 1.3, 1.3, 1.0}, 920, {{0, 4, 211.163}, {4, 5, 270}});
  // The final pair would be 147.7 tall, below 0.75 targets.
  expectRows({0.5, 1.33, 1.33, 4.0, 2.2}, 920, {{0, 4, 126.816}, {4, 5, 270}});
}

TEST(WallRowTest, ManyRandomWallsAreCoveredInOrderAndFilled) {
  std::mt19937_64 random(69);
  std::uniform_real_distribution<double> logRatio(std::log(1.0 / 3), std::log(4.0));
  std::vector<double> ratios(10'000);
  for (double& ratio : ratios) {
    ratio = std::exp(logRatio(random));
  }
  std::vector<WallRow> rows;
  for (int step = 0; step < 50; ++step) {
    const double width = 1 + step * 61.7;
    WallRow::layout(ratios, width, rows);
    ASSERT_FALSE(rows.empty());
    const double a = WallRow::target(width);
    int next = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const WallRow& row = rows[i];
      ASSERT_EQ(row.first, next) << width;
      ASSERT_GT(row.end, row.first) << width;
      next = row.end;
      const double cap = (i + 1 == rows.size() && i > 0 ? 1.35 : 1.85) * a;
      ASSERT_LE(row.height, cap);
      if (row.height < cap) {
        EXPECT_NEAR(rowWidth(row, ratios), width, 1e-9 * width) << width << " row " << i;
      } else {
        EXPECT_LE(rowWidth(row, ratios), width * (1 + 1e-9)) << width << " row " << i;
      }
    }
    ASSERT_EQ(next, static_cast<int>(ratios.size())) << width;
  }
}

} // namespace
