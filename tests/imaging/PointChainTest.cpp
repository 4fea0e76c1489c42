// A chain of per-pixel stages converts between pixel forms only where a stage wants another form
// than the one before: here fused chains are checked against the same stages run one at a time,
// each in a chain of its own (a pass-through node between them keeps them apart).

#include "imaging/Image.hpp"
#include "imaging/Node.hpp"
#include "imaging/PointOp.hpp"
#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ColorCube.hpp"
#include "imaging/ops/color/ColorMatrix.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/SrgbToneCurves.hpp"
#include "imaging/ops/color/TemperatureAndTint.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/composite/BlendWithMask.hpp"
#include "imaging/ops/composite/GradedExposure.hpp"
#include "imaging/ops/geometry/Crop.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace imaging;

// Renders its input unchanged: a stage applied after it starts a new chain.
class PassThrough final : public Node {
public:
  explicit PassThrough(NodePtr input) : Node(input->extent()), input_(std::move(input)) {}

protected:
  void render(const TileView& dst) const override { input_->fill(dst); }

private:
  NodePtr input_;
};

Image apart(const Image& image) {
  return Image(std::make_shared<PassThrough>(image.node()));
}

// 37 × 5 float pixels (a row width that is no multiple of the chain's blocks): colours across
// and beyond 0…1, alpha opaque, partly transparent or 0, by a fixed seed.
Image testPicture() {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 37;
  bitmap->height = 5;
  bitmap->format = SampleFormat::F32;
  bitmap->encoding = Encoding::LinearSRGB;
  bitmap->data.resize(bitmap->rowBytes() * 5);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> colour(-0.1f, 1.3f);
  const float alphas[] = {1, 1, 0.6f, 0, 1, 0.05f};
  auto* samples = reinterpret_cast<float*>(bitmap->data.data());
  for (int i = 0; i < 37 * 5; ++i) {
    for (int c = 0; c < 3; ++c) {
      samples[i * 4 + c] = colour(random);
    }
    samples[i * 4 + 3] = alphas[i % 6];
  }
  return Image::fromBitmap(bitmap);
}

// The node's own premultiplied pixels over its extent.
std::vector<float> pixels(const Image& image) {
  const PixelRect rect = image.node()->pixelExtent();
  TileBuffer buffer(rect);
  image.node()->fill(buffer.view());
  std::vector<float> out;
  for (int y = rect.y0; y < rect.y1; ++y) {
    const float* row = buffer.view().row(y);
    out.insert(out.end(), row, row + rect.width() * 4);
  }
  return out;
}

using Step = std::function<Image(const Image&)>;

std::shared_ptr<const std::vector<float>> swappingCube() {
  auto cube = std::make_shared<std::vector<float>>();
  for (int b = 0; b < 4; ++b) {
    for (int g = 0; g < 4; ++g) {
      for (int r = 0; r < 4; ++r) {
        cube->insert(cube->end(), {b / 3.0f, r / 3.0f, g / 3.0f, 0.5f + r / 6.0f});
      }
    }
  }
  return cube;
}

// Every stage kind, in an order that changes form at almost every step.
std::vector<Step> everyStage() {
  const auto cube = swappingCube();
  return {
      [](const Image& i) { return exposureAdjust(i, 0.4); },
      [](const Image& i) {
        return toneCurve(i, {{{0, 0}, {0.25, 0.3}, {0.5, 0.5}, {0.75, 0.7}, {1, 1}}});
      },
      [](const Image& i) { return colorControls(i, 1.3, 0.02, 1.2); },
      [](const Image& i) {
        return gradedExposure(i, -0.8, {0, 0}, {30, 4}, {1, 1, 1, 1}, {0, 0, 0, 1});
      },
      [](const Image& i) {
        return temperatureAndTint(i, {5200, 8});
      },
      [](const Image& i) {
        return colorMatrixClipped(i, {1.1, 0, 0, 0, 0.9, 0.1, 0, 0, 1});
      },
      [cube](const Image& i) {
        return srgbToLinearToneCurve(colorCube(linearToSrgbToneCurve(i), 4, cube));
      },
      [](const Image& i) { return vignette(i, 1, 0.6); },
      [](const Image& i) { return colorControls(i, 0.8, 0, 0.9); },
  };
}

TEST(PointChainTest, AFusedChainComputesWhatItsStagesComputeOneByOne) {
  const Image input = testPicture();
  Image fused = input, separate = input;
  for (const Step& step : everyStage()) {
    fused = step(fused);
    separate = step(apart(separate));
  }
  ASSERT_NE(dynamic_cast<const PointChain*>(fused.node().get()), nullptr);
  const auto a = pixels(fused), b = pixels(separate);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); i += 4) {
    const float alpha = b[i + 3];
    if (alpha == 1) {
      // Dividing and multiplying by an alpha of 1 is exact: the very same bits.
      EXPECT_EQ(std::memcmp(&a[i], &b[i], 4 * sizeof(float)), 0) << "pixel " << i / 4;
    } else if (alpha == 0) {
      EXPECT_EQ(a[i + 3], 0) << "pixel " << i / 4;
      EXPECT_TRUE(a[i] == 0 && a[i + 1] == 0 && a[i + 2] == 0) << "pixel " << i / 4;
      EXPECT_TRUE(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0) << "pixel " << i / 4;
    } else {
      // Elsewhere the colour is rounded once instead of at every stage (the cube's alpha, read
      // from the colour, follows it).
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(a[i + c], b[i + c], 2e-5f * std::max(1.0f, std::fabs(b[i + c])))
            << "pixel " << i / 4 << " channel " << c;
      }
    }
  }
}

TEST(PointChainTest, EachRowStartGivesTheSameBits) {
  // Rows rendered from every starting column and width (the blocks of eight fall elsewhere each
  // time) agree with the whole picture's.
  Image image = testPicture();
  for (const Step& step : everyStage()) {
    image = step(image);
  }
  const auto whole = pixels(image);
  const int width = 37;
  for (int x0 = 0; x0 < width; x0 += 3) {
    for (int x1 = x0 + 1; x1 <= width; x1 += 5) {
      TileBuffer buffer({x0, 2, x1, 3});
      image.node()->fill(buffer.view());
      const float* row = buffer.view().row(2);
      const float* expected = whole.data() + (2 * width + x0) * 4;
      ASSERT_EQ(std::memcmp(row, expected, sizeof(float) * 4 * (x1 - x0)), 0)
          << "columns " << x0 << " to " << x1;
    }
  }
}

TEST(PointChainTest, GradedExposureIsTheExposureBlendedThroughTheRamp) {
  const Image input = testPicture();
  const Extent extent = input.extent();
  for (const auto& [from, to] :
       {std::pair<Point, Point>{{0, 0}, {37, 0}}, std::pair<Point, Point>{{5, 5}, {20, -2}},
        std::pair<Point, Point>{{3, 3}, {3, 3}}, std::pair<Point, Point>{{4, 6}, {4, -1}}}) {
    const Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
    const Image mask = cropped(linearGradient(from, to, black, white), extent);
    const Image blended = blendWithMask(exposureAdjust(input, 0.7), input, mask);
    const Image graded = gradedExposure(input, 0.7, from, to, black, white);
    EXPECT_EQ(pixels(graded), pixels(blended));
  }
}

} // namespace
