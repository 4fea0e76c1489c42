/*
 * Checks cropping, edge clamping, affine transforms and orientations by tracing each output pixel
 * back to the input pixel it must equal. The input is rendered once as a reference, the
 * operation's result is rendered over a chosen rectangle, and at() looks up both by image
 * coordinates. Those have y pointing up, while rendered rows run from the top, so at() must be
 * given the same rectangle that was rendered.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "imaging/ops/geometry/Orientation.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace imaging;

// Origin and size of the test picture. The sides differ, so a turn that fails to swap them is
// noticed.
const Extent frame{0, 0, 5, 3};

Image picture() {
  return Image::fromBitmap(fixtures::makeTestBitmap(5, 3, SampleFormat::F32, Encoding::LinearSRGB));
}

// The working pixel (x, y) (y-up) of an image rendered over `rect`.
std::array<float, 4> at(const std::vector<float>& values, const Extent& rect, int x, int y) {
  const int width = static_cast<int>(rect.width);
  // Flips y: over a rectangle from y = −2 with height 7, maxY is 5, so y = −2 is row 6, the last
  // one, and y = 4 is row 0. Nothing checks the range, so the coordinates must lie inside the
  // rectangle.
  const int row = static_cast<int>(rect.maxY()) - 1 - y;
  const int col = x - static_cast<int>(rect.x);
  const float* p = values.data() + (static_cast<std::size_t>(row) * width + col) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(GeometryOpsTest, CropNarrowsTheExtentAndClearsTheRest) {
  const auto input = picture();
  // A crop that contains the whole image must change nothing and return the input.
  EXPECT_TRUE(cropped(input, {-1, -1, 10, 10}).isSameAs(input));
  const auto crop = cropped(input, {1, 1, 10, 1});
  // Only the overlap remains: x runs from 1 to the picture's edge at 5, so the width is 4 and not
  // 10.
  EXPECT_EQ(crop.extent(), (Extent{1, 1, 4, 1}));
  EXPECT_EQ(cropped(crop, {0, 0, 2, 5}).extent(), (Extent{1, 1, 1, 1}));
  EXPECT_TRUE(cropped(input, {10, 10, 1, 1}).extent().isEmpty());
  const auto all = fixtures::renderLinear(input, frame);
  // Rendered over the full frame, not the crop, so that the removed pixels can be seen to be zero
  // in all four channels, alpha included.
  const auto part = fixtures::renderLinear(crop, frame);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = y == 1 && x >= 1;
      const std::array<float, 4> expected = inside ? at(all, frame, x, y) : std::array<float, 4>{};
      EXPECT_EQ(at(part, frame, x, y), expected) << x << "," << y;
    }
  }
}

TEST(GeometryOpsTest, ClampToExtentRepeatsEdgePixelsForever) {
  const auto input = picture();
  const auto clamped = clampedToExtent(input);
  EXPECT_TRUE(clamped.extent().isInfinite());
  const Extent around{-3, -2, 11, 7};
  const auto all = fixtures::renderLinear(input, frame);
  const auto values = fixtures::renderLinear(clamped, around);
  for (int y = -2; y < 5; ++y) {
    for (int x = -3; x < 8; ++x) {
      // Coordinates outside the picture fall back to the nearest edge pixel: (7, −2) must equal
      // (4, 0).
      EXPECT_EQ(at(values, around, x, y), at(all, frame, std::clamp(x, 0, 4), std::clamp(y, 0, 2)))
          << x << "," << y;
    }
  }
}

TEST(GeometryOpsTest, AffineTransformMovesPixelsAndExtents) {
  const auto input = picture();
  const auto all = fixtures::renderLinear(input, frame);
  EXPECT_TRUE(transformed(input, AffineTransform{}).isSameAs(input));
  struct Case {
    const char* what;
    AffineTransform transform;
    Extent extent;
    // Where output pixel (x, y) comes from.
    std::pair<int, int> (*source)(int, int);
  };
  const Case cases[] = {
      {"translation",
       AffineTransform::translation(7, -2),
       {7, -2, 5, 3},
       [](int x, int y) {
         return std::pair{x - 7, y + 2};
       }},
      {"quarter turn",
       AffineTransform{0, 1, -1, 0, 3, 0},
       {0, 0, 3, 5},
       [](int x, int y) {
         // The transform sends (x, y) to (3 − y, x). The centre of output pixel (0, 0) therefore
         // comes from (0.5, 2.5), which is input pixel (0, 2).
         return std::pair{y, 2 - x};
       }},
      {"mirror", AffineTransform{-1, 0, 0, 1, 5, 0}, frame,
       [](int x, int y) {
         // The transform is 5 − x on positions but 4 − x on pixel indices, because a centre at 0.5
         // lands on 4.5.
         return std::pair{4 - x, y};
       }},
  };
  for (const auto& c : cases) {
    const auto image = transformed(input, c.transform);
    EXPECT_EQ(image.extent(), c.extent) << c.what;
    const auto values = fixtures::renderLinear(image, c.extent);
    for (int y = static_cast<int>(c.extent.y); y < c.extent.maxY(); ++y) {
      for (int x = static_cast<int>(c.extent.x); x < c.extent.maxX(); ++x) {
        const auto [sx, sy] = c.source(x, y);
        // Compared exactly: these transforms put pixel centres on pixel centres, so no
        // interpolation may alter a value.
        EXPECT_EQ(at(values, c.extent, x, y), at(all, frame, sx, sy))
            << c.what << " " << x << "," << y;
      }
    }
  }
  // Half-pixel shift: the mean of neighbours; extents follow the bounding box.
  const auto shifted = transformed(input, AffineTransform::translation(0.5, 0));
  EXPECT_EQ(shifted.extent(), (Extent{0.5, 0, 5, 3}));
  const auto values = fixtures::renderLinear(shifted, {0, 0, 6, 3});
  const Extent wide{0, 0, 6, 3};
  for (int c = 0; c < 4; ++c) {
    // The centre of output pixel 2 is 2.5, which comes from 2.0, the border between input pixels 1
    // and 2, so each counts half.
    EXPECT_NEAR(at(values, wide, 2, 1)[c], (at(all, frame, 1, 1)[c] + at(all, frame, 2, 1)[c]) / 2,
                1e-6);
  }
  EXPECT_NEAR(at(values, wide, 0, 1)[3], 0.5f, 1e-6); // the edge fades to transparent
  const auto rotated = transformed(input, AffineTransform::rotation(std::numbers::pi / 4));
  // The bounding box of a 5 × 3 rectangle turned by 45° is (5 + 3) / √2 wide, about 5.66.
  EXPECT_NEAR(rotated.extent().width, 8 / std::sqrt(2.0), 1e-9);
  // A zero scale flattens the picture and cannot be inverted; the result must be empty.
  EXPECT_TRUE(transformed(input, AffineTransform::scale(0, 1)).extent().isEmpty());
}

TEST(GeometryOpsTest, OrientationsTurnAndMirrorInPlace) {
  // Moved off the origin so that a turn about (0, 0) that does not bring the picture back to its
  // corner is caught.
  const auto input = transformed(picture(), AffineTransform::translation(2, 1));
  const Extent from{2, 1, 5, 3};
  const auto all = fixtures::renderLinear(input, from);
  // Where output pixel (x, y), counted from the result's bottom-left, comes from (same for the
  // input), for a 5 × 3 picture; see the orientation table of the image-property standard.
  using Map = std::pair<int, int> (*)(int, int);
  const std::pair<int, Map> cases[] = {
      {2,
       [](int x, int y) {
         return std::pair{4 - x, y};
       }},
      {3,
       [](int x, int y) {
         return std::pair{4 - x, 2 - y};
       }},
      {4,
       [](int x, int y) {
         return std::pair{x, 2 - y};
       }},
      {5,
       [](int x, int y) {
         return std::pair{4 - y, 2 - x};
       }},
      {6,
       [](int x, int y) {
         // Output (0, 0) comes from (4, 0): the bottom-right corner moves to the bottom-left, a
         // clockwise quarter turn.
         return std::pair{4 - y, x};
       }},
      {7,
       [](int x, int y) {
         return std::pair{y, x};
       }},
      {8,
       [](int x, int y) {
         return std::pair{y, 2 - x};
       }},
  };
  EXPECT_TRUE(oriented(input, 1).isSameAs(input));
  // Values run from 1 to 8; one beyond them must be treated like 1.
  EXPECT_TRUE(oriented(input, 9).isSameAs(input));
  for (const auto& [orientation, source] : cases) {
    const auto image = oriented(input, orientation);
    // Orientations 5 to 8 include a quarter turn, so width and height change places while the
    // lower-left corner stays at (2, 1).
    const bool swapped = orientation >= 5;
    const Extent expected{2, 1, swapped ? 3.0 : 5.0, swapped ? 5.0 : 3.0};
    ASSERT_EQ(image.extent(), expected) << orientation;
    const auto values = fixtures::renderLinear(image, expected);
    for (int y = 0; y < expected.height; ++y) {
      for (int x = 0; x < expected.width; ++x) {
        const auto [sx, sy] = source(x, y);
        // The table counts from the corner, so both sides add the picture's offset of (2, 1).
        EXPECT_EQ(at(values, expected, x + 2, y + 1), at(all, from, sx + 2, sy + 1))
            << orientation << ": " << x << "," << y;
      }
    }
  }
}

} // namespace
