/*
 * Evaluates keyframe tracks as pure functions of elapsed seconds. Page::progress() builds a track,
 * and Track::value() walks its keyframes in order, carrying the value reached so far into the next
 * one.
 */
#include "pelorin/kit/Motion.hpp"

#include <QPointF>
#include <algorithm>

namespace pelorin::Motion {

namespace {

QEasingCurve bezier(QPointF first, QPointF second) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(first, second, QPointF(1, 1));
  return curve;
}

} // namespace

QEasingCurve easeOut() {
  return bezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve pageCurve() {
  return bezier(QPointF(0.22, 0.8), QPointF(0.32, 1));
}

double Track::duration() const {
  double total = 0;
  for (const Keyframe& keyframe : keyframes) {
    total += keyframe.duration;
  }
  return total;
}

double Track::value(double seconds) const {
  double current = 1;
  double start = 0;
  for (const Keyframe& keyframe : keyframes) {
    // A jump takes no time here; catching zero durations also keeps the division below from
    // dividing by zero.
    if (keyframe.kind == Keyframe::Kind::move || keyframe.duration <= 0) {
      current = keyframe.value;
      continue;
    }
    const double end = start + keyframe.duration;
    if (seconds < end) {
      // The clamp holds the starting value for times before the segment.
      const double share = std::clamp((seconds - start) / keyframe.duration, 0.0, 1.0);
      return current + (keyframe.value - current) * keyframe.curve.valueForProgress(share);
    }
    current = keyframe.value;
    start = end;
  }
  // Past the last keyframe its value stays; an empty track gives 1.
  return current;
}

Track Page::progress(double from, bool reduced) const {
  if (reduced) {
    return Track{{Keyframe{Keyframe::Kind::move, 1}}};
  }
  // An unfinished page resumes where it was: from 0.4 starts at 0.4, while 1 or more starts again
  // at 0.
  return Track{{
      Keyframe{Keyframe::Kind::move, from < 1 ? from : 0},
      Keyframe{Keyframe::Kind::linear, 1, duration, pageCurve()},
  }};
}

} // namespace pelorin::Motion
