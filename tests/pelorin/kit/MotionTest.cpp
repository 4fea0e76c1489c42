/*
 * Checks the keyframes and curves behind a page change. Page::progress turns a starting value into
 * a Track, whose keyframes are compared exactly before value samples it over time. A running track
 * is a move to the start followed by a linear run to 1 along pageCurve; reduced motion leaves a
 * single move. The curve itself is held against a Bézier solver written here.
 */
#include "pelorin/kit/Motion.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pelorin::Motion;

// The first figure, 0.2, comes back in the tests as the length of the linear keyframe and of the
// whole track.
const Page page{0.2, 0.36, 12};

TEST(MotionTest, KeyframesStartedFromARunningValueRunFromThereOverTheFullDuration) {
  const Track track = page.progress(0.4, false);
  ASSERT_EQ(track.keyframes.size(), 2u);
  EXPECT_EQ(track.keyframes[0], (Keyframe{Keyframe::Kind::move, 0.4}));
  EXPECT_EQ(track.keyframes[1], (Keyframe{Keyframe::Kind::linear, 1, 0.2, pageCurve()}));
  EXPECT_DOUBLE_EQ(track.duration(), 0.2);
  EXPECT_DOUBLE_EQ(track.value(0), 0.4);
  // At 0.1 half the time has passed, so the curve is read at 0.5 and scaled to the 0.6 left
  // between 0.4 and 1.
  EXPECT_DOUBLE_EQ(track.value(0.1), 0.4 + 0.6 * pageCurve().valueForProgress(0.5));
  EXPECT_LT(track.value(0.19), 1);
  EXPECT_DOUBLE_EQ(track.value(0.2), 1);
  EXPECT_DOUBLE_EQ(track.value(5), 1);
}

TEST(MotionTest, KeyframesStartedFromRestRunFromZero) {
  // A progress of 1 counts as finished, so the next run starts over at 0 and not at 1.
  const Track track = page.progress(1, false);
  EXPECT_EQ(track.keyframes[0], (Keyframe{Keyframe::Kind::move, 0}));
  EXPECT_DOUBLE_EQ(track.value(0), 0);
  EXPECT_DOUBLE_EQ(track.value(0.1), pageCurve().valueForProgress(0.5));
  EXPECT_DOUBLE_EQ(track.value(0.2), 1);
  // Values only rise.
  double last = 0;
  for (int step = 0; step <= 40; ++step) {
    const double value = track.value(step * 0.005);
    EXPECT_GE(value, last);
    last = value;
  }
}

TEST(MotionTest, ReducedMotionJumpsToTheEnd) {
  for (double from : {0.0, 0.4, 1.0}) {
    const Track track = page.progress(from, true);
    // A move takes no time, so the track already stands at its end when sampled at 0.
    EXPECT_EQ(track, (Track{{Keyframe{Keyframe::Kind::move, 1}}}));
    EXPECT_DOUBLE_EQ(track.duration(), 0);
    EXPECT_DOUBLE_EQ(track.value(0), 1);
  }
}

TEST(MotionTest, PageCurveIsQuickToStartAndLongToSettle) {
  const QEasingCurve curve = pageCurve();
  EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
  EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
  // The cubic Bézier (0.22, 0.8), (0.32, 1) at x = 0.5 and x = 0.25, solved independently.
  const auto bezierAt = [](double x) {
    const auto coordinate = [](double t, double first, double second) {
      const double u = 1 - t;
      return 3 * u * u * t * first + 3 * u * t * t * second + t * t * t;
    };
    double low = 0;
    double high = 1;
    // Bisection for the t whose x is wanted. It works because x rises with t here; sixty halvings
    // narrow t to about 2^-60.
    for (int i = 0; i < 60; ++i) {
      const double middle = (low + high) / 2;
      (coordinate(middle, 0.22, 0.32) < x ? low : high) = middle;
    }
    return coordinate((low + high) / 2, 0.8, 1);
  };
  EXPECT_NEAR(curve.valueForProgress(0.5), bezierAt(0.5), 1e-3);
  EXPECT_NEAR(curve.valueForProgress(0.25), bezierAt(0.25), 1e-3);
  EXPECT_GT(curve.valueForProgress(0.25), 0.6);

  const QEasingCurve out = easeOut();
  EXPECT_GT(out.valueForProgress(0.5), 0.5);
  EXPECT_DOUBLE_EQ(out.valueForProgress(1), 1);
  EXPECT_DOUBLE_EQ(stateDuration, 0.12);
}

} // namespace
