/*
 * Checks that pixels keep their values on the way into an Image, through a render and back. Small
 * bitmaps are wrapped with Image::fromBitmap, rendered, and compared with values worked out by
 * hand or with the bytes they started from; a rendered buffer is also wrapped again as an image.
 * The last test renders nothing: it inspects the node graph to see how chained per-pixel
 * operations are stored. The tests share no state, so their order does not matter.
 */
#include "imaging/Image.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/Context.hpp"
#include "imaging/PointOp.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace imaging;

// Builds a 1 × 1 bitmap from four samples given in the format's own units: codes up to 255 or
// 65535 for the integer formats, plain values for F32. Integer samples are truncated, not rounded,
// and must lie within the type's range, since converting an out-of-range double is undefined.
SharedBitmap onePixel(SampleFormat format, Encoding encoding, const double (&v)[4]) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = bitmap->height = 1;
  bitmap->format = format;
  bitmap->encoding = encoding;
  bitmap->data.resize(bitmap->rowBytes());
  for (int c = 0; c < 4; ++c) {
    if (format == SampleFormat::U8) {
      bitmap->data[c] = static_cast<std::byte>(v[c]);
    } else if (format == SampleFormat::U16) {
      const auto s = static_cast<std::uint16_t>(v[c]);
      // The storage is an array of bytes, so wider samples are copied in rather than written
      // through a cast pointer.
      std::memcpy(bitmap->data.data() + c * 2, &s, 2);
    } else {
      const auto f = static_cast<float>(v[c]);
      std::memcpy(bitmap->data.data() + c * 4, &f, 4);
    }
  }
  return bitmap;
}

// The cases pin down that only colour goes through the sRGB curve. Alpha is merely scaled, and
// colour is not multiplied by it: with alpha 128, red 255 still gives 1.
TEST(ImageTest, BitmapSamplesBecomeLinearWorkingValues) {
  struct Case {
    SampleFormat format;
    Encoding encoding;
    double samples[4];
    double expected[4];
  };
  const double half = srgbDecode(0.5);
  // 32767.5 is stored as 32767, hence the expected value. The F32 cases show that nothing is
  // clipped: -0.5 decodes to the negative of what 0.5 gives, and 1.5 stays above 1.
  const Case cases[] = {
      {SampleFormat::U8, Encoding::SRGB, {188, 0, 255, 255}, {srgbDecode(188 / 255.0), 0, 1, 1}},
      {SampleFormat::U8, Encoding::LinearSRGB, {128, 0, 255, 255}, {128 / 255.0, 0, 1, 1}},
      {SampleFormat::U8,
       Encoding::SRGB,
       {255, 64, 0, 128},
       {1, srgbDecode(64 / 255.0), 0, 128 / 255.0}},
      {SampleFormat::U16,
       Encoding::SRGB,
       {32767.5, 0, 65535, 65535},
       {srgbDecode(32767 / 65535.0), 0, 1, 1}},
      {SampleFormat::U16, Encoding::LinearSRGB, {13107, 0, 0, 65535}, {0.2, 0, 0, 1}},
      {SampleFormat::F32, Encoding::SRGB, {0.5, -0.5, 1.5, 1}, {half, -half, srgbDecode(1.5), 1}},
      {SampleFormat::F32, Encoding::LinearSRGB, {0.25, -1, 4, 0.5}, {0.25, -1, 4, 0.5}},
  };
  for (const auto& c : cases) {
    const auto image = Image::fromBitmap(onePixel(c.format, c.encoding, c.samples));
    EXPECT_EQ(image.extent(), (Extent{0, 0, 1, 1}));
    const auto values = fixtures::renderLinear(image, image.extent());
    for (int i = 0; i < 4; ++i) {
      // The tolerance is absolute up to 1 and relative beyond: 2e-6 for 0.2, 8e-6 for 4.
      EXPECT_NEAR(values[i], c.expected[i], 2e-6 * std::max(1.0, std::fabs(c.expected[i])))
          << "format " << int(c.format) << " channel " << i;
    }
  }
}

