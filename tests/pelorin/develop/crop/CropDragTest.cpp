/*
 * Checks how a pointer drag on the crop canvas becomes a new recipe. Each drag is fixed by a
 * viewport, a start point, a start recipe and a handle; updated() then maps a pointer position to
 * a recipe. It works from the start and not from the previous move, so one drag can be asked about
 * several positions in turn. Viewports come from fitted(), laid out like the canvas, or from
 * scaled(), which keeps the arithmetic simple. Results are compared as angles, as recipes or as
 * crop frames in image pixels.
 */
#include "pelorin/develop/crop/CropDrag.hpp"

#include "fixtures/RandomRecipes.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using ostrel::CropGeometry;
using ostrel::Point;
using ostrel::Recipe;
using ostrel::Rect;
using ostrel::Size;
using pelorin::CropDrag;
using pelorin::CropHandle;
using pelorin::CropViewport;

constexpr double pi = 3.141592653589793;
// boxed() and frameOf() both assume this size, so their recipes and frames belong together only
// for this image.
const Size image{4000, 3000};

// The crop box fitted and centred in a view, as the crop canvas lays it out between drags.
CropViewport fitted(Size input, const Recipe& recipe, Size view = {800, 600}) {
  const CropGeometry geometry(input, recipe);
  const Rect& frame = geometry.frame;
  // Leaves 40 points free on each side; the floor of 1 keeps the scale positive in a tiny view.
  // The full image in an 800 by 600 view gets min(520 / 3000, 720 / 4000), about 0.173, so the box
  // is about 693 by 520 points.
  const double scale = std::min(std::max(view.height - 80, 1.0) / frame.size.height,
                                std::max(view.width - 80, 1.0) / frame.size.width);
  const double width = frame.size.width * scale;
  const double height = frame.size.height * scale;
  return {geometry, scale,
          Rect::make(view.width / 2 - width / 2, view.height / 2 - height / 2, width, height)};
}

// A viewport with a chosen scale and the box at the view's origin.
CropViewport scaled(Size input, const Recipe& recipe, double scale) {
  // The scale is in view points per image pixel: at 0.1 a pointer move of 10 points is 100 pixels.
  // With the box at the origin, pointer positions are also positions in the box.
  const CropGeometry geometry(input, recipe);
  return {geometry, scale,
          Rect::make(0, 0, geometry.frame.size.width * scale, geometry.frame.size.height * scale)};
}

// A recipe whose crop box is the given rectangle of `image`.
Recipe boxed(double x, double y, double width, double height) {
  // A recipe stores how much is cut from each side as a fraction. boxed(1000, 1000, 2960, 1000)
  // gives left 0.25, right 1 - 3960 / 4000 = 0.01, and a third each for top and bottom.
  Recipe recipe;
  recipe.left = x / image.width;
  recipe.right = 1 - (x + width) / image.width;
  recipe.top = y / image.height;
  recipe.bottom = 1 - (y + height) / image.height;
  return recipe;
}

Rect frameOf(const Recipe& recipe) {
  return CropGeometry(image, recipe).frame;
}

// Values are in image pixels. The tolerance absorbs the rounding of going through fractions and
// back.
void expectRect(const Rect& rect, double x, double y, double width, double height,
                double tolerance = 1e-6) {
  EXPECT_NEAR(rect.origin.x, x, tolerance);
  EXPECT_NEAR(rect.origin.y, y, tolerance);
  EXPECT_NEAR(rect.size.width, width, tolerance);
  EXPECT_NEAR(rect.size.height, height, tolerance);
}

Point offset(Point point, double dx, double dy) {
  return {point.x + dx, point.y + dy};
}

