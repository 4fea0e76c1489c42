// Camera raw decoding through LibRaw on generated DNGs: linear output, white balance controls
// and their return to the as-shot balance, exposure, half-size decoding, colours through the
// demosaicing of small and large sensors, one-off decodes in the thread's LibRaw, and the
// temperature/tint conversion.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "imaging/codecs/RawWhiteBalance.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// The mean linear colour of columns [left, right) over the middle half of the rows.
std::array<double, 3> meanRgb(const Bitmap& b, int left, int right) {
  std::array<double, 3> sum{};
  for (int y = b.height / 4; y < b.height * 3 / 4; ++y)
    for (int x = left; x < right; ++x) {
      std::uint16_t v[4];
      std::memcpy(v, b.row(y) + static_cast<std::size_t>(x) * 8, 8);
      for (int c = 0; c < 3; ++c)
        sum[static_cast<std::size_t>(c)] += v[c] / 65535.0;
    }
  const double n = (b.height * 3 / 4 - b.height / 4) * (right - left);
  for (double& v : sum)
    v /= n;
  return sum;
}

// The mean linear colour of the middle quarter of the picture.
std::array<double, 3> meanRgb(const Bitmap& b) {
  return meanRgb(b, b.width / 4, b.width * 3 / 4);
}

// Four vertical bars of linear colours, as a scene for writeDng.
constexpr float barColours[4][3] = {
    {0.5f, 0.1f, 0.1f}, {0.1f, 0.4f, 0.1f}, {0.1f, 0.1f, 0.5f}, {0.3f, 0.3f, 0.3f}};

std::vector<float> colourBars(int width, int height) {
  std::vector<float> scene(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        scene[(static_cast<std::size_t>(y) * width + x) * 3 + c] = barColours[x * 4 / width][c];
  return scene;
}

class RawTest : public testing::Test {
protected:
  void SetUp() override { fixtures::writeGreyDng(path, 128, 96, 0.2f); }
  fixtures::TempDir dir;
  std::filesystem::path path = dir / "grey.dng";
};

} // namespace

TEST_F(RawTest, DngDecodesToNeutralLinearSrgb) {
  RawDecoder source(path);
  EXPECT_EQ(source.nativeWidth(), 128);
  EXPECT_EQ(source.nativeHeight(), 96);
  EXPECT_FALSE(source.decoderVersion().empty());
  const Bitmap b = source.render({});
  EXPECT_EQ(b.width, 128);
  EXPECT_EQ(b.height, 96);
  EXPECT_EQ(b.format, SampleFormat::U16);
  EXPECT_EQ(b.encoding, Encoding::LinearSRGB);
  // The grey scene, recorded under the as-shot light, comes back grey at its linear level.
  for (double v : meanRgb(b))
    EXPECT_NEAR(v, 0.2, 0.01);
  // The general decoder takes the raw path for it.
  const Bitmap viaDecoder = decodeImage(path, 64);
  EXPECT_EQ(viaDecoder.width, 64);
  EXPECT_EQ(viaDecoder.height, 48);
  EXPECT_EQ(viaDecoder.encoding, Encoding::LinearSRGB);
}

TEST_F(RawTest, WarmthThenBackReturnsExactlyToAsShot) {
  RawDecoder source(path);
  const Bitmap asShot = source.render({});
  const Neutral neutral = source.asShotNeutral();
  RawControls warmer;
  warmer.temperature = neutral.temperature * 2;
  const Bitmap warm = source.render(warmer);
  const auto w = meanRgb(warm);
  EXPECT_GT(w[0], w[2] * 1.2) << "a higher neutral temperature renders warmer";
  RawControls magenta;
  magenta.tint = neutral.tint + 60;
  const auto m = meanRgb(source.render(magenta));
  EXPECT_LT(m[1], (m[0] + m[2]) / 2) << "a positive tint renders more magenta";
  const Bitmap back = source.render({});
  EXPECT_EQ(back.data, asShot.data);
}

