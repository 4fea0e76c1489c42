/*
 * Exercises an interactive crop session that starts from a photo's recipe and takes edits through
 * setters, typed values and previews. The session exposes two recipes: recipe() holds the
 * committed state and proposed() adds the current preview entry to it. Tests that deal in pixels
 * build a centred crop box, set the input size, act, and then compare the box derived from the
 * recipe. The input size has to be set before the aspect, because aspect changes do nothing
 * without it. Change notices travel through the Qt event loop, so tests that count them run
 * processEvents first.
 */
#include "pelorin/workspace/CropSession.hpp"

#include "fixtures/RandomRecipes.hpp"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using ostrel::CropGeometry;
using ostrel::Recipe;
using ostrel::Rect;
using ostrel::Size;
using ostrel::Uuid;
using pelorin::Adjustment;
using pelorin::CropAspect;
using pelorin::CropGuide;
using pelorin::CropSession;

// Applies to insets, which are fractions of the image. The pixel boxes in expectBox get 1e-9,
// since coordinates in the thousands carry larger rounding errors.
constexpr double tolerance = 1e-12;

ostrel::Photo photoWith(const Recipe& recipe) {
  ostrel::Photo photo;
  photo.id = Uuid::random();
  photo.path = "/photos/a.jpg";
  photo.recipe = recipe;
  return photo;
}

// A recipe whose crop box is `width` × `height` pixels, centred on an image of `size`.
Recipe centredBox(Size size, double width, double height) {
  Recipe recipe;
  // Insets are fractions of the image side, measured inward from each edge. A box 1200 wide in a
  // 4000 wide image leaves 2800 pixels, so left and right are each 1400 / 4000 = 0.35.
  recipe.left = (size.width - width) / 2 / size.width;
  recipe.right = recipe.left;
  recipe.top = (size.height - height) / 2 / size.height;
  recipe.bottom = recipe.top;
  return recipe;
}

// Derives the crop box in pixels from the committed recipe, ignoring any preview. The size is
// dereferenced unchecked, so setInputSize must have been called with a value before.
Rect boxOf(const CropSession& session) {
  return CropGeometry(*session.inputSize(), session.recipe()).frame;
}

void expectBox(const CropSession& session, double x, double y, double width, double height) {
  const Rect box = boxOf(session);
  EXPECT_NEAR(box.origin.x, x, 1e-9);
  EXPECT_NEAR(box.origin.y, y, 1e-9);
  EXPECT_NEAR(box.size.width, width, 1e-9);
  EXPECT_NEAR(box.size.height, height, 1e-9);
}

TEST(CropSessionTest, StartsFromThePhoto) {
  Recipe recipe;
  recipe.exposure = 1;
  CropSession session(photoWith(recipe));
  EXPECT_EQ(session.recipe(), recipe);
  EXPECT_EQ(session.proposed(), recipe);
  EXPECT_EQ(session.guide(), CropGuide::thirds);
  EXPECT_EQ(session.maskOpacity(), 0.62);
  EXPECT_FALSE(session.leveling());
  EXPECT_EQ(session.aspect(), CropAspect::free);
  EXPECT_FALSE(session.entry().has_value());
  EXPECT_FALSE(session.inputSize().has_value());
}

TEST(CropSessionTest, TitlesAndGuideCycle) {
  const char* guides[] = {"三分线", "网格", "黄金分割", "对角线", "隐藏"};
  const char* aspects[] = {"自由",  "原始比例", "1 × 1",  "3 × 2",
                           "4 × 3", "5 × 4",    "16 × 9", "当前比例"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(pelorin::rawValue(pelorin::allCropGuides[i]), guides[i]);
  }
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(pelorin::rawValue(pelorin::allCropAspects[i]), aspects[i]);
  }
  CropSession session(photoWith(Recipe()));
  // The session starts at thirds, index 0, so i calls lead to index i, and i % 5 brings the fifth
  // call back to the start.
  for (std::size_t i = 1; i <= 5; ++i) {
    session.cycleGuide();
    EXPECT_EQ(session.guide(), pelorin::allCropGuides[i % 5]);
  }
}

