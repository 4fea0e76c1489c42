#pragma once

// The band of the square's wall whose posts exist, in wall coordinates. It moves in steps of a
// third of the visible height (at least 160 points) and reaches one to two steps above the
// visible top and a few steps below its bottom, so scrolling within one step changes nothing
// and posts are made and dropped only when the visible top crosses a multiple of the step.
// Without a visible rectangle (or one of no height) it is 0 to 1350.
//
// A plain value.

namespace pelorin {

struct WallWindow {
  static constexpr double minimumStep = 160;
  static constexpr double initialUpper = 1350;

  double lower = 0;
  double upper = initialUpper;

  // The band for a visible rectangle with this top and height.
  static WallWindow around(double top, double height);

  bool operator==(const WallWindow&) const = default;
};

} // namespace pelorin