TEST_F(RawTest, ExposureIsAGainInLinearLight) {
  RawDecoder source(path);
  RawControls brighter;
  brighter.exposure = 1.0;
  for (double v : meanRgb(source.render(brighter)))
    EXPECT_NEAR(v, 0.4, 0.02);
  RawControls darker;
  darker.exposure = -1.0;
  for (double v : meanRgb(source.render(darker)))
    EXPECT_NEAR(v, 0.1, 0.01);
}

TEST_F(RawTest, HalfSizeDecodeWhenTheScaleAllows) {
  RawDecoder source(path);
  struct Case {
    double scale;
    int decodedWidth;
    int width;
    int height;
  };
  const Case cases[] = {{1.0, 128, 128, 96},
                        {0.75, 128, 96, 72},
                        {0.51, 128, 65, 49},
                        {0.5, 64, 64, 48},
                        {0.25, 64, 32, 24}};
  for (const Case& c : cases) {
    RawControls controls;
    controls.scaleFactor = c.scale;
    const Bitmap b = source.render(controls);
    EXPECT_EQ(source.lastDecodedWidth(), c.decodedWidth) << c.scale;
    EXPECT_EQ(b.width, c.width) << c.scale;
    EXPECT_EQ(b.height, c.height) << c.scale;
    for (double v : meanRgb(b))
      EXPECT_NEAR(v, 0.2, 0.01) << c.scale;
  }
}

TEST_F(RawTest, ColourBarsComeBackOnSmallAndLargeSensors) {
  // A sensor smaller than one of AHD's 512 × 512 tiles is demosaiced otherwise than a larger
  // one; both give the scene's colours, away from the bars' edges.
  for (const auto& [width, height] : {std::pair{128, 96}, std::pair{640, 480}}) {
    const auto bars = dir / ("bars" + std::to_string(width) + ".dng");
    fixtures::writeDng(bars, width, height, colourBars(width, height));
    RawDecoder source(bars);
    const Bitmap b = source.render({});
    ASSERT_EQ(b.width, width);
    for (int bar = 0; bar < 4; ++bar) {
      const int margin = width / 16;
      const auto mean = meanRgb(b, bar * width / 4 + margin, (bar + 1) * width / 4 - margin);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean[static_cast<std::size_t>(c)], barColours[bar][c], 0.02)
            << width << " bar " << bar << " channel " << c;
    }
  }
}

TEST_F(RawTest, OneOffDecodeMatchesAKeptDecoder) {
  // decodeImage works in the thread's LibRaw, lent for the one decode; it renders what a decoder
  // of its own renders at the same scale, and leaves the object fit for the header and preview
  // readers that borrow it next.
  fixtures::DngOptions options;
  options.orientation = 6;
  options.preview = fixtures::quadrants(64, 48);
  const auto turned = dir / "turned.dng";
  fixtures::writeDng(turned, 128, 96, colourBars(128, 96), options);
  RawDecoder kept(turned);
  for (int maxPixelSize : {0, 40, 100, 64, 0}) {
    const Bitmap once = decodeImage(turned, maxPixelSize);
    RawControls controls;
    controls.scaleFactor = maxPixelSize > 0 ? maxPixelSize / 128.0 : 1.0;
    const Bitmap expected = kept.render(controls);
    ASSERT_EQ(once.width, expected.width) << maxPixelSize;
    ASSERT_EQ(once.height, expected.height) << maxPixelSize;
    EXPECT_EQ(once.data, expected.data) << maxPixelSize;
    const PropertyDictionary properties = readImageProperties(turned);
    const auto orientation = properties.find(property::orientation);
    ASSERT_NE(orientation, properties.end());
    EXPECT_EQ(orientation->second, PropertyValue{std::int64_t{6}}) << maxPixelSize;
    EXPECT_EQ(decodeEmbeddedThumbnail(turned)->width, 48) << maxPixelSize;
  }
}

