// Reducing a picture while its rows arrive: block averages premultiplied by alpha, partial
// blocks at the right and bottom edges, and factor 1 keeping the rows as they are.

#include "imaging/bitmap/RowShrinker.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// Feeds a width × height U8 picture whose pixel (x, y) is `at(x, y)`.
template <typename At> Bitmap shrink(int width, int height, int factor, At at) {
  RowShrinker shrinker(width, height, factor, SampleFormat::U8, Encoding::SRGB);
  for (int y = 0; y < height; ++y) {
    std::byte* row = shrinker.nextRow();
    for (int x = 0; x < width; ++x) {
      const std::array<int, 4> px = at(x, y);
      for (int c = 0; c < 4; ++c)
        row[x * 4 + c] = static_cast<std::byte>(px[static_cast<std::size_t>(c)]);
    }
    shrinker.commitRow();
  }
  return shrinker.finish();
}

std::array<int, 4> pixel(const Bitmap& b, int x, int y) {
  const std::byte* p = b.row(y) + static_cast<std::size_t>(x) * 4;
  return {std::to_integer<int>(p[0]), std::to_integer<int>(p[1]), std::to_integer<int>(p[2]),
          std::to_integer<int>(p[3])};
}

TEST(RowShrinkerTest, BlocksAverageAndEdgeBlocksAverageWhatTheyHold) {
  // Grey levels 10·x + y over 7 × 5: blocks of 3 × 3, the last column and row partial.
  const Bitmap b = shrink(7, 5, 3, [](int x, int y) {
    const int v = 10 * x + y;
    return std::array<int, 4>{v, v, v, 255};
  });
  ASSERT_EQ(b.width, 3);
  ASSERT_EQ(b.height, 2);
  EXPECT_EQ(pixel(b, 0, 0), (std::array<int, 4>{11, 11, 11, 255})); // x 0–2, y 0–2
  EXPECT_EQ(pixel(b, 2, 0), (std::array<int, 4>{61, 61, 61, 255})); // x 6, y 0–2
  EXPECT_EQ(pixel(b, 1, 1), (std::array<int, 4>{44, 44, 44, 255})); // x 3–5, y 3–4 (43.5)
  EXPECT_EQ(pixel(b, 2, 1), (std::array<int, 4>{64, 64, 64, 255})); // x 6, y 3–4 (63.5)
}

TEST(RowShrinkerTest, TransparentPixelsDoNotLendTheirColour) {
  // Opaque red beside transparent green: the block stays red, half covered.
  const Bitmap b = shrink(2, 2, 2, [](int x, int) {
    return x == 0 ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 255, 0, 0};
  });
  EXPECT_EQ(pixel(b, 0, 0), (std::array<int, 4>{255, 0, 0, 128}));
}

TEST(RowShrinkerTest, FactorOneKeepsTheRowsAndTheCountsAreChecked) {
  const Bitmap b = shrink(3, 2, 1, [](int x, int y) { return std::array<int, 4>{x, y, 7, 9}; });
  ASSERT_EQ(b.width, 3);
  EXPECT_EQ(pixel(b, 2, 1), (std::array<int, 4>{2, 1, 7, 9}));
  EXPECT_EQ(RowShrinker::factorFor(4000, 3000, 256), 7);
  EXPECT_EQ(RowShrinker::factorFor(400, 300, 256), 1);
  EXPECT_EQ(RowShrinker::factorFor(400, 300, 0), 1);
  RowShrinker unfinished(2, 2, 2, SampleFormat::U8, Encoding::SRGB);
  EXPECT_THROW(unfinished.finish(), std::exception);
}

} // namespace
