#pragma once

// The application's motion: the keyframes of a page transition and the timing curves of page
// changes and small state changes. PageTransition and HoverHighlight play them; every motion is
// switched off while ReduceMotion is on.

#include <QEasingCurve>
#include <vector>

namespace pelorin::Motion {

// Small state changes (hover, footer icons, status text): an ease-out of 0.12 s.
inline constexpr double stateDuration = 0.12;
QEasingCurve easeOut();

// Page changes: a cubic Bézier with control points (0.22, 0.8) and (0.32, 1), quick to start and
// long to settle.
QEasingCurve pageCurve();

// One step of a keyframe track: a move jumps to its value at once; a linear keyframe runs from
// the value before it to its own over `duration` seconds, paced by `curve`.
struct Keyframe {
  enum class Kind { move, linear };
  Kind kind;
  double value;
  double duration = 0;
  QEasingCurve curve{};
  bool operator==(const Keyframe&) const = default;
};

struct Track {
  std::vector<Keyframe> keyframes;

  // Seconds from the first keyframe to the last.
  double duration() const;
  // The value `seconds` after the start; the last keyframe's value from the end on, 1 for an
  // empty track.
  double value(double seconds) const;
  bool operator==(const Track&) const = default;
};

// How a page's content enters.
struct Page {
  double duration;       // seconds
  double initialOpacity; // how visible the new content is when it starts, 0 to 1
  double offset;         // points it travels from; positive starts it to the right (left to right)

  // The keyframes of one entrance, started while the progress stands at `from`: a move to `from`
  // (to 0 when the last entrance has finished) and a run to 1 over the duration on the page
  // curve; under reduced motion a single move to 1.
  Track progress(double from, bool reduced) const;
  bool operator==(const Page&) const = default;
};

} // namespace pelorin::Motion
