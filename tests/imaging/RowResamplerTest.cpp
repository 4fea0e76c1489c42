// Resampling rows as they arrive: the picture resize and applyOrientation make of the whole
// bitmap, for every orientation and for reductions up to just under half, and the sizes and row
// counts it refuses.

#include "imaging/bitmap/RowResampler.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/Error.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// An opaque picture with detail in every channel: sharp steps, a ramp and a checkerboard.
Bitmap picture(int width, int height) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.data.resize(b.rowBytes() * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::byte* p = b.row(y) + static_cast<std::size_t>(x) * 4;
      p[0] = static_cast<std::byte>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::byte>((x / 3 + y / 2) % 2 ? 250 : 5);
      p[2] = static_cast<std::byte>((x * 37 + y * 91) % 256);
      p[3] = std::byte{255};
    }
  return b;
}

Bitmap resampleRows(const Bitmap& source, int width, int height, int orientation) {
  RowResampler resampler(source.width, source.height, width, height, orientation);
  for (int y = 0; y < source.height; ++y) {
    std::memcpy(resampler.nextRow(), source.row(y), source.rowBytes());
    resampler.commitRow();
  }
  return resampler.finish();
}

using fixtures::largestDifference;

TEST(RowResamplerTest, MatchesTheWholeBitmapResizedAndTurned) {
  struct Case {
    int width, height, outWidth, outHeight;
  };
  // A reduction by about 0.7 (a thumbnail after DCT scaling), one just short of half, one on a
  // single axis, and none at all (the pixels come through unchanged).
  const Case cases[] = {{75, 50, 52, 35}, {41, 29, 21, 15}, {30, 40, 30, 23}, {19, 13, 19, 13}};
  for (const Case& c : cases)
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << c.width << "×" << c.height << " → " << c.outWidth << "×"
                                      << c.outHeight << ", orientation " << orientation);
      const Bitmap source = picture(c.width, c.height);
      const Bitmap rows = resampleRows(source, c.outWidth, c.outHeight, orientation);
      const bool same = c.outWidth == c.width && c.outHeight == c.height;
      const Bitmap whole =
          applyOrientation(same ? source : resize(source, c.outWidth, c.outHeight), orientation);
      ASSERT_EQ(rows.width, whole.width);
      ASSERT_EQ(rows.height, whole.height);
      EXPECT_LE(largestDifference(rows, whole), same ? 0 : 1);
    }
}

TEST(RowResamplerTest, RefusesEnlargingHalvingAndWrongRowCounts) {
  EXPECT_THROW(RowResampler(20, 20, 21, 20, 1), ImagingError);
  EXPECT_THROW(RowResampler(20, 20, 10, 15, 1), ImagingError);
  EXPECT_THROW(RowResampler(20, 20, 15, 0, 1), ImagingError);
  RowResampler short_(8, 6, 6, 5, 1);
  for (int y = 0; y < 5; ++y) {
    short_.nextRow();
    short_.commitRow();
  }
  EXPECT_THROW(short_.finish(), ImagingError);
  short_.nextRow();
  short_.commitRow();
  EXPECT_THROW(short_.nextRow(), ImagingError);
  EXPECT_EQ(short_.finish().width, 6);
}

} // namespace
