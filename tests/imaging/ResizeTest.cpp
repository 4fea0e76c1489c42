// The bitmap resampler used by reduced decodes: flat colour is kept in every sample format,
// transparent pixels do not bleed their colour, results do not depend on the thread count, and
// fitWithin never enlarges.

#include "imaging/bitmap/Resize.hpp"

#include "imaging/bitmap/Orientation.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

using namespace imaging;

namespace {

// Builds a bitmap whose pixels all hold the same four channel values, given as 0 to 1 and stored
// in the format's own scale: 0.8 becomes 204 in U8 and 52428 in U16, while F32 keeps the float
// itself.
Bitmap filled(int width, int height, SampleFormat format, const float (&rgba)[4]) {
  Bitmap b;
  b.width = width;
  b.height = height;
  b.format = format;
  // rowBytes() is only meaningful once width and format are set, so the buffer is sized after
  // them.
  b.data.resize(b.rowBytes() * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        std::byte* p = b.row(y) + (static_cast<std::size_t>(x) * 4 + c) * b.bytesPerSample();
        if (format == SampleFormat::U8) {
          *p = static_cast<std::byte>(std::lround(rgba[c] * 255));
        } else if (format == SampleFormat::U16) {
          const auto v = static_cast<std::uint16_t>(std::lround(rgba[c] * 65535));
          std::memcpy(p, &v, 2);
        } else {
          std::memcpy(p, &rgba[c], 4);
        }
      }
  return b;
}

// The inverse of filled: reads channel c of one pixel back on the 0 to 1 scale, so one tolerance
// serves every format. The wider samples are copied out with memcpy because a byte pointer may not
// be dereferenced as another type.
float sample(const Bitmap& b, int x, int y, int c) {
  const std::byte* p = b.row(y) + (static_cast<std::size_t>(x) * 4 + c) * b.bytesPerSample();
  if (b.format == SampleFormat::U8)
    return std::to_integer<int>(*p) / 255.0f;
  if (b.format == SampleFormat::U16) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v / 65535.0f;
  }
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

} // namespace

TEST(ResizeTest, FlatColourStaysFlatInEveryFormat) {
  const float colour[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  // 37 × 23 shrinks about eightfold, 300 × 200 loses one column but gains one row, and 3 × 1
  // squeezes the whole height into a single row.
  for (SampleFormat format : {SampleFormat::U8, SampleFormat::U16, SampleFormat::F32})
    for (auto [w, h] : {std::pair{37, 23}, std::pair{300, 200}, std::pair{3, 1}}) {
      const Bitmap out = resize(filled(301, 199, format, colour), w, h);
      ASSERT_EQ(out.width, w);
      ASSERT_EQ(out.height, h);
      EXPECT_EQ(out.format, format);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(sample(out, 0, 0, c), colour[c], 1.0f / 255) << w;
        EXPECT_NEAR(sample(out, w - 1, h - 1, c), colour[c], 1.0f / 255) << w;
      }
    }
}

TEST(ResizeTest, TransparentPixelsDoNotBleed) {
  const float red[4] = {1, 0, 0, 1};
  Bitmap b = filled(64, 8, SampleFormat::U8, red);
  for (int y = 0; y < 8; ++y)
    for (int x = 32; x < 64; ++x) {
      std::byte* p = b.row(y) + static_cast<std::size_t>(x) * 4;
      p[0] = std::byte{0};
      p[1] = std::byte{255}; // green, but fully transparent
      p[3] = std::byte{0};
    }
  // Four source columns go into each output column, so the colour edge at x = 32 falls between
  // output columns 7 and 8. A filter that reaches across it must weight colour by alpha, or green
  // would show up in the red.
  const Bitmap out = resize(b, 16, 2);
  for (int x = 0; x < 16; ++x) {
    // Colour is only checked where some coverage remains; in a nearly transparent pixel it has no
    // visible effect.
    if (sample(out, x, 0, 3) > 0.05f) {
      EXPECT_LT(sample(out, x, 0, 1), 0.02f) << x;
    }
  }
}

TEST(ResizeTest, ResultDoesNotDependOnThreads) {
  Bitmap b = filled(900, 700, SampleFormat::U16, {0, 0, 0, 1});
  // Repeatable noise in every byte, alpha included, so that a band computed differently would show
  // in the exact comparison below.
  for (std::size_t i = 0; i < b.data.size(); ++i)
    b.data[i] = static_cast<std::byte>((i * 2654435761u) >> 13);
  // A thumbnail-sized job (made on the calling thread in wide bands) and one large enough to be
  // spread over the pool in narrow bands.
  for (auto [w, h] : {std::pair{333, 251}, std::pair{1000, 800}}) {
    const Bitmap parallel = resize(b, w, h);
    Bitmap serial;
    {
      // The limit holds only while this object lives, hence the inner scope, with serial declared
      // outside it.
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      serial = resize(b, w, h);
    }
    EXPECT_EQ(parallel.data, serial.data) << w << "×" << h;
  }
  // Enlarging works too, and an unchanged size is a copy.
  EXPECT_EQ(resize(b, 1000, 800).width, 1000);
  EXPECT_EQ(resize(b, 900, 700).data, b.data);
}

TEST(ResizeTest, FitWithinNeverEnlarges) {
  struct Case {
    int limit, width, height, fittedWidth, fittedHeight;
  };
  // The longer side is brought down to the limit and the other follows in proportion: 4000 · 520 /
  // 6000 = 346.7, rounded to 347. A side that would round to 0 stays at 1, and a limit of 0 leaves
  // the size alone.
  const Case cases[] = {{520, 6000, 4000, 520, 347}, {520, 4000, 6000, 347, 520},
                        {1000, 400, 300, 400, 300},  {400, 400, 300, 400, 300},
                        {1, 4000, 10, 1, 1},         {0, 40, 30, 40, 30}};
  for (const Case& c : cases) {
    int w = c.width;
    int h = c.height;
    fitWithin(c.limit, w, h);
    EXPECT_EQ(w, c.fittedWidth) << c.limit;
    EXPECT_EQ(h, c.fittedHeight) << c.limit;
  }
  int w = 40;
  int h = 30;
  // Orientation 6 is a quarter turn, so the sides swap.
  orientedSize(6, w, h);
  EXPECT_EQ(w, 30);
}
