/*
 * Checks what Context::render writes into a PixelBuffer against hand-worked values, LittleCMS, the
 * source bitmap's own bytes and the same graph rendered with other tile sizes or thread counts. A
 * test wraps a bitmap or a node in an Image, may stack operations on it, then asks a fresh Context
 * for a rectangle in a pixel format and colour space. Rectangles count y upwards from the bottom,
 * while buffer rows run from the top. The last test replaces the bitmap with a counting node to
 * see when a stop request takes effect.
 */
#include "imaging/Context.hpp"

#include "fixtures/TestImages.hpp"
#include "imaging/Error.hpp"
#include "imaging/Half.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ColorCube.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/SrgbToneCurves.hpp"
#include "imaging/ops/color/TemperatureAndTint.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/composite/BlendWithMask.hpp"
#include "imaging/ops/composite/GradedExposure.hpp"
#include "imaging/ops/composite/SourceOver.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/generator/LinearGradient.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "imaging/ops/geometry/Orientation.hpp"
#include "imaging/ops/resample/Downsample.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <stop_token>
#include <tbb/task_arena.h>

namespace {

using namespace imaging;

Image solid(float r, float g, float b, float a = 1) {
  return Image::fromBitmap(fixtures::makeSolidBitmap(2, 2, r, g, b, a));
}

// Reads the first pixel alone, as four floats: integer codes are divided by their full scale, so
// 188 in RGBA8 becomes 188 / 255, while float formats keep negative values and values above 1. The
// buffer must hold at least one pixel.
std::vector<float> floatsOf(const PixelBuffer& buffer) {
  std::vector<float> v(4);
  if (buffer.format == PixelFormat::RGBAf) {
    std::memcpy(v.data(), buffer.data.data(), 16);
  } else if (buffer.format == PixelFormat::RGBAh) {
    std::uint16_t h[4];
    std::memcpy(h, buffer.data.data(), 8);
    for (int i = 0; i < 4; ++i) {
      v[i] = halfToFloat(h[i]);
    }
  } else if (buffer.format == PixelFormat::RGBA16) {
    std::uint16_t s[4];
    std::memcpy(s, buffer.data.data(), 8);
    for (int i = 0; i < 4; ++i) {
      v[i] = s[i] / 65535.0f;
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      v[i] = std::to_integer<int>(buffer.data[i]) / 255.0f;
    }
  }
  return v;
}

TEST(ContextTest, KnownValuesInEachFormatAndColourSpace) {
  struct Case {
    float linear[4];
    PixelFormat format;
    ColorSpace space;
    float expected[4];
    float tolerance;
  };
  // Linear 0.5 encodes to about 0.7354, which is 187.52 of 255 and rounds to 188; kept linear it
  // is 127.5 and becomes 128. Float outputs are not clamped: −0.25 gives the negated curve of
  // 0.25, and 2 stays above 1. Half floats hold 0.5, −0.25 and 2 exactly, hence the tolerance of
  // 0. In the last case alpha 0.5 leaves the colour at 188, so the output is not multiplied by
  // alpha.
  const float mid = static_cast<float>(srgbEncode(0.5));
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 1},
       PixelFormat::RGBA8,
       ColorSpace::SRGB,
       {188 / 255.f, 188 / 255.f, 188 / 255.f, 1},
       1e-6f},
      {{0.5f, 0, 1, 1}, PixelFormat::RGBA8, ColorSpace::LinearSRGB, {128 / 255.f, 0, 1, 1}, 1e-6f},
      {{0.5f, 0, 1, 1}, PixelFormat::RGBA16, ColorSpace::SRGB, {mid, 0, 1, 1}, 1e-5f},
      {{0.5f, -0.25f, 2, 1},
       PixelFormat::RGBAf,
       ColorSpace::SRGB,
       {mid, -float(srgbEncode(0.25)), float(srgbEncode(2)), 1},
       1e-5f},
      {{0.5f, -0.25f, 2, 1}, PixelFormat::RGBAh, ColorSpace::LinearSRGB, {0.5f, -0.25f, 2, 1}, 0},
      {{1, 0, 0, 1},
       PixelFormat::RGBAf,
       ColorSpace::DisplayP3,
       {0.9175f, 0.2003f, 0.1387f, 1},
       2e-4f},
      {{1, 0, 0, 1},
       PixelFormat::RGBA8,
       ColorSpace::DisplayP3,
       {234 / 255.f, 51 / 255.f, 35 / 255.f, 1},
       1e-6f},
      {{0.5f, 0.5f, 0.5f, 0.5f},
       PixelFormat::RGBA8,
       ColorSpace::SRGB,
       {188 / 255.f, 188 / 255.f, 188 / 255.f, 128 / 255.f},
       1e-6f},
  };
  for (const auto& c : cases) {
    const auto buffer = Context().render(solid(c.linear[0], c.linear[1], c.linear[2], c.linear[3]),
                                         {0, 0, 1, 1}, c.format, c.space);
    EXPECT_EQ(buffer.data.size(), bytesPerPixel(c.format));
    const auto v = floatsOf(buffer);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(v[i], c.expected[i], c.tolerance)
          << "format " << int(c.format) << " space " << int(c.space) << " channel " << i;
    }
  }
}