// A preset takes its orientation from the present box: 3 × 2 on an 800 × 1200 box becomes 2:3,
// which in a 4000 × 3000 image gives 2000 × 3000 at x = 1000. For the original ratio with one
// quarter turn the image is 3000 × 4000, so a landscape box gets 4:3, that is 3000 × 2250 at y =
// (4000 − 2250) / 2 = 875.
TEST(CropSessionTest, AspectPresetsFitTheLargestBoxAboutTheCentre) {
  const Size image{4000, 3000};
  const struct {
    const char* name;
    int rotation;
    double boxWidth;
    double boxHeight;
    CropAspect aspect;
    double x, y, width, height; // expected box, in pixels after the quarter turns
  } cases[] = {
      {"square from landscape", 0, 1200, 800, CropAspect::square, 500, 0, 3000, 3000},
      {"square from portrait", 0, 800, 1200, CropAspect::square, 500, 0, 3000, 3000},
      {"3 × 2 on portrait", 0, 800, 1200, CropAspect::classic, 1000, 0, 2000, 3000},
      {"3 × 2 on landscape", 0, 1200, 800, CropAspect::classic, 0, 1500 - 4000 / 1.5 / 2, 4000,
       4000 / 1.5},
      {"original, turned, landscape box", 1, 2000, 1000, CropAspect::original, 0, 875, 3000, 2250},
      {"original, turned, portrait box", 1, 1000, 2000, CropAspect::original, 0, 0, 3000, 4000},
      {"16 × 9", 0, 1200, 800, CropAspect::wide, 0, 1500 - 2250 / 2.0, 4000, 2250},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // An odd number of quarter turns swaps the sides. The insets refer to the turned image, so
    // centredBox needs the turned size.
    const Size turned = test.rotation % 2 ? Size{image.height, image.width} : image;
    Recipe recipe = centredBox(turned, test.boxWidth, test.boxHeight);
    recipe.rotation = test.rotation;
    CropSession session(photoWith(recipe));
    // The session takes the size before the turns; the rotation comes from the recipe. Passing the
    // turned size here would apply the turn twice.
    session.setInputSize(image);
    session.setAspect(test.aspect);
    EXPECT_EQ(session.aspect(), test.aspect);
    expectBox(session, test.x, test.y, test.width, test.height);
    EXPECT_EQ(session.recipe().rotation, test.rotation);
  }
}

TEST(CropSessionTest, FreeAndCurrentKeepTheBox) {
  const Recipe recipe = centredBox({4000, 3000}, 1200, 800);
  CropSession session(photoWith(recipe));
  session.setInputSize(Size{4000, 3000});
  // Choosing the current ratio locks whatever shape the box already has, so there is nothing to
  // refit and the recipe must stay exactly equal.
  session.setAspect(CropAspect::current);
  EXPECT_EQ(session.aspect(), CropAspect::current);
  EXPECT_EQ(session.recipe(), recipe);
  session.setAspect(CropAspect::free);
  EXPECT_EQ(session.recipe(), recipe);
}

// Without a size the session does not even remember the requested aspect: it stays free instead of
// being applied once the size arrives.
TEST(CropSessionTest, NothingNeedingGeometryHappensBeforeTheSizeIsKnown) {
  const Recipe recipe = centredBox({4000, 3000}, 1200, 800);
  CropSession session(photoWith(recipe));
  int notices = 0;
  QObject::connect(&session, &CropSession::changed, [&] { ++notices; });
  session.setAspect(CropAspect::square);
  session.flipAspect();
  // Notices are queued, so the zero count below would prove nothing without running the event loop
  // first.
  QCoreApplication::processEvents();
  EXPECT_EQ(session.aspect(), CropAspect::free);
  EXPECT_EQ(session.recipe(), recipe);
  EXPECT_EQ(notices, 0);
}

