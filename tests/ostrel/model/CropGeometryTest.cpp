/*
 * Checks how CropGeometry turns an image size and a Recipe into a crop. The recipe's quarter turns
 * fix the upright size, its insets place the frame, and a straightening angle then shrinks or
 * moves that frame until the rotated box fits. Results come as an exact frame and as a pixelFrame
 * with a whole-number size.
 */
#include "ostrel/model/CropGeometry.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace ostrel;

// Rotation counts quarter turns, and the insets are fractions of the size after turning.
Recipe recipe(int rotation, double angle, double left = 0, double right = 0, double top = 0,
              double bottom = 0) {
  Recipe r;
  r.rotation = rotation;
  r.setAngle(angle);
  r.left = left;
  r.right = right;
  r.top = top;
  r.bottom = bottom;
  return r;
}

TEST(CropGeometryTest, UnstraightenedFramesFollowTheInsets) {
  struct Case {
    const char* name;
    Size input;
    Recipe recipe;
    Size size;
    Rect frame;
    Rect pixelFrame;
  };
  // In the second case 40 x 30 becomes 30 x 40; left 0.25 gives x = 7.5, and bottom 0.5 leaves
  // height 20 from y = 0. Pixel edges are rounded separately: in the third case 0.5005 becomes 1
  // and 1000.4995 becomes 1000, so the width is 999, though 999.999 alone would round to 1000. In
  // the last, both edges round to 5 and the width is raised to 1.
  const Case cases[] = {
      {"quarter turn swaps the size",
       {4000, 3000},
       recipe(1, 0),
       {3000, 4000},
       Rect::make(0, 0, 3000, 4000),
       Rect::make(0, 0, 3000, 4000)},
      {"three quarter turns",
       {40, 30},
       recipe(3, 0, 0.25, 0, 0, 0.5),
       {30, 40},
       Rect::make(7.5, 0, 22.5, 20),
       Rect::make(8, 0, 22, 20)},
      {"half pixel edges round away from zero on their own",
       {1001, 1000},
       recipe(0, 0, 0.0005, 0.0005),
       {1001, 1000},
       Rect::make(0.5005, 0, 999.999, 1000),
       Rect::make(1, 0, 999, 1000)},
      {"a crop below one pixel keeps one",
       {10, 10},
       recipe(2, 0, 0.49, 0.49, 0.49, 0.49),
       {10, 10},
       Rect::make(4.9, 4.9, 0.2, 0.2),
       Rect::make(5, 5, 1, 1)},
  };
  for (const Case& c : cases) {
    const CropGeometry geometry(c.input, c.recipe);
    EXPECT_EQ(geometry.size, c.size) << c.name;
    EXPECT_EQ(geometry.radians, 0) << c.name;
    EXPECT_NEAR(geometry.frame.origin.x, c.frame.origin.x, 1e-9) << c.name;
    EXPECT_NEAR(geometry.frame.origin.y, c.frame.origin.y, 1e-9) << c.name;
    EXPECT_NEAR(geometry.frame.size.width, c.frame.size.width, 1e-9) << c.name;
    EXPECT_NEAR(geometry.frame.size.height, c.frame.size.height, 1e-9) << c.name;
    EXPECT_EQ(geometry.pixelFrame, c.pixelFrame) << c.name;
  }
}

TEST(CropGeometryTest, StraighteningShrinksTheCropUntilItFits) {
  const CropGeometry geometry({1000, 1000}, recipe(0, 45));
  // A square of side s turned by 45 degrees spans s(cos + sin), so the largest that fits has side
  // 1000 / 1.41421, about 707.1.
  const double k = 1 / (std::cos(M_PI / 4) + std::sin(M_PI / 4));
  EXPECT_NEAR(geometry.radians, M_PI / 4, 1e-15);
  EXPECT_NEAR(geometry.frame.size.width, 1000 * k, 1e-9);
  EXPECT_NEAR(geometry.frame.size.height, 1000 * k, 1e-9);
  EXPECT_NEAR(geometry.frame.midX(), 500, 1e-9);
  EXPECT_NEAR(geometry.frame.midY(), 500, 1e-9);
  EXPECT_EQ(geometry.pixelFrame.size, (Size{707, 707}));
  // The rounded box stays centred, 500 - 707 / 2 = 146.5, so a straightened pixelFrame may start
  // at half a pixel.
  EXPECT_NEAR(geometry.pixelFrame.origin.x, 146.5, 1e-9);
  EXPECT_NEAR(geometry.pixelFrame.origin.y, 146.5, 1e-9);
  EXPECT_TRUE(geometry.contains(geometry.frame));
}

TEST(CropGeometryTest, StraightenedCropNearAnEdgeIsPushedInside) {
  for (double angle : {-30.0, -7.5, 3.0, 12.0, 44.0}) {
    // The insets leave an 1800 x 1600 crop in the top right corner, where turning it pushes its
    // corners outside the image.
    const CropGeometry geometry({6000, 4000}, recipe(0, angle, 0.7, 0, 0, 0.6));
    EXPECT_TRUE(geometry.contains(geometry.frame)) << angle;
    const Rect limits = geometry.centerLimits(geometry.frame.size);
    // Pushed until the rotated box touches the right and top edges.
    EXPECT_NEAR(geometry.frame.midX(), limits.maxX(), 1e-6) << angle;
    EXPECT_NEAR(geometry.frame.midY(), limits.minY(), 1e-6) << angle;
    Rect outside = geometry.frame;
    // One thousandth of a pixel further right must already fail, which bounds the tolerance of
    // contains().
    outside.origin.x += 0.001;
    EXPECT_FALSE(geometry.contains(outside)) << angle;
  }
}

TEST(CropGeometryTest, CenterLimitsNeverGoNegative) {
  const CropGeometry geometry({1000, 500}, recipe(0, 10));
  const Rect limits = geometry.centerLimits({2000, 2000});
  EXPECT_EQ(limits.size, (Size{0, 0}));
  const CropGeometry upright({1000, 500}, Recipe());
  // A 200 x 100 box stays inside 1000 x 500 while its centre lies between 100 and 900 across and
  // 50 and 450 down.
  EXPECT_EQ(upright.centerLimits({200, 100}), Rect::make(100, 50, 800, 400));
}

TEST(CropGeometryTest, AbsentAndZeroStraightenAreTheSame) {
  const Recipe absent = recipe(1, 0, 0.1, 0.2, 0.05, 0.3);
  // Swapping the opening brace for one followed by a straighten key stores an explicit zero, which
  // setAngle(0) leaves out.
  Recipe zero = fromJson<Recipe>(toJson(absent).replace(0, 1, R"({"straighten":0,)"));
  ASSERT_EQ(zero.storedStraighten(), 0.0);
  const CropGeometry a({3000, 2000}, absent);
  const CropGeometry b({3000, 2000}, zero);
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_EQ(a.pixelFrame, b.pixelFrame);
}

TEST(CropGeometryTest, SourceDeltaTurnsMovementsIntoTheBoxAxes) {
  const CropGeometry geometry({100, 100}, recipe(0, 90));
  // At 90 degrees a step to the right becomes a step up in the box's axes; cos(pi/2) is not
  // exactly zero in doubles, hence the tolerance.
  const Point delta = geometry.sourceDelta(1, 0);
  EXPECT_NEAR(delta.x, 0, 1e-12);
  EXPECT_NEAR(delta.y, -1, 1e-12);
  EXPECT_EQ(CropGeometry({100, 100}, Recipe()).sourceDelta(3, -4), (Point{3, -4}));
}

} // namespace