// The sRGB primaries and white with a straight-line curve, because the grid handed to LittleCMS is
// linear. The caller closes the profile.
cmsHPROFILE linearSrgbProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  // One curve serves all three channels; the profile stores its own copy, so the curve is freed
  // once, straight after creating it.
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  return profile;
}

cmsHPROFILE displayP3Profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  // For type 4 the order is g, a, b, c, d: from d upwards the result is (a·x + b)^g, below it c·x.
  // That goes from encoded to linear, and LittleCMS inverts it when the profile is the target.
  const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* srgb = cmsBuildParametricToneCurve(nullptr, 4, params);
  cmsToneCurve* curves[3] = {srgb, srgb, srgb};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(srgb);
  return profile;
}

TEST(ContextTest, ConversionsMatchLcms2WithinOneCode) {
  // A grid of linear colours inside the sRGB gamut.
  const int steps = 12;
  // All 12³ = 1728 colours lie in a single row, so pixel i of the render and triple i of the
  // reference are the same colour.
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = steps * steps * steps;
  bitmap->height = 1;
  bitmap->format = SampleFormat::F32;
  bitmap->encoding = Encoding::LinearSRGB;
  bitmap->data.resize(bitmap->rowBytes());
  std::vector<float> rgb;
  for (int b = 0; b < steps; ++b) {
    for (int g = 0; g < steps; ++g) {
      for (int r = 0; r < steps; ++r) {
        // The power of 2.2 crowds the levels towards black, where the encoding curves are
        // steepest: level 1 of 11 is about 0.005, not 0.09.
        auto level = [](int i) { return std::pow(i / (steps - 1.0f), 2.2f); };
        const float px[4] = {level(r), level(g), level(b), 1};
        // rgb holds three floats for each pixel already written, so its size over 3 is this
        // pixel's index; the copy must come before the insert below.
        std::memcpy(bitmap->data.data() + rgb.size() / 3 * 16, px, 16);
        rgb.insert(rgb.end(), {px[0], px[1], px[2]});
      }
    }
  }
  const auto image = Image::fromBitmap(bitmap);
  cmsHPROFILE input = linearSrgbProfile();
  for (auto [space, target] : {std::pair{ColorSpace::SRGB, cmsCreate_sRGBProfile()},
                               std::pair{ColorSpace::DisplayP3, displayP3Profile()}}) {
    for (auto [format, lcmsType, scale] : {std::tuple{PixelFormat::RGBA8, TYPE_RGB_8, 255.0},
                                           std::tuple{PixelFormat::RGBA16, TYPE_RGB_16, 65535.0}}) {
      cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_FLT, target, lcmsType,
                                                   INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
      ASSERT_NE(transform, nullptr);
      const std::size_t n = rgb.size() / 3;
      std::vector<std::uint16_t> reference16(n * 3);
      std::vector<std::uint8_t> reference8(n * 3);
      cmsDoTransform(transform, rgb.data(),
                     format == PixelFormat::RGBA8 ? static_cast<void*>(reference8.data())
                                                  : static_cast<void*>(reference16.data()),
                     static_cast<cmsUInt32Number>(n));
      cmsDeleteTransform(transform);
      const auto ours = Context().render(image, image.extent(), format, space);
      for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
          double mine, theirs;
          if (format == PixelFormat::RGBA8) {
            mine = std::to_integer<int>(ours.data[i * 4 + c]);
            theirs = reference8[i * 3 + c];
          } else {
            std::uint16_t s;
            std::memcpy(&s, ours.data.data() + (i * 4 + c) * 2, 2);
            mine = s;
            theirs = reference16[i * 3 + c];
          }
          // The allowance is one 8-bit code in both formats, so a 16-bit value may differ by up to
          // 257 of its steps; 1e-9 absorbs rounding in the division.
          ASSERT_LE(std::fabs(mine - theirs) / scale, 1.0 / 255 + 1e-9)
              << "space " << int(space) << " format " << int(format) << " pixel " << i;
        }
      }
    }
    cmsCloseProfile(target);
  }
  cmsCloseProfile(input);
}