TEST(CropSessionTest, FlipTurnsTheBoxAtTheSameRatio) {
  CropSession square(photoWith(centredBox({4000, 3000}, 1000, 1000)));
  square.setInputSize(Size{4000, 3000});
  const Recipe before = square.recipe();
  // Swapping equal sides changes nothing, and the recipe has to come back exactly equal, without
  // rounding drift.
  square.flipAspect();
  EXPECT_EQ(square.recipe(), before);

  CropSession wide(photoWith(centredBox({4000, 3000}, 3000, 2000)));
  wide.setInputSize(Size{4000, 3000});
  wide.flipAspect();
  // The 3000 × 2000 box is centred at (2000, 1500). Turned about that point it is 2000 × 3000, so
  // x = 2000 − 1000 = 1000 and y = 0, which just fits the image height.
  expectBox(wide, 1000, 0, 2000, 3000);
  EXPECT_EQ(wide.aspect(), CropAspect::free);
}

TEST(CropSessionTest, FramingKeepsEveryAxisAndLetsLeftAndTopWin) {
  // The left edge at 4100 / 4000 = 1.025 is capped at 0.98, the largest inset. The right edge at
  // 4200 lies beyond the image and would give −0.05, so right becomes 0; top and bottom overshoot
  // in the same way.
  const Recipe framed = pelorin::framing(Recipe(), Rect::make(4100, -50, 100, 3100), {4000, 3000});
  EXPECT_EQ(framed.left, 0.98);
  EXPECT_EQ(framed.right, 0);
  EXPECT_EQ(framed.top, 0);
  EXPECT_EQ(framed.bottom, 0);

  const Recipe inside = pelorin::framing(Recipe(), Rect::make(400, 300, 2000, 1500), {4000, 3000});
  EXPECT_EQ(inside.left, 0.1);
  // The comparison is exact, so the expected value is written as the calculation rather than as a
  // decimal that might differ in the last bit.
  EXPECT_EQ(inside.right, 1 - 2400.0 / 4000);
  EXPECT_EQ(inside.top, 0.1);
  EXPECT_EQ(inside.bottom, 1 - 1800.0 / 3000);

  // Boxes narrower than 2 % of the image come back valid, whatever the rounding of the sums:
  // (0.98 − x) + x never rounds above 0.98.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> share(0, 0.98);
  for (int i = 0; i < 100000; ++i) {
    // Scaling by powers of two down to 2^-59 covers many magnitudes, including values so small
    // that 0.98 − x rounds back to 0.98.
    const double x = std::ldexp(share(random), -(i % 60));
    ASSERT_LE(Recipe::maxInset - x + x, Recipe::maxInset) << x;
  }
  std::uniform_real_distribution<double> position(-100, 4100);
  // Two percent of the image is 80 pixels across and 60 down, so widths and heights up to 90 fall
  // on both sides of the limit, while the positions reach past every edge.
  std::uniform_real_distribution<double> narrow(0, 90);
  for (int i = 0; i < 20000; ++i) {
    const Rect box =
        Rect::make(position(random), position(random) * 0.75, narrow(random), narrow(random));
    ASSERT_TRUE(pelorin::framing(Recipe(), box, {4000, 3000}).isValid());
  }
}

TEST(CropSessionTest, ConstrainedLimitsTheChangedInset) {
  Recipe start;
  start.right = 0.3;
  CropSession session(photoWith(start));
  Recipe typed = start;
  typed.left = 0.7;
  // The named inset is the one that gives way: left is cut to what right leaves under the 0.98
  // total, and right keeps its 0.3.
  const Recipe free = session.constrained(typed, Adjustment::left);
  EXPECT_EQ(free.left, 0.98 - 0.3); // 0.6799999999999999
  EXPECT_EQ(free.right, 0.3);

  Recipe angled = start;
  // An angle of 50 makes the recipe invalid. Unlike an inset it is not cut to the nearest limit;
  // the session's own recipe is returned whole.
  angled.setAngle(50);
  EXPECT_EQ(session.constrained(angled, Adjustment::angle), start) << "invalid falls back";
}

