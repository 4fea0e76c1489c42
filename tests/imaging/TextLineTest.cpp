#include "imaging/text/TextLine.hpp"

#include "imaging/Error.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace imaging;

// The number of pixels with any alpha.
int inkedPixels(const Bitmap& bitmap) {
  int count = 0;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      count += bitmap.row(y)[4 * x + 3] != std::byte{0};
    }
  }
  return count;
}

TEST(TextLineTest, WidthGrowsWithTextAndScalesWithSize) {
  const TextLine short_("ab", "Helvetica", 20);
  const TextLine long_("abab", "Helvetica", 20);
  const TextLine large("abab", "Helvetica", 40);
  EXPECT_GT(short_.width(), 5);
  EXPECT_NEAR(long_.width(), 2 * short_.width(), 0.5);
  EXPECT_NEAR(large.width(), 2 * long_.width(), 0.5);
  EXPECT_EQ(TextLine("", "Helvetica", 20).width(), 0);
  // Line breaks stay on one line: the width grows instead.
  EXPECT_GT(TextLine("ab\nab", "Helvetica", 20).width(), long_.width());
}

TEST(TextLineTest, ChineseFallsBackToAnInstalledFont) {
  const TextLine line("摄影 © 王", "Helvetica", 32);
  EXPECT_GT(line.width(), 3 * 16);
  const Bitmap bitmap = line.draw(static_cast<int>(std::ceil(line.width())) + 32, 64, 16, 16,
                                  TextStyle{1, 1, 1, 0.85, 4});
  EXPECT_GT(inkedPixels(bitmap), 200);
}

TEST(TextLineTest, DrawsWhiteTextOverASoftShadowDeterministically) {
  const TextLine line("Pelorin", "Helvetica", 24);
  const int width = static_cast<int>(std::ceil(line.width() + 24));
  const Bitmap plain = line.draw(width, 48, 12, 12, TextStyle{1, 1, 1, 0.85, 0});
  const Bitmap shadowed = line.draw(width, 48, 12, 12, TextStyle{1, 1, 1, 0.85, 3});
  EXPECT_EQ(plain.width, width);
  EXPECT_EQ(plain.height, 48);
  EXPECT_EQ(plain.format, SampleFormat::U8);
  EXPECT_GT(inkedPixels(shadowed), inkedPixels(plain));

  // No pixel is more opaque than the text's own alpha, and fully covered text stays white.
  int white = 0;
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      const std::byte* pixel = plain.row(y) + 4 * x;
      EXPECT_LE(static_cast<int>(pixel[3]), 217);
      white += pixel[3] == std::byte{217} && pixel[0] == std::byte{255};
    }
  }
  EXPECT_GT(white, 10);
  // Nothing is drawn below the baseline's descent or above the line: the box is 12 px above the
  // bottom edge, so the bottom rows stay empty except for the shadow.
  for (int x = 0; x < plain.width; ++x) {
    EXPECT_EQ(plain.row(plain.height - 1)[4 * x + 3], std::byte{0});
  }

  Bitmap elsewhere;
  std::thread([&] {
    elsewhere =
        TextLine("Pelorin", "Helvetica", 24).draw(width, 48, 12, 12, TextStyle{1, 1, 1, 0.85, 3});
  }).join();
  EXPECT_EQ(elsewhere.data, shadowed.data);
}

TEST(TextLineTest, RefusesBitmapSizesOutOfRange) {
  const TextLine line("x", "Helvetica", 10);
  EXPECT_THROW(line.draw(0, 10, 0, 0, {}), ImagingError);
  EXPECT_THROW(line.draw(10, 70000, 0, 0, {}), ImagingError);
}

} // namespace