TEST(ContextTest, RowZeroIsTheTopRowAndRectanglesRoundOutwards) {
  auto bitmap = fixtures::makeTestBitmap(5, 4, SampleFormat::U8, Encoding::SRGB);
  const auto image = Image::fromBitmap(bitmap);
  const auto whole = Context().render(image, {0, 0, 5, 4}, PixelFormat::RGBA8, ColorSpace::SRGB);
  EXPECT_TRUE(std::ranges::equal(whole.data, bitmap->data));
  // (1.5, 0.2, 2, 1) covers columns 1…3 and rows 0…1 counted from the bottom: bitmap rows 2, 3.
  const auto part = Context().render(image, {1.5, 0.2, 2, 1}, PixelFormat::RGBA8, ColorSpace::SRGB);
  ASSERT_EQ(part.width, 3);
  ASSERT_EQ(part.height, 2);
  for (int row = 0; row < 2; ++row) {
    // The 4 bytes skip column 0 and the 12 span columns 1 to 3.
    EXPECT_EQ(0, std::memcmp(part.row(row), bitmap->row(2 + row) + 4, 12)) << row;
  }
  // Neither an empty nor an unbounded rectangle gives a usable buffer size, so both are refused
  // with an error.
  EXPECT_THROW(Context().render(image, Extent{}, PixelFormat::RGBA8, ColorSpace::SRGB),
               ImagingError);
  EXPECT_THROW(Context().render(image, Extent::infinite(), PixelFormat::RGBA8, ColorSpace::SRGB),
               ImagingError);
}

// Images using every operation, each built on the one before, so that any tile-dependent
// arithmetic shows and the first failing step names the operation.
std::vector<std::pair<std::string, Image>> everyOperation() {
  std::vector<std::pair<std::string, Image>> steps;
  Image image = Image::fromBitmap(
      fixtures::makeTestBitmap(150, 100, SampleFormat::U8, Encoding::SRGB, true, 7));
  // A step's operation reads image before add replaces it, which is what chains the steps, so the
  // order of the calls matters.
  auto add = [&](std::string name, Image next) {
    image = std::move(next);
    steps.emplace_back(std::move(name), image);
  };
  // A 5×5×5 cube whose entries rotate the channels: the one written at r = 4, g = 0, b = 0 holds
  // (0, 0, 1).
  auto cube = std::make_shared<std::vector<float>>();
  for (int b = 0; b < 5; ++b) {
    for (int g = 0; g < 5; ++g) {
      for (int r = 0; r < 5; ++r) {
        cube->insert(cube->end(), {g / 4.0f, b / 4.0f, r / 4.0f, 1});
      }
    }
  }
  add("white balance", temperatureAndTint(exposureAdjust(image, 0.3), {5000, 10}));
  add("curve", toneCurve(image, {{{0, 0}, {0.25, 0.2}, {0.5, 0.55}, {0.75, 0.8}, {1, 1}}}));
  add("controls", colorControls(image, 1.2, 0.01, 1.1));
  add("cube", srgbToLinearToneCurve(colorCube(linearToSrgbToneCurve(image), 5, cube)));
  // Cropping bounds the clamped image, as the test needs a finite extent; starting at x = −10 also
  // brings in negative coordinates.
  add("rotation", cropped(transformed(clampedToExtent(image), AffineTransform::rotation(0.3)),
                          {-10, 5, 130, 115}));
  add("orientation", oriented(image, 6));
  // Taken before the downsample and reused by the steps after it. Orientation 6 is a quarter turn,
  // so 130×115 becomes 115×130 and e measures 51.75×39, a width that is not a whole number of
  // pixels.
  const Extent e = AffineTransform::scale(0.45, 0.3).apply(image.extent());
  add("downsample", cropped(downsampled(clampedToExtent(image), 0.45, 0.3), e));
  add("denoise", cropped(noiseReduction(clampedToExtent(image), 0.05, 0.4), e));
  add("sharpen", cropped(sharpenLuminance(image, 0.6, 1.69), e));
  const auto mask =
      linearGradient({e.midX(), e.maxY()}, {e.midX(), e.y}, {1, 1, 1, 1}, {0, 0, 0, 1});
  add("mask", blendWithMask(exposureAdjust(image, 1), image, cropped(mask, e)));
  add("graded mask",
      gradedExposure(image, -0.6, {e.midX(), e.maxY()}, {e.x, e.y}, {1, 1, 1, 1}, {0, 0, 0, 1}));
  add("vignette", vignette(image, 1, 0.5));
  add("over", sourceOver(cropped(linearGradient({0, 0}, {20, 20}, {1, 1, 1, 0.8f}, {0, 0, 0, 0}),
                                 {3, 4, 30, 10}),
                         image));
  return steps;
}