TEST(CropSessionTest, ConstrainedWithALockedRatioMovesTheOtherAxis) {
  Recipe start;
  start.left = start.right = start.top = start.bottom = 0.1;
  CropSession session(photoWith(start));
  session.setInputSize(Size{4000, 3000});
  session.setAspect(CropAspect::current);

  Recipe typed = start;
  typed.left = 0.3;
  // The locked box is 3200 × 2400 pixels, or 4:3. Left at 0.3 leaves a width of 0.6, 2400 pixels,
  // so the height must become 1800 pixels, also 0.6. The height shrinks about its centre, which
  // puts top and bottom at 0.2 each.
  const Recipe result = session.constrained(typed, Adjustment::left);
  EXPECT_NEAR(1 - result.left - result.right, 0.6, tolerance);
  EXPECT_NEAR(1 - result.top - result.bottom, 0.6, tolerance);
  EXPECT_NEAR(result.top, 0.2, tolerance);
  EXPECT_NEAR(result.bottom, 0.2, tolerance);

  // With right at 0.1, left can go no further than 0.88, leaving the minimum width of 0.02. The
  // height follows the ratio down to 0.02 as well.
  typed.left = 0.99;
  const Recipe smallest = session.constrained(typed, Adjustment::left);
  EXPECT_NEAR(1 - smallest.left - smallest.right, 0.02, tolerance);
  EXPECT_NEAR(smallest.right, 0.1, tolerance);
  EXPECT_NEAR(1 - smallest.top - smallest.bottom, 0.02, tolerance);
  EXPECT_TRUE(smallest.isValid());
}

TEST(CropSessionTest, PreviewEntriesEndOnlyByTheirOwnId) {
  CropSession session(photoWith(Recipe()));
  const Uuid a = Uuid::random();
  const Uuid b = Uuid::random();
  session.preview(a, Adjustment::angle, 3.0);
  ASSERT_TRUE(session.entry().has_value());
  EXPECT_EQ(session.entry()->id, a);
  EXPECT_EQ(session.proposed().angle(), 3.0);
  EXPECT_EQ(session.recipe(), Recipe());
  // Ending a preview under another id is ignored, so a control that finishes late cannot remove
  // the entry another one has since begun.
  session.preview(b, Adjustment::angle, std::nullopt);
  EXPECT_TRUE(session.entry().has_value());
  session.preview(a, Adjustment::angle, std::nullopt);
  EXPECT_FALSE(session.entry().has_value());
  EXPECT_EQ(session.proposed(), Recipe());
}

TEST(CropSessionTest, OutsideChangesKeepTheSessionsCrop) {
  Recipe start = centredBox({4000, 3000}, 2000, 1500);
  start.rotation = 2;
  start.setAngle(4);
  CropSession session(photoWith(start));
  Recipe outside;
  outside.exposure = 1.5;
  outside.rotation = 1;
  // Only the look is taken over. The rotation of 1 and the empty insets in the outside recipe must
  // not replace the crop being edited.
  session.updateAdjustments(outside);
  Recipe expected = start;
  expected.exposure = 1.5;
  EXPECT_EQ(session.recipe(), expected);
}

TEST(CropSessionTest, ResetClearsTheCropButKeepsTheLook) {
  Recipe start = centredBox({4000, 3000}, 2000, 1500);
  start.rotation = 3;
  start.setAngle(-12);
  start.exposure = 0.5;
  CropSession session(photoWith(start));
  session.setInputSize(Size{4000, 3000});
  session.setGuide(CropGuide::golden);
  session.setMaskOpacity(0.3);
  session.setLeveling(true);
  session.setAspect(CropAspect::square);
  session.preview(Uuid::random(), Adjustment::top, 0.2);
  // Everything set above differs from its default, so the checks below tell what reset clears
  // (crop, entry, aspect, leveling) from the display choices it keeps (guide and mask opacity).
  session.reset();
  Recipe expected;
  expected.exposure = 0.5;
  EXPECT_EQ(session.recipe(), expected);
  EXPECT_FALSE(session.entry().has_value());
  EXPECT_EQ(session.aspect(), CropAspect::free);
  EXPECT_FALSE(session.leveling());
  EXPECT_EQ(session.guide(), CropGuide::golden);
  EXPECT_EQ(session.maskOpacity(), 0.3);
}