TEST(RawWhiteBalanceTest, TemperatureAndTintRoundTripThroughMultipliers) {
  const double camXyz[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                               {-0.9692660, 1.8760108, 0.0415560},
                               {0.0556434, -0.2040259, 1.0572252}};
  for (const Neutral n :
       {Neutral{2500, 0}, Neutral{5000, 10}, Neutral{6500, -20}, Neutral{12000, 40}}) {
    double mul[3];
    multipliersFromNeutral(n, camXyz, mul);
    EXPECT_DOUBLE_EQ(mul[1], 1.0);
    const Neutral back = neutralFromMultipliers(mul, camXyz);
    EXPECT_NEAR(back.temperature, n.temperature, n.temperature * 1e-3);
    EXPECT_NEAR(back.tint, n.tint, 0.05);
  }
  // Warmer light (lower temperature) needs a larger blue multiplier.
  double warm[3];
  double cool[3];
  multipliersFromNeutral({3000, 0}, camXyz, warm);
  multipliersFromNeutral({9000, 0}, camXyz, cool);
  EXPECT_GT(warm[2] / warm[0], cool[2] / cool[0]);
}

TEST_F(RawTest, EmbeddedPreviewIsTheThumbnail) {
  EXPECT_FALSE(decodeEmbeddedThumbnail(path).has_value());
  fixtures::DngOptions options;
  options.preview = fixtures::quadrants(64, 48);
  const auto withPreview = dir / "preview.dng";
  fixtures::writeGreyDng(withPreview, 128, 96, 0.2f, options);
  const std::optional<Bitmap> thumb = decodeEmbeddedThumbnail(withPreview);
  ASSERT_TRUE(thumb.has_value());
  EXPECT_EQ(thumb->width, 64);
  EXPECT_EQ(thumb->height, 48);
  std::array<int, 3> topLeft;
  for (int c = 0; c < 3; ++c)
    topLeft[static_cast<std::size_t>(c)] = std::to_integer<int>(thumb->row(10)[10 * 4 + c]);
  EXPECT_EQ(topLeft, (std::array<int, 3>{255, 0, 0}));
  // A bounded request shrinks the preview, never enlarges it.
  const std::optional<Bitmap> small = decodeEmbeddedThumbnail(withPreview, 16);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(std::max(small->width, small->height), 16);
  EXPECT_EQ(decodeEmbeddedThumbnail(withPreview, 1000)->width, 64);
  // The raw itself still decodes from the sub-IFD.
  RawDecoder source(withPreview);
  EXPECT_EQ(source.nativeWidth(), 128);
}

TEST_F(RawTest, OrientationTagTurnsTheOutput) {
  // Stored 128 × 96 with a bright left half; orientation 6 shows the stored left side on top.
  std::vector<float> scene(128 * 96 * 3);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x)
      for (int c = 0; c < 3; ++c)
        scene[(static_cast<std::size_t>(y) * 128 + x) * 3 + c] = x < 64 ? 0.6f : 0.1f;
  fixtures::DngOptions options;
  options.orientation = 6;
  fixtures::writeDng(dir / "turned.dng", 128, 96, scene, options);
  RawDecoder source(dir / "turned.dng");
  EXPECT_EQ(source.nativeWidth(), 96);
  EXPECT_EQ(source.nativeHeight(), 128);
  for (double scale : {1.0, 0.5}) {
    RawControls controls;
    controls.scaleFactor = scale;
    const Bitmap b = source.render(controls);
    EXPECT_EQ(b.width, static_cast<int>(96 * scale));
    EXPECT_EQ(b.height, static_cast<int>(128 * scale));
    std::uint16_t top[4];
    std::uint16_t bottom[4];
    std::memcpy(top, b.row(b.height / 4) + static_cast<std::size_t>(b.width / 2) * 8, 8);
    std::memcpy(bottom, b.row(b.height * 3 / 4) + static_cast<std::size_t>(b.width / 2) * 8, 8);
    EXPECT_GT(top[1], bottom[1] * 3) << scale;
  }
}
