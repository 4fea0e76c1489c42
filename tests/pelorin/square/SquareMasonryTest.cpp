// The square's masonry layout: column counts across the rounding edges, a worked example placed
// by hand, the band lookup against a plain scan over a long random wall, incremental placing,
// and the scroll anchor of a width change.
#include "pelorin/square/SquareMasonry.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>

namespace {

using pelorin::FeedCard;
using pelorin::SquareMasonry;
using Frame = SquareMasonry::Frame;

std::vector<int> idsOf(const std::vector<SquareMasonry::Item>& items) {
  std::vector<int> ids;
  for (const auto& item : items) {
    ids.push_back(item.id);
  }
  return ids;
}

// A square card whose picture is `width` × `height`, with a byline (a city) or without.
FeedCard card(int number, int width, int height, bool byline) {
  const std::string record = R"({"id":"p)" + std::to_string(number) + R"(","title":"t","url":)" +
                             R"("/api/files/p.jpg","width":)" + std::to_string(width) +
                             R"(,"height":)" + std::to_string(height) +
                             (byline ? R"(,"city":"杭州"})" : "}");
  const ostrel::JsonDocument document(record);
  auto made = FeedCard::build(pelorin::CardResponse::read(document.root()), false, false,
                              pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild()));
  EXPECT_TRUE(made) << record;
  EXPECT_EQ(made->byline().empty(), !byline);
  return *made;
}

// The worked example's cards: ratio 1 without byline, 2 with one, 0.5 without.
std::vector<FeedCard> example() {
  return {card(0, 1, 1, false), card(1, 2, 1, true), card(2, 1, 2, false)};
}

SquareMasonry exampleAt409() {
  SquareMasonry layout(409);
  layout.update(409, example());
  return layout;
}