TEST(CropDragTest, PressesPickTheirGesture) {
  CropViewport viewport = fitted(image, Recipe());
  // Only the box on screen is replaced, by round numbers: it spans 100 to 500 across and 100 to
  // 400 down.
  viewport.rect = Rect::make(100, 100, 400, 300);
  CropViewport tiny = viewport;
  // A box of 24 points has no room for full bands, so they shrink. 10 points outside its left edge
  // already rotates, while 12 outside the large box still resizes.
  tiny.rect = Rect::make(100, 100, 24, 24);
  const struct {
    const char* name;
    const CropViewport& viewport;
    Point point;
    CropHandle handle;
  } cases[] = {
      {"inside, far from the edges", viewport, {300, 250}, CropHandle::pan()},
      {"5 outside the left edge", viewport, {95, 250}, CropHandle::resize(-1, 0)},
      {"5 outside the top-left corner", viewport, {95, 95}, CropHandle::resize(-1, -1)},
      {"20 outside", viewport, {80, 250}, CropHandle::rotate()},
      {"bottom-right corner", viewport, {505, 405}, CropHandle::resize(1, 1)},
      {"top edge", viewport, {300, 95}, CropHandle::resize(0, -1)},
      {"inside near the bottom", viewport, {300, 392}, CropHandle::resize(0, 1)},
      {"inside near the right", viewport, {490, 250}, CropHandle::resize(1, 0)},
      {"12 outside the left edge", viewport, {88, 250}, CropHandle::resize(-1, 0)},
      {"12 outside the right edge", viewport, {512, 250}, CropHandle::rotate()},
      {"small box, 7 right of the left edge", tiny, {107, 112}, CropHandle::resize(-1, 0)},
      {"small box, centre", tiny, {112, 112}, CropHandle::pan()},
      {"small box, in the ring no band covers", tiny, {90, 112}, CropHandle::rotate()},
  };
  // The pair at 12 points pins the border of the band: x = 88 on the left still belongs to it, x =
  // 512 on the right no longer does.
  for (const auto& test : cases) {
    EXPECT_EQ(test.viewport.target(test.point), test.handle) << test.name;
  }
}

// A level drag draws a line along something that should be horizontal or vertical, and the angle
// is corrected by how far the line is off.
TEST(CropDragTest, LevelStraightensTheDrawnLine) {
  Recipe start;
  const CropViewport viewport = fitted(image, start);
  const Point from{200, 200};
  const CropDrag drag{viewport, from, start, CropHandle::level()};
  EXPECT_EQ(drag.updated(offset(from, 7, 0), false), start) << "shorter than 8 points";
  const double three = 3 * pi / 180;
  // The view's y axis points down, so this line falls by 3° to the right and needs a correction of
  // -3.
  const Recipe leveled =
      drag.updated(offset(from, 100 * std::cos(three), 100 * std::sin(three)), false);
  EXPECT_EQ(leveled.angle(), -3);
  // At 93° the line is nearer to vertical, and it is 3° off that too, so the result is the same
  // recipe.
  const double ninetyThree = 93 * pi / 180;
  EXPECT_EQ(
      drag.updated(offset(from, 100 * std::cos(ninetyThree), 100 * std::sin(ninetyThree)), false),
      leveled);

  Recipe tilted;
  tilted.setAngle(2);
  // The correction is added to the angle already set. A line drawn from right to left counts as
  // horizontal, so nothing is added and 2 stays.
  const CropDrag again{fitted(image, tilted), from, tilted, CropHandle::level()};
  EXPECT_EQ(again.updated(offset(from, -100, 0), false).angle(), 2) << "already level";
}

// The sweep is the angle between the start and the current pointer position, seen from the box
// centre. It is added to the start angle and the sum is held within -45 to 45.
TEST(CropDragTest, RotateFollowsTheSweepAroundTheBox) {
  Recipe start;
  start.setAngle(30);
  const CropViewport viewport = fitted(image, start);
  const Point center{viewport.rect.midX(), viewport.rect.midY()};
  const CropDrag drag{viewport, offset(center, 100, 0), start, CropHandle::rotate()};
  // A quarter turn gives 30 + 90 = 120, held at 45; the opposite one below gives 30 - 90 = -60,
  // held at -45.
  EXPECT_EQ(drag.updated(offset(center, 0, 100), false).angle(), 45); // clockwise on screen
  EXPECT_EQ(drag.updated(offset(center, 0, -100), false).angle(), -45);
  // This is 5° in radians, so the expected angle is 30 + 5 = 35.
  const double tenth = 5 * pi / 180;
  EXPECT_EQ(
      drag.updated(offset(center, 100 * std::cos(tenth), 100 * std::sin(tenth)), false).angle(),
      35);
  EXPECT_EQ(drag.updated(offset(center, -100, 0), false).angle(), 45) << "half a turn is +180°";
  const Recipe level = drag.updated(
      offset(center, 100 * std::cos(-30 * pi / 180), 100 * std::sin(-30 * pi / 180)), false);
  EXPECT_FALSE(level.storedStraighten().has_value()) << "0 stores no straightening";
}

