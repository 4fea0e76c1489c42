/*
 * Fills a cache of pictures up to and past its byte limit and checks which ones it lets go.
 * Pictures are told apart by colour, so a lookup proves that the right image came back and not
 * merely some image under that address. One test crosses the limit with many small pictures, the
 * other with single ones at the limit and just above it.
 */
#include "pelorin/cloud/FeedPreviews.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

using pelorin::FeedPreviews;

// A list-sized picture whose colour tells it apart.
QImage picture(int tag, int width = 680, int height = 453) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // Red and green carry the tag in base 256: tag 300 gives red 44 and green 1.
  image.fill(QColor(tag % 256, tag / 256, 7));
  return image;
}

QString address(int index) {
  return QStringLiteral("https://img1.example.test/revisions/%1/list.jpg").arg(index);
}

bool holds(FeedPreviews& previews, int index) {
  const std::optional<QImage> found = previews.find(address(index));
  return found && found->pixelColor(0, 0) == picture(index, 1, 1).pixelColor(0, 0);
}

TEST(FeedPreviewsTest, TheLeastRecentlyUsedPicturesGoOncePast48MiB) {
  FeedPreviews previews;
  const std::size_t cost = FeedPreviews::costOf(picture(0));
  EXPECT_EQ(cost, 680u * 4 * 453);
  // One picture costs 1,232,160 bytes and the limit is 50,331,648, so 40 fit and a 41st goes over.
  const int fitting = static_cast<int>(FeedPreviews::costLimit / cost);
  for (int i = 0; i < fitting; ++i) {
    previews.insert(address(i), picture(i));
  }
  EXPECT_EQ(previews.count(), static_cast<std::size_t>(fitting));
  for (int i = 0; i < fitting; ++i) {
    EXPECT_TRUE(holds(previews, i)) << i;
  }

  // Seen again, picture 0 is the most recently used, and picture 1 the least.
  EXPECT_TRUE(holds(previews, 0));
  previews.insert(address(fitting), picture(fitting));
  EXPECT_FALSE(holds(previews, 1));
  EXPECT_TRUE(holds(previews, 0));
  EXPECT_TRUE(holds(previews, fitting));
  EXPECT_LE(previews.totalCost(), FeedPreviews::costLimit);
  EXPECT_EQ(previews.count(), static_cast<std::size_t>(fitting));
}

TEST(FeedPreviewsTest, APictureDearerThanTheWholeLimitIsNotKept) {
  FeedPreviews previews;
  previews.insert(address(1), picture(1));
  // 4096 × 3072 at four bytes a pixel is the limit exactly; one row more is dearer.
  previews.insert(address(2), picture(2, 4096, 3073));
  EXPECT_FALSE(previews.find(address(2)));
  EXPECT_TRUE(holds(previews, 1));
  EXPECT_EQ(previews.count(), 1u);

  // A picture that costs the whole limit is kept, but leaves no room beside it, so picture 1 goes.
  previews.insert(address(3), picture(3, 4096, 3072));
  EXPECT_TRUE(holds(previews, 3));
  EXPECT_FALSE(previews.find(address(1)));
  EXPECT_EQ(previews.totalCost(), FeedPreviews::costLimit);
}

} // namespace