TEST(ImageTest, EightAndSixteenBitSrgbBitmapsRoundTripThroughARender) {
  // Every 8-bit code, in a 64 × 4 bitmap (top row first), must come back unchanged.
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 64;
  bitmap->height = 4;
  bitmap->data.resize(bitmap->rowBytes() * 4);
  for (std::size_t i = 0; i < bitmap->data.size(); ++i) {
    // Pixel i / 4 holds its own index as a grey, so byte 5 is 1 and the last pixel is 255; every
    // fourth byte is opaque alpha.
    bitmap->data[i] = static_cast<std::byte>((i % 4 == 3) ? 255 : (i / 4) % 256);
  }
  const auto out = Context().render(Image::fromBitmap(bitmap), {0, 0, 64, 4}, PixelFormat::RGBA8,
                                    ColorSpace::SRGB);
  EXPECT_TRUE(std::ranges::equal(out.data, bitmap->data));

  const auto wide = fixtures::makeTestBitmap(40, 30, SampleFormat::U16, Encoding::SRGB);
  const auto back = Context().render(Image::fromBitmap(wide), {0, 0, 40, 30}, PixelFormat::RGBA16,
                                     ColorSpace::SRGB);
  // Equal sizes must be established first, because the loop copies from both buffers using one
  // index.
  ASSERT_EQ(back.data.size(), wide->data.size());
  for (std::size_t i = 0; i < back.data.size(); i += 2) {
    std::uint16_t a, b;
    std::memcpy(&a, wide->data.data() + i, 2);
    std::memcpy(&b, back.data.data() + i, 2);
    ASSERT_LE(std::abs(int(a) - int(b)), 1) << i;
  }
}

TEST(ImageTest, ConstantIsInfiniteAndEmptyImageIsTransparent) {
  const auto grey = Image::constant({0.25f, 0.5f, 0.75f, 1});
  EXPECT_TRUE(grey.extent().isInfinite());
  // A region far from the origin, with 3 × 2 pixels of four floats, gives the 24 values.
  const auto values = fixtures::renderLinear(grey, {-1000, 5000, 3, 2});
  ASSERT_EQ(values.size(), 24u);
  for (int i = 0; i < 24; i += 4) {
    EXPECT_EQ(values[i], 0.25f);
    EXPECT_EQ(values[i + 1], 0.5f);
    EXPECT_EQ(values[i + 2], 0.75f);
    EXPECT_EQ(values[i + 3], 1.0f);
  }
  const Image empty;
  EXPECT_TRUE(empty.extent().isEmpty());
  for (float v : fixtures::renderLinear(empty, {0, 0, 2, 2})) {
    EXPECT_EQ(v, 0.0f);
  }
}

TEST(ImageTest, RenderedBuffersComeBackAsImages) {
  const auto source = Image::fromBitmap(
      fixtures::makeTestBitmap(17, 9, SampleFormat::F32, Encoding::LinearSRGB, true));
  const auto expected = fixtures::renderLinear(source, source.extent());
  // Each tolerance follows the format's precision: a half float near 1 can be off by about 2.4e-4
  // from rounding alone.
  for (auto [format, space, tolerance] :
       {std::tuple{PixelFormat::RGBAf, ColorSpace::LinearSRGB, 1e-6},
        std::tuple{PixelFormat::RGBAh, ColorSpace::LinearSRGB, 1e-3},
        std::tuple{PixelFormat::RGBAf, ColorSpace::DisplayP3, 1e-5},
        std::tuple{PixelFormat::RGBA16, ColorSpace::SRGB, 1e-4}}) {
    auto buffer =
        std::make_shared<PixelBuffer>(Context().render(source, source.extent(), format, space));
    // Only the buffer is passed on, so it must carry its own format, colour space and extent.
    const auto image = Image::fromBuffer(buffer);
    EXPECT_EQ(image.extent(), source.extent());
    const auto values = fixtures::renderLinear(image, image.extent());
    for (std::size_t i = 0; i < values.size(); ++i) {
      ASSERT_NEAR(values[i], expected[i], tolerance) << int(format) << " " << i;
    }
  }
}

TEST(ImageTest, PerPixelOperationsFuseIntoOneNodeAndShareTheirInput) {
  const auto source = Image::fromBitmap(fixtures::makeSolidBitmap(4, 4, 0.2f, 0.3f, 0.4f));
  const auto brighter = exposureAdjust(source, 1);
  const auto chain = colorControls(exposureAdjust(brighter, 0.5), 0.5);
  const auto* node = dynamic_cast<const PointChain*>(chain.node().get());
  ASSERT_NE(node, nullptr);
  // One stage per call: the two exposure steps stay separate, and the colour step is the third.
  EXPECT_EQ(node->stages().size(), 3u);
  // The input is the bitmap's own node, not the one behind `brighter`, so no intermediate node
  // remains in the chain.
  EXPECT_EQ(node->input(), source.node());
  // The earlier handle is untouched by what was built on it.
  EXPECT_EQ(dynamic_cast<const PointChain*>(brighter.node().get())->stages().size(), 1u);
  const Image copy = chain;
  EXPECT_TRUE(copy.isSameAs(chain));
}

} // namespace