TEST(CropDragTest, ResizeWithAFreeRatioStopsAtTheImageAndTheSmallestBox) {
  // A box 40 pixels from the image's right edge, dragged 100 pixels outward by its right edge.
  const Recipe start = boxed(1000, 1000, 2960, 1000);
  // At scale 0.1 the box is 296 by 100 points, so the pointer starts in the middle of its right
  // edge.
  const CropDrag drag{scaled(image, start, 0.1), {296, 50}, start, CropHandle::resize(1, 0)};
  const Recipe grown = drag.updated({296 + 10, 50}, false);
  expectRect(frameOf(grown), 1000, 1000, 3000, 1000);
  // Exactly 0, with no tolerance: a box that reaches the image edge must not keep a sliver of cut
  // from rounding.
  EXPECT_EQ(grown.right, 0);
  // The edge opposite the dragged one stays where it was.
  EXPECT_NEAR(grown.left, start.left, 1e-12);

  // Inward past the minimum: 32 points (320 pixels at this scale) is more than 2 % (80 pixels).
  expectRect(frameOf(drag.updated({-5000, 50}, false)), 1000, 1000, 320, 1000, 1e-5);
  // At full scale 2 % of the image side (80 and 60 pixels) is more than 32 points.
  const CropDrag corner{scaled(image, start, 1), {0, 0}, start, CropHandle::resize(-1, -1)};
  // The fixed corner is the bottom right one at (3960, 2000). The smallest box hangs from it, so
  // its origin is at (3880, 1940).
  expectRect(frameOf(corner.updated({5000, 5000}, false)), 3960 - 80, 2000 - 60, 80, 60, 1e-5);
}

// With the second argument true the box keeps the ratio it had at the start, here 1:1.
TEST(CropDragTest, ResizeWithALockedRatioKeepsTheBoxShape) {
  const Recipe square = boxed(1000, 1000, 1000, 1000);
  const CropDrag corner{scaled(image, square, 1), {1000, 1000}, square, CropHandle::resize(1, 1)};
  // 30 right and 10 down projects onto the diagonal as 20 each way.
  expectRect(frameOf(corner.updated({1030, 1010}, true)), 1000, 1000, 1020, 1020);

  const CropDrag edge{scaled(image, square, 1), {0, 500}, square, CropHandle::resize(-1, 0)};
  // The left edge moves out by 100, so the width becomes 1100 and the height follows. The extra
  // height is shared above and below the middle: the top goes from 1000 to 950.
  expectRect(frameOf(edge.updated({-100, 500}, true)), 900, 950, 1100, 1100);

  // Ten pixels of room at the bottom right: the largest fitting part of the growth is taken.
  const Recipe nearCorner = boxed(2990, 1990, 1000, 1000);
  const CropDrag stopped{
      scaled(image, nearCorner, 1), {0, 0}, nearCorner, CropHandle::resize(1, 1)};
  expectRect(frameOf(stopped.updated({100, 100}, true)), 2990, 1990, 1010, 1010, 1e-5);
}

// With the picture turned by 20° the limit is its slanted outline, not a plain range for each
// side.
TEST(CropDragTest, ResizeKeepsAStraightenedBoxInsideThePicture) {
  Recipe start = boxed(1500, 1000, 1000, 1000);
  start.setAngle(20);
  const CropGeometry before(image, start);
  const CropDrag drag{scaled(image, start, 1), {0, 0}, start, CropHandle::resize(1, 1)};
  const Recipe grown = drag.updated({3000, 3000}, false);
  // Checked first, because the geometry below is built from this recipe.
  ASSERT_TRUE(grown.isValid());
  const CropGeometry after(image, grown);
  // Without this, a drag that hardly grew the box would still pass the check that it lies inside.
  EXPECT_GT(after.frame.size.width, before.frame.size.width + 100);
  EXPECT_TRUE(after.contains(after.frame));
  // The box was taken as large as it fits: a little more would leave the picture.
  Rect larger = after.frame;
  larger.size.width += 1;
  larger.size.height += 1;
  EXPECT_FALSE(after.contains(larger));
}

