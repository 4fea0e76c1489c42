/*
 * Runs histogramOf on images of one flat colour, where a channel's whole count has to land in a
 * single bin. Checking that bin together with the channel's total shows both which value was
 * counted and how many pixels were.
 */
#include "pelorin/previews/Histogram.hpp"

#include <gtest/gtest.h>
#include <numeric>

namespace {

using pelorin::Histogram;
using pelorin::histogramOf;

int total(const pelorin::HistogramChannel& channel) {
  return std::accumulate(channel.begin(), channel.end(), 0);
}

QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGBA8888);
  // A new QImage holds uninitialised pixels; the fill is what makes the counts predictable.
  image.fill(colour);
  return image;
}

TEST(HistogramTest, OnePixelCountsOnceInEachChannel) {
  const Histogram counts = histogramOf(filled(1, 1, QColor(200, 100, 7)), 512);
  for (const auto& channel : counts) {
    EXPECT_EQ(total(channel), 1);
  }
  EXPECT_EQ(counts[0][200], 1);
  EXPECT_EQ(counts[1][100], 1);
  EXPECT_EQ(counts[2][7], 1);
}

TEST(HistogramTest, LargeImagesAreCountedOnTheirScaledCopy) {
  // The limit bounds the longer side and the other follows in proportion: 2000 × 1000 at 512 gives
  // 512 × 256, while 1000 × 3 at 256 gives a height of 0.768, counted as 1.
  const struct {
    QSize size;
    int limit;
    int pixels; // of the scaled copy
  } cases[] = {
      {{2000, 1000}, 512, 512 * 256},
      {{1000, 3}, 256, 256 * 1},    // a side never drops to 0
      {{300, 200}, 512, 300 * 200}, // smaller: counted as it is
      {{1023, 1023}, 512, 512 * 512},
  };
  for (const auto& c : cases) {
    const Histogram counts =
        histogramOf(filled(c.size.width(), c.size.height(), QColor(10, 20, 30)), c.limit);
    for (const auto& channel : counts) {
      EXPECT_EQ(total(channel), c.pixels) << c.size.width() << "×" << c.size.height();
    }
    // A flat colour stays itself through the scaling.
    EXPECT_EQ(counts[0][10], c.pixels);
    EXPECT_EQ(counts[2][30], c.pixels);
  }
}

TEST(HistogramTest, AlphaIsNotCountedAndNothingGivesZeros) {
  // Premultiplied: a half-transparent white counts as mid grey; alpha has no array.
  const Histogram half = histogramOf(filled(2, 2, QColor(255, 255, 255, 128)), 512);
  EXPECT_EQ(half[0][128], 4);
  const Histogram none = histogramOf(QImage(), 512);
  for (const auto& channel : none) {
    EXPECT_EQ(total(channel), 0);
  }
  // A limit of 0 gives zeros too, although this image has 16 pixels.
  EXPECT_EQ(total(histogramOf(filled(4, 4, Qt::red), 0)[0]), 0);
}

} // namespace
