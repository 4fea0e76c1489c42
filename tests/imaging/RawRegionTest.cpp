// Camera raw regions developed apart: each equals the same part of the whole develop, bit for
// bit, across borders of neighbouring regions, at the sensor's edges and corners, in every
// orientation LibRaw gives, with the white level pinned to the whole sensor's (a scene whose
// brightest photosites lie in one corner, so that a region elsewhere would find a maximum of
// its own), and as a lazy leaf of the image graph that develops only what a render reads.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Context.hpp"
#include "imaging/Error.hpp"
#include "imaging/RegionRead.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "imaging/codecs/RawRegions.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"

#include <cstring>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// Edges and a ramp over the sensor, and its brightest photosites in the top-left corner: above
// three quarters of the white level there, below it everywhere else, so LibRaw lowers the white
// level to the data's maximum for the whole sensor but not for a region without that corner.
std::vector<float> cornerLitScene(int width, int height) {
  std::vector<float> scene(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float* pixel = &scene[(static_cast<std::size_t>(y) * width + x) * 3];
      const float edge = ((x / 29 + y / 17) % 2) * 0.2f;
      pixel[0] = 0.05f + 0.3f * static_cast<float>(x) / static_cast<float>(width) + edge;
      pixel[1] = 0.08f + 0.25f * static_cast<float>(y) / static_cast<float>(height);
      pixel[2] = 0.1f + edge * 0.5f;
      if (x < 40 && y < 30)
        pixel[0] = pixel[1] = pixel[2] = 0.9f;
    }
  return scene;
}

// The part of a U16 bitmap inside a rectangle (top row first).
Bitmap part(const Bitmap& b, const PixelRect& r) {
  Bitmap out;
  out.width = r.width();
  out.height = r.height();
  out.format = b.format;
  out.encoding = b.encoding;
  const std::size_t pixel = b.rowBytes() / static_cast<std::size_t>(b.width);
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.row(y), b.row(y + r.y0) + static_cast<std::size_t>(r.x0) * pixel,
                out.rowBytes());
  return out;
}

// How many samples differ.
std::int64_t differing(const Bitmap& a, const Bitmap& b) {
  if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size())
    return -1;
  std::int64_t count = 0;
  const auto* x = reinterpret_cast<const std::uint16_t*>(a.data.data());
  const auto* y = reinterpret_cast<const std::uint16_t*>(b.data.data());
  for (std::size_t i = 0; i < a.data.size() / 2; ++i)
    count += x[i] != y[i];
  return count;
}

class RawRegionTest : public testing::Test {
protected:
  // Larger than one AHD tile (512 × 512 photosites): the sensors regions are developed for.
  static constexpr int width = 640;
  static constexpr int height = 520;
  fixtures::TempDir dir;

  std::filesystem::path dng(int orientation) {
    fixtures::DngOptions options;
    options.orientation = orientation;
    options.blackLevel = 1000;
    const auto path = dir / ("scene" + std::to_string(orientation) + ".dng");
    fixtures::writeDng(path, width, height, cornerLitScene(width, height), options);
    return path;
  }
};

TEST_F(RawRegionTest, RegionsDevelopedApartEqualTheWholeDevelopInEveryOrientation) {
  const RawControls controls{1.0, 0.4, 5200.0, 8.0};
  for (const int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    RawDecoder decoder(dng(orientation));
    ASSERT_TRUE(decoder.developsRegions());
    const Bitmap whole = decoder.render(controls);
    const int w = whole.width;
    const int h = whole.height;
    const PixelRect cases[] = {
        {0, 0, 128, 96},          // the corner with the brightest photosites
        {128, 0, 256, 96},        // its neighbour: a border between regions
        {300, 200, 301, 201},     // one pixel, far from the bright corner
        {w - 77, h - 55, w, h},   // the far corner
        {0, h / 2, w, h / 2 + 3}, // rows from edge to edge
        {33, 71, 33 + 257, 71 + 131},
        {0, 0, w, h}, // everything
    };
    for (const PixelRect& rect : cases) {
      SCOPED_TRACE(testing::Message() << rect.x0 << "," << rect.y0 << " " << rect.width() << "x"
                                      << rect.height());
      const Bitmap region = decoder.renderRegion(controls, rect);
      EXPECT_EQ(differing(region, part(whole, rect)), 0);
    }
    // Whole develops after regions are as before.
    EXPECT_EQ(differing(decoder.render(controls), whole), 0);
  }
}