// Floats are compared byte for byte, so a difference in the last bit fails; an 8-bit output could
// round it away.
TEST(ContextTest, TilingAndThreadCountNeverChangeTheBytes) {
  for (const auto& [name, image] : everyOperation()) {
    const Extent rect = image.extent();
    ASSERT_FALSE(rect.isEmpty() || rect.isInfinite()) << name;
    // One tile larger than the images, so this render is undivided and serves as the reference.
    const auto whole =
        Context({100000, 100000}).render(image, rect, PixelFormat::RGBAf, ColorSpace::SRGB);
    for (auto [w, h] : {std::pair{7, 5}, std::pair{64, 1}, std::pair{1, 33}}) {
      const auto tiled = Context({w, h}).render(image, rect, PixelFormat::RGBAf, ColorSpace::SRGB);
      ASSERT_TRUE(tiled.data == whole.data) << name << " in tiles of " << w << "×" << h;
    }
    PixelBuffer one, eight;
    tbb::task_arena(1).execute([&] {
      one = Context({16, 16}).render(image, rect, PixelFormat::RGBAf, ColorSpace::SRGB);
    });
    tbb::task_arena(8).execute([&] {
      // These renders are small enough to be made by one thread unless told otherwise.
      eight = Context({16, 16, 0}).render(image, rect, PixelFormat::RGBAf, ColorSpace::SRGB);
    });
    EXPECT_TRUE(one.data == whole.data) << name << " on one thread";
    EXPECT_TRUE(eight.data == whole.data) << name << " on eight threads";
  }
}

// A graph leaf that counts the tiles asked of it and, when given a stop, requests it at the
// first.
class CountingLeaf final : public Node {
public:
  // A null stop makes the leaf count without interrupting; otherwise the source is borrowed and
  // must outlive the renders.
  explicit CountingLeaf(std::stop_source* stop) : Node(Extent{0, 0, 64, 64}), stop_(stop) {}
  // Mutable because render is const, atomic because tiles may be rendered by several threads.
  mutable std::atomic<int> tiles{0};

protected:
  void render(const TileView& dst) const override {
    ++tiles;
    if (stop_) {
      stop_->request_stop();
    }
    dst.clear();
  }

private:
  std::stop_source* stop_;
};

TEST(ContextTest, AStopEndsTheRenderBeforeItsNextTile) {
  for (const bool stopped : {false, true}) {
    std::stop_source stop;
    const auto leaf = std::make_shared<CountingLeaf>(stopped ? &stop : nullptr);
    PixelBuffer out;
    // With a single thread no second tile can be under way when the first asks for the stop, which
    // makes the count exact.
    tbb::task_arena(1).execute([&] {
      out = Context({8, 8, 0}).render(Image(leaf), leaf->extent(), PixelFormat::RGBA8,
                                      ColorSpace::SRGB, stop.get_token());
    });
    // A stopped render returns normally with a buffer of full size instead of throwing.
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(out.height, 64);
    // 64×64 in tiles of 8×8 makes 64 tiles.
    EXPECT_EQ(leaf->tiles.load(), stopped ? 1 : 64);
  }
}

} // namespace
