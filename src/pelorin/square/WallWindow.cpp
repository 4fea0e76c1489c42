/*
 * Snaps the visible top down to a multiple of the step and spans a band around it, clamped at 0.
 */
#include "pelorin/square/WallWindow.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

WallWindow WallWindow::around(double top, double height) {
  if (!(height > 0)) {
    return {};
  }
  const double step = std::max(minimumStep, std::round(height / 3));
  const double base = step * std::floor(top / step);
  // A top of 700 with height 900 gives step 300 and base 600, so the band runs from 300 to 2400.
  return {.lower = std::max(base - step, 0.0), .upper = std::max(base + 6 * step, 0.0)};
}

} // namespace pelorin
