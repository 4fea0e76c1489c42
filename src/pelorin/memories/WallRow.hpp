#pragma once

// One row of a memory's wall: the photos [first, end) side by side, every cell `height` tall and
// as wide as its photo's ratio makes it, 4 apart. layout() makes justified rows: each row fills
// the wall's width at a height near a target that follows the width (W / 4.6, kept within
// [158, 250]); a lone narrow photo left for the end is paired with the one before it; and the
// height is capped (1.85 × target, 1.35 × target for a last row below others), so a capped row
// is narrower than the wall and stands at its left edge.
//
// Pure; usable from any thread.

#include <span>
#include <vector>

namespace pelorin {

struct WallRow {
  // Indices into the memory's photos, left to right: [first, end).
  int first = 0;
  int end = 0;
  // The height of every cell of the row, in points.
  double height = 0;

  // A row's identity: the index of its first photo.
  int id() const { return first; }
  bool contains(int index) const { return index >= first && index < end; }
  bool operator==(const WallRow&) const = default;

  static constexpr double gap = 4;

  // The target row height for a layout width.
  static double target(double width);

  // The rows of photos with the width ÷ height `ratios`, in order, for a wall `width` wide. They
  // cover 0 … ratios.size() − 1 once each, in order, none empty; no rows for no ratios or a width
  // that is not positive, infinite or not a number.
  static std::vector<WallRow> layout(std::span<const double> ratios, double width);
  // The same into `rows`, whose storage is kept: a relayout allocates nothing once it is large
  // enough.
  static void layout(std::span<const double> ratios, double width, std::vector<WallRow>& rows);
};

} // namespace pelorin