TEST_F(RawRegionTest, TheWhiteLevelIsTheWholeSensorsEvenWhenARegionDevelopsFirst) {
  const RawControls controls{};
  const auto path = dng(1);
  RawDecoder fresh(path);
  // Far from the bright corner: its own data would keep the file's white level.
  const PixelRect far{400, 300, 520, 400};
  const Bitmap region = fresh.renderRegion(controls, far);
  RawDecoder other(path);
  EXPECT_EQ(differing(region, part(other.render(controls), far)), 0);
  EXPECT_THROW(fresh.renderRegion(controls, {600, 500, 700, 520}), ImagingError);
}

// LibRaw 0.20 leaves two blocks in its table of 512 with every develop; the decoder unpacks
// the file again before the table fills.
TEST_F(RawRegionTest, ADecoderDevelopsAsOftenAsItIsAsked) {
  const auto path = dir / "small.dng";
  fixtures::writeGreyDng(path, 32, 24, 0.2f);
  RawDecoder decoder(path);
  RawControls half;
  half.scaleFactor = 0.5;
  const Bitmap first = decoder.render(half);
  for (int i = 0; i < 270; ++i)
    ASSERT_EQ(differing(decoder.render(half), first), 0) << i;
}

TEST_F(RawRegionTest, SmallSensorsDevelopAsAWhole) {
  const auto path = dir / "small.dng";
  fixtures::DngOptions options;
  options.blackLevel = 4000;
  fixtures::writeGreyDng(path, 128, 96, 0.2f, options);
  RawDecoder decoder(path);
  EXPECT_FALSE(decoder.developsRegions());
  // The black level the scenes above are recorded over is read and subtracted.
  const Bitmap grey = decoder.render({});
  std::uint16_t pixel[4];
  std::memcpy(pixel, grey.row(48) + 64 * 8, sizeof pixel);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(pixel[c] / 65535.0, 0.2, 0.01);
}

TEST_F(RawRegionTest, TheLeafDevelopsOnlyWhatARenderReadsAndGivesTheWholeDevelopsPixels) {
  const RawControls controls{1.0, -0.2, std::nullopt, std::nullopt};
  auto decoder = std::make_shared<RawDecoder>(dng(6));
  const Image whole = Image::fromBitmap(std::make_shared<Bitmap>(decoder->render(controls)));
  // A turn and sharpening: the region read is larger than the rectangle and not aligned to it.
  const auto graph = [](const Image& input) {
    return sharpenLuminance(transformed(input, AffineTransform::rotation(0.04)), 0.6);
  };
  const Context context(Context::Options{64, 32, 0});
  const Extent rect{140, 210, 200, 150};
  auto leaf = std::make_shared<const RawRegions>(decoder, controls,
                                                 std::int64_t{width} * height);
  const PixelRect read = regionRead(leaf->extent(), graph, rect, context);
  EXPECT_FALSE(read.isEmpty());
  EXPECT_LT(read.area(), std::int64_t{width} * height / 3);
  leaf->prepare(read);
  const PixelBuffer expected =
      context.render(graph(whole), rect, PixelFormat::RGBA16, ColorSpace::LinearSRGB);
  const PixelBuffer made =
      context.render(graph(Image(leaf)), rect, PixelFormat::RGBA16, ColorSpace::LinearSRGB);
  EXPECT_TRUE(made.data == expected.data);
  // Read beyond what was prepared: the tiles develop it themselves, with the same pixels.
  const Extent wider{0, 0, 480, 640};
  EXPECT_TRUE(context.render(Image(leaf), wider, PixelFormat::RGBA16, ColorSpace::LinearSRGB)
                  .data ==
              context.render(whole, wider, PixelFormat::RGBA16, ColorSpace::LinearSRGB).data);
}

} // namespace