TEST(CropDragTest, PanStopsWithTheBoxAtTheEdge) {
  const Recipe start = boxed(1000, 1000, 1000, 1000);
  // At scale 0.5 a point is two pixels: (100, -50) moves the box by -200 and +100, from (1000,
  // 1000) to (800, 1100).
  const CropDrag drag{scaled(image, start, 0.5), {0, 0}, start, CropHandle::pan()};
  // Moving the pointer right moves the box over the picture to the left.
  expectRect(frameOf(drag.updated({100, -50}, false)), 800, 1100, 1000, 1000);
  // This asks for 10000 pixels to the right. The box stops at x = 4000 - 1000 = 3000 with its size
  // unchanged, where a resize would have changed the width.
  const Recipe atEdge = drag.updated({-5000, 0}, false);
  expectRect(frameOf(atEdge), 3000, 1000, 1000, 1000);
  EXPECT_EQ(atEdge.right, 0);

  const CropDrag further{scaled(image, atEdge, 0.5), {0, 0}, atEdge, CropHandle::pan()};
  // Pushing on against the edge gives back the very same recipe, with no drift from recomputing
  // it.
  EXPECT_EQ(further.updated({-300, 0}, false), atEdge);

  Recipe turned = start;
  turned.setAngle(-15);
  const CropDrag straightened{scaled(image, turned, 1), {0, 0}, turned, CropHandle::pan()};
  // Pushed far along both axes at once, the box must still end inside the turned picture, and
  // panning must not change the angle.
  const Recipe panned = straightened.updated({-10000, -10000}, false);
  const CropGeometry geometry(image, panned);
  EXPECT_TRUE(geometry.contains(geometry.frame));
  EXPECT_EQ(panned.angle(), -15);
}

// Each kind of handle has to give back the start recipe when the pointer or the scale makes the
// calculation meaningless.
TEST(CropDragTest, NonFiniteInputLeavesTheRecipe) {
  const Recipe start = boxed(1000, 1000, 1000, 1000);
  const double inf = INFINITY;
  for (const CropHandle handle :
       {CropHandle::pan(), CropHandle::rotate(), CropHandle::level(), CropHandle::resize(1, -1)}) {
    const CropDrag drag{scaled(image, start, 1), {10, 10}, start, handle};
    EXPECT_EQ(drag.updated({NAN, 10}, false), start);
    EXPECT_EQ(drag.updated({10, inf}, true), start);
    // Works on a copy so that only the scale differs. At 0, points cannot be converted to image
    // pixels.
    CropDrag flat = drag;
    flat.viewport.scale = 0;
    EXPECT_EQ(flat.updated({100, 100}, false), start);
  }
}

// Seeded random drags on random valid recipes: every step gives a valid recipe, and the pointer
// back at the start gives the start recipe exactly.
TEST(CropDragTest, RandomDragsStayValidAndComeBackToTheirStart) {
  // The fixed seed repeats the same sequence on every run, so the round and move in a failure
  // message lead back to the same drag.
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_real_distribution<double> near(-400, 400);
  std::uniform_int_distribution<int> step(-1, 1);
  int changed = 0;
  for (int round = 0; round < 3000; ++round) {
    // Whole pixel sizes from 50 by 50 up to 8049 by 6049, which includes very narrow and very flat
    // images.
    const Size input{std::floor(50 + unit(random) * 8000), std::floor(50 + unit(random) * 6000)};
    const Recipe start = fixtures::randomCrop(random);
    ASSERT_TRUE(start.isValid());
    CropViewport viewport =
        fitted(input, start, {200 + unit(random) * 1600, 150 + unit(random) * 1000});
    // A step of 0 on both axes is possible too, which gives a resize handle that holds no edge; it
    // has to keep the rules as well. All four handles are built in each round, and the round
    // number picks one, so each kind gets 750 rounds.
    const CropHandle handles[] = {CropHandle::pan(), CropHandle::rotate(), CropHandle::level(),
                                  CropHandle::resize(step(random), step(random))};
    const CropHandle handle = handles[round % 4];
    // The start point may lie up to 400 points from the box centre on either axis and need not
    // match the handle.
    const Point from{viewport.rect.midX() + near(random), viewport.rect.midY() + near(random)};
    const CropDrag drag{viewport, from, start, handle};
    for (int move = 0; move < 6; ++move) {
      // The last of the six moves may go up to a thousand million points away, to press hard
      // against the limits.
      const double reach = move == 5 ? 1e9 : 1 + unit(random) * 600;
      const Point to{from.x + (unit(random) - 0.5) * 2 * reach,
                     from.y + (unit(random) - 0.5) * 2 * reach};
      const bool locked = unit(random) < 0.5;
      const Recipe result = drag.updated(to, locked);
      ASSERT_TRUE(result.isValid()) << "round " << round << " move " << move;
      // Dragging changes the crop and the straightening but leaves rotation alone.
      EXPECT_EQ(result.rotation, start.rotation);
      changed += result != start;
      // Asked after each move and compared exactly: the drag keeps nothing from earlier positions,
      // and no rounding creeps in at the start point.
      ASSERT_EQ(drag.updated(from, locked), start) << "round " << round;
    }
  }
  // Out of 18000 moves more than 5000 must change something. Otherwise an updated() that just
  // returned the start recipe would pass every check above.
  EXPECT_GT(changed, 5000);
}

} // namespace