TEST(CropSessionTest, BackgroundHasNoCropVignetteOrMask) {
  Recipe recipe = centredBox({4000, 3000}, 2000, 1500);
  recipe.rotation = 1;
  recipe.setAngle(8);
  recipe.saturation = 0.4;
  ostrel::Effects effects;
  effects.vignette = 0.5;
  effects.sharpness = 0.3;
  effects.setMask({ostrel::LocalGradient::Direction::bottom, 0.2, 0.1, 1});
  recipe.setAdjustments(effects);

  Recipe expected;
  expected.saturation = 0.4;
  ostrel::Effects kept;
  kept.sharpness = 0.3;
  expected.setAdjustments(kept);
  // The expected recipe is built up from defaults, so a leftover inset, turn or angle fails the
  // comparison just as a leftover vignette or mask does.
  EXPECT_EQ(pelorin::cropBackground(recipe), expected);
}

TEST(CropSessionTest, ChangesAreAnnouncedOncePerTurnOfTheEventLoop) {
  CropSession session(photoWith(Recipe()));
  int notices = 0;
  QObject::connect(&session, &CropSession::changed, [&] { ++notices; });
  session.setGuide(CropGuide::thirds); // unchanged
  session.setMaskOpacity(0.62);
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 0);

  // Three different properties change within one turn of the loop and must share a single notice.
  session.setInputSize(Size{100, 100});
  session.setGuide(CropGuide::grid);
  session.setLeveling(true);
  EXPECT_EQ(notices, 0) << "nothing is sent in the middle of a change";
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 1);
  session.cycleGuide();
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 2);
}

TEST(CropSessionTest, QueuedNoticeOfADeletedSessionIsDropped) {
  auto* session = new CropSession(photoWith(Recipe()));
  int notices = 0;
  QObject::connect(session, &CropSession::changed, [&] { ++notices; });
  session->setLeveling(true);
  // The notice is still queued here. Deleting before processEvents is the point of the test: the
  // loop must not deliver it for an object that is gone.
  delete session;
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 0);
}

// Random valid recipes and random typed values for the crop parameters, free and locked: the
// previewed recipe is always valid.
TEST(CropSessionTest, RandomTypedCropValuesNeverMakeAnInvalidRecipe) {
  std::mt19937_64 random(2727);
  // Insets are valid only up to 0.98, so this range goes well past both ends; the angle is scaled
  // by 30 to reach ±60.
  std::uniform_real_distribution<double> wild(-2, 2);
  const Adjustment crop[] = {Adjustment::angle, Adjustment::left, Adjustment::right,
                             Adjustment::top, Adjustment::bottom};
  for (int round = 0; round < 4000; ++round) {
    const Recipe start = fixtures::randomCrop(random);
    ASSERT_TRUE(start.isValid());
    CropSession session(photoWith(start));
    session.setInputSize(Size{6000, 4000});
    session.setAspect(pelorin::allCropAspects[round % pelorin::allCropAspects.size()]);
    ASSERT_TRUE(session.recipe().isValid());
    for (const Adjustment parameter : crop) {
      const double scale = parameter == Adjustment::angle ? 30 : 1;
      // Odd rounds use the raw number and even rounds the value rounded for its parameter, so
      // validity must not depend on rounding having happened.
      const double typed =
          round % 2 ? wild(random) * scale : pelorin::rounded(parameter, wild(random) * scale);
      const Uuid id = Uuid::random();
      session.preview(id, parameter, typed);
      ASSERT_TRUE(session.proposed().isValid()) << pelorin::rawValue(parameter) << " " << typed;
      // Committing the result makes the next parameter start from it, so limits are also tested on
      // recipes that earlier limits have already shaped.
      session.setRecipe(session.proposed());
      session.preview(id, parameter, std::nullopt);
    }
  }
}

} // namespace
