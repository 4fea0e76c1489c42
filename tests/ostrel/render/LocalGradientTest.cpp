/*
 * Checks a gradient that shifts exposure on one side of a boundary and fades across a transition.
 * Strips one pixel wide are passed through apply and read back as linear red values, so each value
 * shows directly what share of the shift that position received. Further tests cover the cases
 * where the image comes back untouched and those where no mask can be made.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/Image.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "ostrel/model/Effects.hpp"
#include "ostrel/base/Error.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using namespace ostrel;
using Direction = LocalGradient::Direction;

// Dark enough that doubling gives 0.5, so clipping at 1 cannot hide a wrong result.
constexpr float grey = 0.25f;

// A grey strip along the gradient's axis: one column for top and bottom, one row for left and
// right, optionally moved away from the origin.
imaging::Image strip(Direction direction, int length, double dx = 0, double dy = 0) {
  const bool column = vertical(direction);
  const auto image = imaging::Image::fromBitmap(
      fixtures::makeSolidBitmap(column ? 1 : length, column ? length : 1, grey, grey, grey));
  return imaging::transformed(image, imaging::AffineTransform::translation(dx, dy));
}

// The red channel of each pixel, in order from the top (columns) or from the left (rows).
std::vector<float> reds(const imaging::Image& image) {
  // Rendered over the image's own extent, so the first value is the first pixel even when the
  // strip has been moved. Four floats make one pixel, hence the step of 4 below.
  const auto values = fixtures::renderLinear(image, image.extent());
  std::vector<float> out;
  for (std::size_t i = 0; i < values.size(); i += 4) {
    out.push_back(values[i]);
  }
  return out;
}

TEST(LocalGradientTest, ZeroExposureReturnsTheImageItself) {
  const auto image = strip(Direction::top, 4);
  for (const auto direction : LocalGradient::directions) {
    // Negative zero compares equal to zero and must take the same shortcut. The check is for the
    // same image, not merely for equal pixels.
    for (const double exposure : {0.0, -0.0}) {
      const LocalGradient gradient{direction, 0.7, 0.3, exposure};
      EXPECT_TRUE(gradient.apply(image).isSameAs(image)) << rawValue(direction);
    }
  }
  // Even where a mask could not be made.
  const auto unbounded = imaging::Image::constant({1, 1, 1, 1});
  // A default gradient has no exposure shift, so it returns before a mask is attempted. With a
  // shift, the same unbounded image is an error, as the last test shows.
  EXPECT_TRUE(LocalGradient{}.apply(unbounded).isSameAs(unbounded));
}

TEST(LocalGradientTest, ShiftedSideAndTransitionPerDirection) {
  // Expected share of the shift at each pixel centre, from the top or the left edge.
  struct Case {
    const char* name;
    LocalGradient gradient;
    std::vector<float> share;
  };
  // The boundary runs from −1 at the top or left edge to 1 at the opposite one, and the feather is
  // the transition's width as a share of the length. In the first case the boundary lies at 0.5
  // and the ramp spans 0.4 to 0.6. Pixel 4 has its centre at 0.45, so its share is (0.6 − 0.45) /
  // 0.2 = 0.75.
  const Case cases[] = {
      {"top, middle, feather 0.2",
       {Direction::top, 0, 0.2, 1},
       {1, 1, 1, 1, 0.75, 0.25, 0, 0, 0, 0}},
      {"bottom, middle, feather 0.2",
       {Direction::bottom, 0, 0.2, 1},
       {0, 0, 0, 0, 0.25, 0.75, 1, 1, 1, 1}},
      {"left quarter, hard edge", {Direction::left, -0.5, 0, 1}, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"right of the first quarter, hard edge",
       {Direction::right, -0.5, 0, 1},
       {0, 0, 1, 1, 1, 1, 1, 1}},
      {"left, three quarters, feather 0.5",
       {Direction::left, 0.5, 0.5, 1},
       {1, 1, 1, 1, 0.875, 0.625, 0.375, 0.125}},
      {"top edge: half strength fading out",
       {Direction::top, -1, 0.2, 1},
       {0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bottom edge: full except the last band",
       {Direction::top, 1, 0.2, 1},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 0.75}},
      {"boundary beyond the frame", {Direction::top, 2, 0.2, 1}, {1, 1, 1, 1}},
      {"boundary before the frame", {Direction::bottom, -2, 0.2, 1}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    // The second offset moves the strip off the origin. The shares must stay the same, so
    // positions are measured from the image's extent, not from absolute coordinates.
    for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{3.0, -17.0}}) {
      const auto image = strip(c.gradient.direction, static_cast<int>(c.share.size()), dx, dy);
      const auto result = c.gradient.apply(image);
      EXPECT_EQ(result.extent(), image.extent()) << c.name;
      const auto out = reds(result);
      ASSERT_EQ(out.size(), c.share.size()) << c.name;
      // The mask blends the original and the shifted value rather than scaling the exposure: a
      // share of 0.75 gives 0.25 × 1.75 = 0.4375.
      for (std::size_t i = 0; i < out.size(); ++i) {
        // Exposure +1 doubles the shifted side.
        EXPECT_NEAR(out[i], grey * (1 + c.share[i]), 1e-6)
            << c.name << " pixel " << i << " offset " << dx;
      }
    }
  }
}

TEST(LocalGradientTest, TopAndBottomShiftComplementarySides) {
  const auto image = strip(Direction::top, 10);
  const auto top = reds(LocalGradient{Direction::top, 0.3, 0.4, -2}.apply(image));
  const auto bottom = reds(LocalGradient{Direction::bottom, 0.3, 0.4, -2}.apply(image));
  // Opposite directions with the same boundary and feather have shares that add up to 1 at each
  // pixel, within the transition too.
  for (std::size_t i = 0; i < top.size(); ++i) {
    // Exposure −2 quarters the value: each side's loss is its share of 0.75 × grey.
    const float lost = (grey - top[i]) + (grey - bottom[i]);
    EXPECT_NEAR(lost, 0.75f * grey, 1e-6) << "pixel " << i;
  }
  // The sum alone would also hold with the two directions swapped, so the ends are compared: top
  // darkens the first pixel, bottom the last.
  EXPECT_LT(top.front(), bottom.front());
  EXPECT_GT(top.back(), bottom.back());
}

TEST(LocalGradientTest, NoMaskForAnUnboundedEmptyOrUnplaceableImage) {
  const auto square = imaging::Image::fromBitmap(fixtures::makeSolidBitmap(4, 4, 1, 1, 1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    imaging::Image image;
    LocalGradient gradient;
  };
  // The exposure is 1 in each case, since 0 would return the image before a mask is needed. The
  // NaN case uses an ordinary bounded image, which leaves the boundary as the only cause.
  const Case cases[] = {
      {"unbounded", imaging::Image::constant({1, 1, 1, 1}), {Direction::top, 0, 0.2, 1}},
      {"empty", imaging::Image(), {Direction::left, 0, 0.2, 1}},
      {"NaN boundary", square, {Direction::right, nan, 0.2, 1}},
  };
  for (const auto& c : cases) {
    try {
      c.gradient.apply(c.image);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const OstrelError& error) {
      EXPECT_EQ(error.message, "无法生成渐变蒙版") << c.name;
    }
  }
}

} // namespace