TEST(SquareMasonryTest, ColumnsFollowTheWidth) {
  struct Case {
    double width;
    std::size_t columns;
    double columnWidth;
  };
  for (const Case& c : std::vector<Case>{{0, 1, 0},
                                         {100, 1, 100},
                                         {408, 1, 408},
                                         {409, 2, 197.5},
                                         {690, 2, 338},
                                         {691, 3, 221},
                                         {1000, 4, 239.5},
                                         {1366, 5, 262}}) {
    const SquareMasonry layout(c.width);
    EXPECT_EQ(layout.nextY().size(), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(layout.columnWidth(), c.columnWidth) << c.width;
  }
}

TEST(SquareMasonryTest, PlacesTheWorkedExample) {
  const SquareMasonry layout = exampleAt409();
  ASSERT_EQ(layout.count(), 3U);
  const std::vector<std::pair<Frame, double>> expected{{{0, 0, 197.5, 197.5}, 222.5},
                                                       {{211.5, 0, 197.5, 98.75}, 141.75},
                                                       {{211.5, 159.75, 197.5, 395}, 579.75}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(layout.item(i).id, static_cast<int>(i));
    EXPECT_EQ(layout.item(i).image, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(layout.item(i).bottom, expected[i].second) << i;
  }
  EXPECT_THAT(layout.nextY(), testing::ElementsAre(240.5, 597.75));
  EXPECT_DOUBLE_EQ(layout.height(), 579.75);
  EXPECT_DOUBLE_EQ(layout.tallest(), 420);
  EXPECT_DOUBLE_EQ(layout.unfilledHeight(), 339.25);
  EXPECT_THAT(idsOf(layout.itemsIn(200, 300)), testing::ElementsAre(0, 2));
  EXPECT_THAT(idsOf(layout.itemsIn(230, 240)), testing::ElementsAre(2));
}

TEST(SquareMasonryTest, TextReachingIntoTheBandCounts) {
  const SquareMasonry layout = exampleAt409();
  // Card 1's image ends at 98.75, its byline at 141.75.
  EXPECT_THAT(idsOf(layout.itemsIn(120, 130)), testing::ElementsAre(0, 1));
  EXPECT_THAT(idsOf(layout.itemsIn(141.75, 150)), testing::ElementsAre(0, 1));
  EXPECT_THAT(idsOf(layout.itemsIn(141.8, 150)), testing::ElementsAre(0));
}

TEST(SquareMasonryTest, ResizeKeepsTheCardNearestTheTop) {
  SquareMasonry layout = exampleAt409();
  const auto anchor = layout.resize(1000, example(), 200, 300);
  ASSERT_EQ(layout.count(), 3U);
  EXPECT_EQ(layout.item(2).image, (Frame{507, 0, 239.5, 479}));
  EXPECT_DOUBLE_EQ(layout.item(2).bottom, 504);
  EXPECT_DOUBLE_EQ(layout.height(), 504);
  ASSERT_TRUE(anchor);
  EXPECT_NEAR(*anchor, (200 + 0 - 159.75) / (504.0 - 300), 1e-12);
  EXPECT_NEAR(*anchor, 0.19730, 1e-5);
}

TEST(SquareMasonryTest, ResizeWithoutAnchor) {
  struct Case {
    const char* name;
    double top;
    double height;
    double width;
  };
  for (const Case& c : std::vector<Case>{{"at the top", 0, 300, 1000},
                                         {"above the wall", -50, 300, 1000},
                                         {"content not taller than the view", 200, 600, 1000},
                                         {"band meeting nothing", 2000, 300, 1000}}) {
    SquareMasonry layout = exampleAt409();
    EXPECT_FALSE(layout.resize(c.width, example(), c.top, c.height)) << c.name;
    // The rebuild happens all the same.
    EXPECT_DOUBLE_EQ(layout.width(), 1000) << c.name;
    EXPECT_EQ(layout.count(), 3U) << c.name;
    EXPECT_DOUBLE_EQ(layout.columnWidth(), 239.5) << c.name;
  }
}

TEST(SquareMasonryTest, UpdatePlacesOnlyNewCards) {
  SquareMasonry layout(409);
  std::vector<FeedCard> cards = example();
  layout.update(409, cards);
  const SquareMasonry once = layout;
  layout.update(409, cards);
  EXPECT_EQ(layout, once);

  for (int i = 3; i < 6; ++i) {
    cards.push_back(card(i, 3, 2, i % 2 == 0));
  }
  layout.update(409, cards);
  ASSERT_EQ(layout.count(), 6U);
  for (std::size_t i = 0; i < once.count(); ++i) {
    EXPECT_EQ(layout.item(i), once.item(i)) << i;
  }
  // Card 3 goes under card 0 (240.5 < 597.75), in the first column.
  EXPECT_DOUBLE_EQ(layout.item(3).image.y, 240.5);
  EXPECT_DOUBLE_EQ(layout.item(3).image.x, 0);
}

TEST(SquareMasonryTest, WidthZeroStaysEmpty) {
  SquareMasonry layout(0);
  layout.update(0, example());
  EXPECT_EQ(layout.count(), 0U);
  EXPECT_TRUE(layout.itemsIn(0, 1e9).empty());
  EXPECT_EQ(layout.height(), 0);
  EXPECT_EQ(layout.unfilledHeight(), 0);
  // A measured width builds it; dropping back to 0 empties it again.
  layout.update(409, example());
  EXPECT_EQ(layout.count(), 3U);
  layout.update(0, example());
  EXPECT_EQ(layout.count(), 0U);
}

TEST(SquareMasonryTest, BandLookupMatchesAPlainScan) {
  std::mt19937 random(75);
  std::uniform_real_distribution<double> ratio(1.0 / 3.0, 4.0);
  std::bernoulli_distribution byline(0.5);
  // An even wall; one whose first half is tall portraits and second half wide panoramas, so
  // that a card's index is far from proportional to its top; and one where a few cards of
  // extreme ratio make the wall thousands of times taller than its cards are many; and one whose
  // cards grow ever taller, so that its height outgrows its count all the way down.
  const std::vector<std::function<double(int)>> walls = {
      [&](int) { return ratio(random); }, [](int i) { return i < 5'000 ? 1.0 / 3.0 : 4.0; },
      [&](int i) { return i % 997 == 3 ? 1e-7 : ratio(random); },
      [](int i) { return 1.0 / (1 + i); }};
  for (const auto& ratioOf : walls) {
    SquareMasonry layout(1366);
    EXPECT_TRUE(layout.itemsIn(-100, 100).empty());
    for (int i = 0; i < 10'000; ++i) {
      layout.append(ratioOf(i), byline(random));
    }
    for (std::size_t i = 1; i < layout.count(); ++i) {
      ASSERT_LE(layout.item(i - 1).image.y, layout.item(i).image.y);
    }
    std::uniform_real_distribution<double> top(-500, layout.height() + 500);
    std::uniform_real_distribution<double> extent(0, 2000);
    for (int band = 0; band < 1'000; ++band) {
      const double lower = top(random);
      const double upper = lower + extent(random);
      std::vector<int> scanned;
      for (std::size_t i = 0; i < layout.count(); ++i) {
        const SquareMasonry::Item item = layout.item(i);
        if (item.image.y <= upper && item.bottom >= lower) {
          scanned.push_back(item.id);
        }
      }
      ASSERT_EQ(idsOf(layout.itemsIn(lower, upper)), scanned) << lower << "…" << upper;
    }
  }
}

TEST(SquareMasonryTest, AnEndlessCardLeavesTheOtherColumnsFound) {
  // A ratio so small that the card's height overflows: its column ends at infinity, the other
  // columns go on.
  SquareMasonry layout(1366);
  layout.append(1e-310, true);
  for (int i = 0; i < 40; ++i) {
    layout.append(1.5, i % 2 == 0);
  }
  ASSERT_FALSE(std::isfinite(layout.height()));
  for (const double lower : {-10.0, 0.0, 100.0, 1'000.0, 2'500.0, 1e6, 1e300}) {
    std::vector<int> scanned;
    for (std::size_t i = 0; i < layout.count(); ++i) {
      const SquareMasonry::Item item = layout.item(i);
      if (item.image.y <= lower + 500 && item.bottom >= lower) {
        scanned.push_back(item.id);
      }
    }
    EXPECT_EQ(idsOf(layout.itemsIn(lower, lower + 500)), scanned) << lower;
    EXPECT_THAT(idsOf(layout.itemsIn(lower, lower + 500)), testing::Contains(0)) << lower;
  }
}

} // namespace
